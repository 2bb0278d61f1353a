#include "long_session.h"
#include "menu_items.h"

#include "ScriptedUser.hpp"
#include "demo_large.h"
#include "demo_usage.h"
#include "hostsim/edit_rotation.h"
#include "pass_report.h"
#include "win/journal.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

namespace zorvic_host {
namespace {

// Held unanswered while the session starts, so that every run sees the same first start:
// the update check has failed, which the user is told once.
constexpr char kUpdatePath[] = "/quandel-api/upgrade/pluginUpdateAvailable";
constexpr int16_t kUpdateFailedDialog = 32610;
// The stand-in service keeps only this many requests; the journal is read and cleared after
// every edit and the bridge keeps no history, so what grows is the add-on's.
constexpr size_t kServiceRecords = 16;
constexpr double kResidentGrowthLimit = 0.10;
// An edit's time at a checkpoint: the mean of the edits up to it, this many of them.
constexpr size_t kTimedEdits = 20;
// Failing edits named one by one; the rest are only counted.
constexpr int kNamedFailures = 5;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer's allocator holds freed memory back on purpose: resident size then says nothing
// of the add-on.
constexpr bool kResidentSizeChecked = false;
#else
constexpr bool kResidentSizeChecked = true;
#endif

// What the renderer was sent while one edit ran, and the passes that ran. Category nodes are
// kept apart and prototype nodes left out: neither is an element's own node.
struct Received {
    std::vector<std::string> begun, deleted, materials, duplicated, categoryNodes;
    int passes = 0;
};

struct Totals {
    size_t begun = 0, copies = 0, deleted = 0, materials = 0, passes = 0;
    void Add(const Received& received) {
        begun += received.begun.size();
        copies += received.duplicated.size();
        deleted += received.deleted.size();
        materials += received.materials.size();
        passes += static_cast<size_t>(received.passes);
    }
};

struct Checkpoint {
    int edit = 0;
    double milliseconds = 0; // per edit and its pass
    double residentMiB = 0;
};

void SplitCategoryNodes(Received& received) {
    for (auto* list : {&received.begun, &received.deleted}) {
        auto categories = std::stable_partition(
            list->begin(), list->end(), [](const std::string& name) { return !IsCategoryNode(name); });
        received.categoryNodes.insert(received.categoryNodes.end(), categories, list->end());
        list->erase(categories, list->end());
    }
}

// What the journal holds since it was last cleared; clears it.
Received TakeReceived() {
    Received received;
    // Each call's list and the argument that names what it sent.
    const std::map<std::string, std::pair<std::vector<std::string>*, size_t>> calls = {
        {"ZorviBeginNode", {&received.begun, 1}},
        {"MaxDeleteNode", {&received.deleted, 1}},
        {"AddMaterial", {&received.materials, 1}},
        {"MaxDuplicateNode", {&received.duplicated, 2}}};
    for (const journal::Record& record : journal::Records()) {
        received.passes += record.source == "host" && record.text == "GetModel3D" ? 1 : 0;
        if (record.source != "bridge")
            continue;
        const BridgeCall call = ParseBridgeCall(record.text);
        auto it = calls.find(call.name);
        // A prototype node is no element's.
        const bool prototype = call.name == "ZorviBeginNode" && call.args.size() > 3 && call.args[3] == "0";
        if (it != calls.end() && !prototype && it->second.second < call.args.size())
            it->second.first->push_back(call.args[it->second.second]);
    }
    SplitCategoryNodes(received);
    journal::Clear();
    return received;
}

std::string Listed(const std::vector<std::string>& texts) {
    return fmt::format("[{}]", fmt::join(texts, ", "));
}

// What the edit should send: on the category path every pass sends the category nodes all
// again, and an element of their types reaches the renderer inside them (a curtain wall not
// at all: its parts carry the geometry).
struct Expected {
    bool categoryPath = false;
    bool ownNode = true;
};

// Empty when the edit reached the renderer exactly once, in one pass, and nothing else was
// sent; otherwise what was sent. A moved element's node is deleted before it is sent again;
// on the category path a repeated element may come as a copy.
std::string Mismatch(const hostsim::RotatingEdit& edit, const Received& received, Expected expected) {
    using hostsim::EditKind;
    const std::vector<std::string> just{edit.changed}, none;
    const bool material = edit.kind == EditKind::Material;
    const bool own = expected.ownNode;
    std::vector<std::string> sent = received.begun;
    sent.insert(sent.end(), received.duplicated.begin(), received.duplicated.end());
    const bool exact =
        received.passes == 1 && (expected.categoryPath || received.duplicated.empty()) &&
        received.categoryNodes.size() == (expected.categoryPath ? std::size(kCategoryNodes) : 0u) &&
        sent == (own && (edit.kind == EditKind::Move || edit.kind == EditKind::Add) ? just : none) &&
        received.deleted ==
            (own && (edit.kind == EditKind::Move || edit.kind == EditKind::Delete) ? just : none) &&
        received.materials.size() == (material ? 1u : 0u) &&
        (!material || received.materials.front().find(edit.changed) != std::string::npos);
    if (exact)
        return {};
    return fmt::format(
        "{} {}: {} passes, nodes sent {}, deleted {}, copied {}, category nodes {}, materials {}",
        hostsim::EditKindName(edit.kind), edit.changed, received.passes, Listed(received.begun),
        Listed(received.deleted), Listed(received.duplicated), Listed(received.categoryNodes),
        Listed(received.materials));
}

// Element types by GUID text, kept up to date with the model as the edits change it.
class ElementTypes {
public:
    explicit ElementTypes(const hostsim::Host& host) {
        for (const auto& element : host.model->elements)
            types_[element.guid.ToString()] = element.typeCode;
    }
    void Learn(const hostsim::Host& host, const std::string& guid) {
        for (const auto& element : host.model->elements)
            if (element.guid.ToString() == guid)
                types_[guid] = element.typeCode;
    }
    // Whether the category path sends the element as a node (or copy) of its own.
    bool OwnNodeOnCategoryPath(const std::string& guid) const {
        auto it = types_.find(guid);
        return it == types_.end() || (CategoryNodeOf(it->second) == nullptr && it->second != kCurtainWall);
    }

private:
    std::map<std::string, int32_t> types_;
};

double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

double MeanOfLast(const std::vector<double>& values, size_t count) {
    count = std::min(count, values.size());
    return count == 0 ? 0.0
                      : std::accumulate(values.end() - static_cast<long>(count), values.end(), 0.0) /
                            static_cast<double>(count);
}

struct Session {
    int exact = 0;
    Totals totals;
    Checkpoint early, last;
};

Session PlayEdits(hostsim::Host& host, int edits, bool categoryPath, std::ostream& errors) {
    Session session;
    ElementTypes types(host);
    const int earlyEdit = std::max(1, edits / 10);
    std::vector<double> milliseconds;
    for (int n = 1; n <= edits; ++n) {
        const auto start = std::chrono::steady_clock::now();
        const hostsim::RotatingEdit edit = hostsim::PlayRotatingEdit(host, n);
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        const Received received = TakeReceived();
        session.totals.Add(received);
        if (edit.kind == hostsim::EditKind::Add)
            types.Learn(host, edit.changed);
        const std::string mismatch = Mismatch(
            edit, received, {categoryPath, !categoryPath || types.OwnNodeOnCategoryPath(edit.changed)});
        if (mismatch.empty())
            ++session.exact;
        else if (n - session.exact <= kNamedFailures)
            errors << fmt::format("zorvic-host: edit {}, {}\n", n, mismatch);
        if (n == earlyEdit)
            session.early = {n, MeanOfLast(milliseconds, kTimedEdits), ResidentMiB()};
        if (n == edits)
            session.last = {n, MeanOfLast(milliseconds, kTimedEdits), ResidentMiB()};
    }
    return session;
}

void PrintHoldings(const hostsim::AddOnHoldings& held, std::ostream& out) {
    out << fmt::format("  held at unload: memos {}, memory blocks and handles {}, handed objects {}, "
                       "element callbacks {}, event handlers {}, camera observers {}\n",
                       held.memos, held.blocks, held.handedObjects, held.elementCallbacks, held.eventHandlers,
                       held.sightObservers);
    out << fmt::format("  elements still marked as observed: {} (the host forgets them with the add-on)\n",
                       held.observedElements);
}

bool NothingHeld(const hostsim::AddOnHoldings& held) {
    return held.memos == 0 && held.blocks == 0 && held.handedObjects == 0 && held.elementCallbacks == 0 &&
           held.eventHandlers == 0 && held.sightObservers == 0;
}

// Prints the figures; false when the memory check fails.
bool ReportSession(const LongSessionOptions& options, const Session& session, std::ostream& out) {
    const Totals& t = session.totals;
    out << fmt::format("  edits that reached the renderer exactly once: {} of {}\n", session.exact,
                       options.edits);
    out << fmt::format("  the renderer was sent: {} nodes, {} copies, {} node deletions, {} materials, in {} "
                       "passes\n",
                       t.begun, t.copies, t.deleted, t.materials, t.passes);
    out << fmt::format("  time per edit and its pass (mean of up to {} edits): {:.2f} ms at edit {}, "
                       "{:.2f} ms at edit {}\n",
                       kTimedEdits, session.early.milliseconds, session.early.edit, session.last.milliseconds,
                       session.last.edit);
    const double growth = session.last.residentMiB / session.early.residentMiB - 1.0;
    out << fmt::format("  resident memory: {:.1f} MiB at edit {}, {:.1f} MiB at edit {} ({:+.1f}%, {})\n",
                       session.early.residentMiB, session.early.edit, session.last.residentMiB,
                       session.last.edit, growth * 100.0,
                       kResidentSizeChecked ? fmt::format("limit +{:.0f}%", kResidentGrowthLimit * 100.0)
                                            : std::string("not checked under a sanitizer"));
    return !kResidentSizeChecked || growth <= kResidentGrowthLimit;
}

} // namespace

int RunLongSession(const LongSessionOptions& options, std::ostream& out, std::ostream& errors) {
    std::unique_ptr<DemoServices> services;
    GeneratedProjectHost generated(
        options.build, options.elements,
        [&](const hostsim::Sandbox& sandbox) {
            services = std::make_unique<DemoServices>(sandbox);
            services->Service().Script(kUpdatePath, services::ScriptedAnswer{200, "", true, false});
            services->Service().SetRecordLimit(kServiceRecords);
        },
        options.model);
    if (generated.startUp != NoError) {
        errors << fmt::format("zorvic-host: {} did not start: {:#x}\n", options.build,
                              static_cast<uint32_t>(generated.startUp));
        return 1;
    }
    hostsim::Host& host = generated.host;
    generated.bridge.SetKeepHistory(false);
    out << fmt::format("Long live session: {} {} elements, {} live edits (move, add, delete, "
                       "material in turn)\n",
                       host.model->elements.size(),
                       options.model.empty() ? std::string("generated") : options.model.filename().string(),
                       options.edits);
    scripted_user::ExpectDialog(kUpdateFailedDialog, {scripted_user::Click(1)});
    bool ok = host.ChooseMenuItem(menu_item::Start) == NoError && generated.bridge.OpenSessionCount() == 1;
    services->Service().ReleaseHeld();
    const bool categoryPath = TakeReceived().categoryNodes.size() > 0;

    const Session session = PlayEdits(host, options.edits, categoryPath, errors);
    ok = ReportSession(options, session, out) && session.exact == options.edits && ok;

    host.ChooseMenuItem(menu_item::Start); // start again stops the running session
    const int sessionsLeft = generated.bridge.OpenSessionCount();
    out << fmt::format("  sessions left after the stop command: {}\n", sessionsLeft);
    generated.addon.FreeData();
    const hostsim::AddOnHoldings held = host.Holdings();
    generated.addon.Unload();
    PrintHoldings(held, out);
    for (const auto& what : scripted_user::Unexpected())
        errors << "zorvic-host: the add-on showed " << what << '\n';
    ok = ok && sessionsLeft == 0 && NothingHeld(held) && scripted_user::Unexpected().empty();
    out << (ok ? "Long live session: every check held\n" : "Long live session: a check failed\n");
    return ok ? 0 : 1;
}

} // namespace zorvic_host
