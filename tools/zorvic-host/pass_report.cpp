/*
 * Turns the journal's bridge records into per-pass counts and a report of them.
 * PassRecorder::Begin notes the journal's length and the clock and starts a ProgressLine. End
 * parses each bridge record past that mark with ParseBridgeCall, counts it into a PassTally and
 * keeps the call names. Totals merges the kept passes. SceneElementNodes instead replays every
 * bridge record from the start to rebuild each session's final scene. End counts from the mark
 * Begin set, so each End needs a Begin before it.
 */
#include "pass_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>

namespace zorvic_host {
namespace {

// Bridge calls whose first argument is no session.
const std::set<std::string> kSessionless = {
    "SetZorviRenderPath", "GetZorviRenderStatus",  "StartLinkZorviRender",
    "CreateSession",      "ZorviGetRenderVersion", "ZorviGetCid",
    "ZorviGetLogDir",     "SetSyncMode",           "ZorviInitMeshSyncClient"};

// Takes only a whole decimal string: "12" gives 12, while "12x", an empty text or a number past
// int64_t's range gives none, so a malformed argument never names a session or adds triangles.
std::optional<int64_t> Integer(const std::string& text) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The session a call names; none for calls without one.
std::optional<int64_t> SessionOf(const BridgeCall& call) {
    // CreateSession carries its session in its answer, not in an argument; an unanswered or
    // non-numeric answer gives none.
    if (call.name == "CreateSession")
        return Integer(call.result);
    if (kSessionless.contains(call.name) || call.args.empty())
        return std::nullopt;
    return Integer(call.args[0]);
}

// The bridge's records from `first` on, parsed.
std::vector<BridgeCall> BridgeCalls(const std::vector<journal::Record>& records, size_t first) {
    std::vector<BridgeCall> calls;
    // Clamping `first` to the size turns a mark past the end into an empty list instead of reads
    // out of range.
    for (size_t i = std::min(first, records.size()); i < records.size(); ++i)
        if (records[i].source == "bridge")
            calls.push_back(ParseBridgeCall(records[i].text));
    return calls;
}

// Every call with a session adds it to the set, whatever its name. Triangles come from the third
// argument, so "MaxAddTriangles 4 n 120" adds 120; a negative or unreadable count adds 0, so the
// size_t sum never wraps.
void Count(PassTally& tally, const BridgeCall& call) {
    if (auto session = SessionOf(call))
        tally.sessions.insert(*session);
    if (call.name == "ZorviBeginNode" || call.name == "MaxDuplicateNode")
        ++tally.nodes;
    else if (call.name == "MaxAddTriangles" && call.args.size() >= 3)
        tally.triangles += static_cast<size_t>(std::max<int64_t>(Integer(call.args[2]).value_or(0), 0));
    else if (call.name == "AddMaterial")
        ++tally.materials;
    else if (call.name == "MaxDeleteNode")
        ++tally.deletes;
}

// Sessions are united, so a session named in two passes counts once in the total; the other fields
// simply add.
void Add(PassTally& total, const PassTally& pass) {
    total.sessions.insert(pass.sessions.begin(), pass.sessions.end());
    total.nodes += pass.nodes;
    total.triangles += pass.triangles;
    total.materials += pass.materials;
    total.deletes += pass.deletes;
    total.seconds += pass.seconds;
}

// The fixed widths line up the header, each pass and the total under one another; callers pass
// exactly seven columns.
template <class... Columns> std::string Row(const Columns&... columns) {
    return fmt::format("  {:<22}{:>9}{:>7}{:>11}{:>11}{:>9}{:>10}\n", columns...);
}

std::string Row(const PassTally& t) {
    return Row(t.label, t.sessions.size(), t.nodes, t.triangles, t.materials, t.deletes,
               fmt::format("{:.3f} s", t.seconds));
}

nlohmann::json TallyJson(const PassTally& tally) {
    return {{"sessions", tally.sessions.size()}, {"nodes", tally.nodes},     {"triangles", tally.triangles},
            {"materials", tally.materials},      {"deletes", tally.deletes}, {"seconds", tally.seconds}};
}

} // namespace

// Each type code sits in only one entry, so the order of the search cannot change which node a
// type gets.
const CategoryNode kCategoryNodes[7] = {{"wall", {1}},
                                        {"door", {5}},
                                        {"slab", {8}},
                                        {"beam", {3, 70}},
                                        {"window", {4}},
                                        {"column", {2, 71}},
                                        {"curtainwall", {38, 39, 40, 41, 42}}};

// Searches the seven entries in turn; any unlisted code, kCurtainWall among them, gives nullptr.
const char* CategoryNodeOf(int32_t typeCode) {
    for (const auto& category : kCategoryNodes)
        if (std::find(category.typeCodes.begin(), category.typeCodes.end(), typeCode) !=
            category.typeCodes.end())
            return category.word;
    return nullptr;
}

bool IsCategoryNode(const std::string& name) {
    return std::any_of(std::begin(kCategoryNodes), std::end(kCategoryNodes),
                       [&](const CategoryNode& category) { return name == category.word; });
}

// Tokens are split at spaces after the name. Those before "->" are arguments, and the last one
// after it is the answer. For example, `AddMaterial 7 "my wall" -> 1` gives args {"7", "my wall"}
// and result "1".
BridgeCall ParseBridgeCall(const std::string& text) {
    BridgeCall call;
    size_t at = text.find(' ');
    call.name = text.substr(0, at);
    bool answered = false;
    while (at != std::string::npos && at < text.size()) {
        ++at;
        std::string token;
        if (text[at] == '"') {
            // A text ends at the quote that closes the line or comes before a space.
            size_t close = at + 1;
            // A quote followed by anything but a space or the line's end stays inside the text. An
            // unclosed quote runs to the end of the line.
            while ((close = text.find('"', close)) != std::string::npos && close + 1 < text.size() &&
                   text[close + 1] != ' ')
                ++close;
            token = text.substr(at + 1, (close == std::string::npos ? text.size() : close) - at - 1);
            // Leaves `at` on the space after the closing quote, or at the end, so the loop's ++at
            // steps onto the next token.
            at = close == std::string::npos ? close : close + 1;
        } else {
            size_t end = text.find(' ', at);
            token = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end;
        }
        if (answered)
            call.result = token;
        else if (token == "->")
            answered = true;
        else
            call.args.push_back(std::move(token));
    }
    return call;
}

PassTally TallyBridgeCalls(const std::vector<journal::Record>& records, size_t first) {
    PassTally tally;
    for (const auto& call : BridgeCalls(records, first))
        Count(tally, call);
    return tally;
}

std::vector<std::pair<std::string, size_t>> CallNames(const std::vector<journal::Record>& records,
                                                      size_t first) {
    // A search through the vector, not a map, keeps names in the order they first came.
    std::vector<std::pair<std::string, size_t>> names;
    for (const auto& call : BridgeCalls(records, first)) {
        auto it =
            std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == call.name; });
        if (it == names.end())
            names.emplace_back(call.name, 1);
        else
            ++it->second;
    }
    return names;
}

