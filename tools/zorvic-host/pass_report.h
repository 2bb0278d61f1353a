#pragma once
// What the renderer received, pass by pass, counted from the stand-in bridge's calls in
// the journal, and the report made of it (plain lines, or JSON).
#include "win/clock.h"
#include "win/journal.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zorvic_host {

// One bridge call as the journal keeps it: its name, its arguments (texts unquoted) and,
// for calls that answer, the answer.
struct BridgeCall {
    std::string name;
    std::vector<std::string> args;
    std::string result;
};
BridgeCall ParseBridgeCall(const std::string& text);

struct PassTally {
    std::string label;
    std::set<int64_t> sessions; // the sessions the pass's calls named
    size_t nodes = 0;           // nodes begun and copies placed
    size_t triangles = 0;
    size_t materials = 0; // materials sent, again-sent ones included
    size_t deletes = 0;
    double seconds = 0;
};

// Counts the bridge calls among `records` from `first` on.
PassTally TallyBridgeCalls(const std::vector<journal::Record>& records, size_t first);
// The names of those calls in the order they first come, each with how often it came.
std::vector<std::pair<std::string, size_t>> CallNames(const std::vector<journal::Record>& records,
                                                      size_t first);
// The nodes in which the category path sends the triangles of all elements of some types,
// in the order it sends them.
struct CategoryNode {
    const char* word; // the node's name
    std::vector<int32_t> typeCodes;
};
extern const CategoryNode kCategoryNodes[7];
// A curtain wall's parts carry its geometry: the category path sends the parts alone.
constexpr int32_t kCurtainWall = 37;
// The category node that holds an element of this type; none for other types.
const char* CategoryNodeOf(int32_t typeCode);
bool IsCategoryNode(const std::string& name);

// How a name is in the renderer's scene: a node of its own, or a copy of a prototype.
enum class SceneNodeKind { Node, Copy };
// Each session's element nodes and copies at the end: the latest of each name, deleted ones
// dropped.
std::map<int64_t, std::map<std::string, SceneNodeKind>>
SceneElementNodes(const std::vector<journal::Record>& records);

// Prints one line when the pass it watches takes more than a second, and a dot for every
// further second, so that a long pass is not taken for a hang.
class ProgressLine {
public:
    ProgressLine(std::ostream& out, std::string what);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

private:
    void Watch();

    std::ostream& out_;
    std::string what_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    bool printed_ = false;
    std::thread thread_;
};

// Marks where each pass begins in the journal and on the clock, and tallies it at its end.
class PassRecorder {
public:
    explicit PassRecorder(std::ostream& progress) : progress_(progress) {}

    // `what` names the pass on the progress line; by default its number.
    void Begin(const std::string& what = "");
    const PassTally& End(const std::string& label);
    // The calls of the last pass ended.
    const std::vector<std::pair<std::string, size_t>>& LastCalls() const { return lastCalls_; }
    const std::vector<PassTally>& Passes() const { return passes_; }
    PassTally Totals() const;

private:
    std::ostream& progress_;
    size_t mark_ = 0;
    win::SteadyTime started_{};
    std::unique_ptr<ProgressLine> progressLine_;
    std::vector<PassTally> passes_;
    std::vector<std::pair<std::string, size_t>> lastCalls_;
};

// "Name, Name x3, ..." in the order given; with a width, in lines of at most that many
// characters, each starting with `indent`.
std::string FormatCallNames(const std::vector<std::pair<std::string, size_t>>& calls,
                            const std::string& indent = "", size_t width = 0);
void PrintReport(std::ostream& out, const std::vector<PassTally>& passes, const PassTally& totals);
nlohmann::json ReportJson(const std::string& model, const std::vector<PassTally>& passes,
                          const PassTally& totals);

} // namespace zorvic_host
