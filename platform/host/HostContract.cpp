/*
 * Checks that host UI calls come from the registered UI thread and not while another thread reads
 * the model. A breach aborts the process, unless a BreachRecorder is alive, in which case the
 * message is collected instead.
 */
#include "HostContract.hpp"

#include "ModelerAPIData.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace host_contract {
namespace {

// A default id means no UI thread is registered, and the thread check is skipped.
std::atomic<std::thread::id> uiThread{};
std::atomic<bool> recording{false};
std::mutex recordMutex;
std::vector<std::string> recorded;

void Breach(const std::string& message) {
    if (recording.load(std::memory_order_acquire)) {
        std::lock_guard lock(recordMutex);
        recorded.push_back(message);
        return;
    }
    std::fprintf(stderr, "simulated host: %s\n", message.c_str());
    std::abort();
}

} // namespace

void SetUiThread(std::thread::id thread) {
    uiThread.store(thread, std::memory_order_release);
}

void ClearUiThread() {
    uiThread.store(std::thread::id(), std::memory_order_release);
}

void CheckUiCall(const char* call) {
    const std::thread::id ui = uiThread.load(std::memory_order_acquire);
    // Both checks can fail in one call, so a recorder may collect two messages for it.
    if (ui != std::thread::id() && ui != std::this_thread::get_id())
        Breach(std::string(call) + " was called off the host's UI thread");
    if (ModelerAPI::Data::OtherThreadReadsModel())
        Breach(std::string(call) + " was called while another thread reads the model");
}

BreachRecorder::BreachRecorder() {
    std::lock_guard lock(recordMutex);
    // Each recorder starts from an empty list; its destructor stops recording but keeps the
    // messages.
    recorded.clear();
    recording.store(true, std::memory_order_release);
}

BreachRecorder::~BreachRecorder() {
    recording.store(false, std::memory_order_release);
}

std::vector<std::string> BreachRecorder::Breaches() const {
    std::lock_guard lock(recordMutex);
    return recorded;
}

} // namespace host_contract