std::map<int64_t, std::map<std::string, SceneNodeKind>>
SceneElementNodes(const std::vector<journal::Record>& records) {
    // Replays from record 0, whatever the passes, so the result is the scene as the journal ends.
    std::map<int64_t, std::map<std::string, SceneNodeKind>> scenes;
    for (const auto& call : BridgeCalls(records, 0)) {
        auto session = SessionOf(call);
        if (!session || call.args.size() < 2)
            continue;
        // Any call with a session and two arguments creates that session's entry, even when it
        // adds no node.
        auto& scene = scenes[*session];
        // A node sent again replaces the earlier one of its name; prototypes are no elements.
        if (call.name == "ZorviBeginNode" && call.args.size() >= 4 && call.args[3] == "1")
            scene[call.args[1]] = SceneNodeKind::Node;
        else if (call.name == "MaxDuplicateNode" && call.args.size() >= 3)
            scene[call.args[2]] = SceneNodeKind::Copy;
        else if (call.name == "MaxDeleteNode")
            scene.erase(call.args[1]);
    }
    return scenes;
}

// thread_ is declared last, so out_, what_, the mutex and the flags are all set up before Watch
// starts on the new thread.
ProgressLine::ProgressLine(std::ostream& out, std::string what)
    : out_(out), what_(std::move(what)), thread_([this] { Watch(); }) {}

