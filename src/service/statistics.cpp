/*
 * Keeps the latest mesh count, light count, map formats and light kinds in file-local state and
 * turns them into one "S_statistics" event. The counts are atomics and both lists share one mutex,
 * so recorders on other threads may run while ReportStatistics reads. Each record overwrites the
 * previous value.
 */
#include "service/statistics.h"

#include "service/analytics.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> StatMeshNumber{0};
std::atomic<int> StatLightNumber{0};
// The lists are written by pool threads while the host's thread may read them.
std::mutex StatListsLock;
std::vector<std::string> StatMapFormats;
std::vector<std::string> StatLightTypes;

} // namespace

void RecordMeshCount(int count) {
    // The old value returned by exchange is discarded, so this acts as a store.
    StatMeshNumber.exchange(count);
}

void RecordMapFormats(std::vector<std::string> formats) {
    std::lock_guard guard(StatListsLock);
    StatMapFormats = std::move(formats);
}

void RecordLightStatistics(int count, std::vector<std::string> kinds) {
    StatLightNumber.exchange(count);
    std::lock_guard guard(StatListsLock);
    StatLightTypes = std::move(kinds);
}

void ReportStatistics() {
    EventProperties props;
    // The counts and the lists are read one by one, so a report may combine values from different
    // records.
    props["mesh_number"] = StatMeshNumber.load();
    props["light_number"] = StatLightNumber.load();
    {
        std::lock_guard guard(StatListsLock);
        props["map_format"] = StatMapFormats;
        props["dcclight_type"] = StatLightTypes;
    }
    TrackEvent("S_statistics", std::move(props), false);
}