ProgressLine::~ProgressLine() {
    {
        // stop_ is set under the lock so Watch's wait predicate cannot miss it.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
    // Joining first means the thread has stopped writing printed_ and out_ before they are read
    // here; " done" ends the line only if one was begun.
    thread_.join();
    if (printed_)
        out_ << " done\n" << std::flush;
}

void ProgressLine::Watch() {
    std::unique_lock lock(mutex_);
    // Each one-second timeout with stop_ still false prints once; a pass shorter than a second
    // prints nothing.
    for (int second = 1; !stopped_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; });
         ++second) {
        out_ << (printed_ ? "." : fmt::format("  {} is taking more than a second ...", what_)) << std::flush;
        printed_ = true;
    }
}

void PassRecorder::Begin(const std::string& what) {
    // The previous line's thread is joined before a new one starts, so two progress lines never
    // write at once.
    progressLine_.reset();
    mark_ = journal::Records().size();
    started_ = win::SteadyNow();
    // With no name, after two ended passes this reads "pass 3".
    progressLine_ = std::make_unique<ProgressLine>(
        progress_, what.empty() ? fmt::format("pass {}", passes_.size() + 1) : what);
}

const PassTally& PassRecorder::End(const std::string& label) {
    const auto ended = win::SteadyNow();
    // The time is read before the progress thread is joined, so the join is not counted in the
    // pass.
    progressLine_.reset();
    const auto records = journal::Records();
    PassTally tally = TallyBridgeCalls(records, mark_);
    tally.label = label;
    tally.seconds = std::chrono::duration<double>(ended - started_).count();
    lastCalls_ = CallNames(records, mark_);
    passes_.push_back(std::move(tally));
    // The reference points into passes_ and becomes invalid once the next End pushes another
    // tally.
    return passes_.back();
}

PassTally PassRecorder::Totals() const {
    PassTally total;
    total.label = "total";
    for (const auto& pass : passes_)
        Add(total, pass);
    return total;
}

std::string FormatCallNames(const std::vector<std::pair<std::string, size_t>>& calls,
                            const std::string& indent, size_t width) {
    std::string text, line = indent;
    for (const auto& [name, count] : calls) {
        std::string item = name + (count > 1 ? fmt::format(" x{}", count) : "");
        // A line's first item never wraps, so an item wider than `width` sits alone. With indent "
        // " and width 20, items Open, AddMaterial x3 and Close give "  Open,\n  AddMaterial x3,\n
        // Close". A width of 0 keeps everything on one line.
        if (line.size() > indent.size() && width > 0 && line.size() + 2 + item.size() > width) {
            text += line + ",\n";
            line = indent;
        } else if (line.size() > indent.size()) {
            line += ", ";
        }
        line += item;
    }
    return text + line;
}

void PrintReport(std::ostream& out, const std::vector<PassTally>& passes, const PassTally& totals) {
    out << "What the renderer received:\n";
    out << Row("pass", "sessions", "nodes", "triangles", "materials", "deletes", "time");
    for (const auto& pass : passes)
        out << Row(pass);
    // The total row uses the same columns, right under the passes.
    out << Row(totals);
}

nlohmann::json ReportJson(const std::string& model, const std::vector<PassTally>& passes,
                          const PassTally& totals) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& pass : passes) {
        auto item = TallyJson(pass);
        // Each pass object carries its label under "pass"; the totals object has no label.
        item["pass"] = pass.label;
        list.push_back(std::move(item));
    }
    return {{"model", model}, {"passes", list}, {"totals", TallyJson(totals)}};
}

} // namespace zorvic_host
