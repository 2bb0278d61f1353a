// The element pass: new elements are sent, changed ones deleted and sent again, vanished
// ones deleted, on the system thread pool. Meshes are extracted outside any lock; a thread's
// next few elements go to the session under one lock, each element's node sequence whole, so
// that a bridge keeping one open node per session never sees two sequences interleave.
#include "link/direct_linker.h"

#include "build/build_values.h"
#include "link/element_loop.h"
#include "link/link_hooks.h"
#include "mesh/mesh_extraction.h"
#include "util/host_calls.h"
#include "util/localized_text.h"
#include "util/logging.h"
#include "util/scope_exit.h"

#include <algorithm>

// Every element read from the model is released before the pass returns: the model ends with
// the pass.
bool DirectLinker::ExportElements(API_ElementDBEventID event, API_Guid) {
    TimedScope timing("Sync elements");
    const Int32 n = model->GetElementCount();
    if (event == -1 || event == 3)
        CallLinkHook(&LinkHooks::recordMeshCount, n);
    HostSetNextProcessPhase(GetLocalizedUniString("kExportingMesh", "ExportingMesh"), n, true);
    const bool large = kBuild.hasCategoryGrouping && n >= kCategoryThreshold;
    const std::vector<ModelerAPI::Element> elements = ReadElements(n);
    ScopeExit forget([this] { ForgetPassElements(); });
    ElementList others;
    if (large) {
        others = ClassifyElements(elements);
        DetectInstances();
    } else if (categoryNodesSent) {
        DropCategoryNodes();
        ForgetGroups();
    }
    ElementLoop loop(guidSets[kAll], maxGenIds[kAll], large ? others.size() : elements.size());
    std::exception_ptr firstError;
    if (large) {
        firstError = SendCategoryNodes();
        SyncOtherElements(others, loop);
    } else {
        RunElementLoop(elements, loop, [this, &loop](const ModelerAPI::Element& element, size_t item) {
            return SyncElement(element, loop, item);
        });
    }
    SendWaitingNodes(loop, true);
    SendCopies(loop);
    DeleteVanished(UpdateRecord(loop, kAll));
    CallZorvi(&ZorviPluginApi::ZorviSendProcessed, session);
    if (!firstError)
        firstError = loop.firstError;
    if (firstError)
        std::rethrow_exception(firstError);
    return true;
}

// Every element of the model, each followed by its progress value, on the calling thread before
// any loop starts.
std::vector<ModelerAPI::Element> DirectLinker::ReadElements(Int32 n) {
    std::vector<ModelerAPI::Element> elements(static_cast<size_t>(n));
    for (Int32 i = 1; i <= n; ++i) {
        model->GetElement(i, &elements[static_cast<size_t>(i - 1)]);
        HostSetProcessValue(i);
    }
    return elements;
}

// True when the element is recorded for the next pass: valid and, if it had to be sent,
// sent.
bool DirectLinker::SyncElement(const ModelerAPI::Element& element, ElementLoop& loop, size_t item) {
    if (element.IsInvalid())
        return false;
    if (!loop.Knows(item, element.GetElemGuid()))
        SendElementNode(element, loop, false);
    else if (element.GetGenId() > loop.oldMark)
        SendElementNode(element, loop, true);
    return true;
}

// The scope's record as the loop leaves it: the GUIDs of the items recorded by the loop and the
// highest generation id among them, with the GUIDs that left it, in order. It is merged from what
// each item found in the old record, in one sweep: an unchanged pass leaves it as it was.
DirectLinker::RecordUpdate DirectLinker::MakeRecord(const ElementLoop& loop) const {
    RecordUpdate update;
    update.mark = loop.oldMark;
    std::vector<char> kept(loop.oldOrder.size());
    std::vector<GuidWords> added;
    for (size_t i = 0; i < loop.synced.size(); ++i) {
        if (!loop.synced[i])
            continue;
        const ElementLoop::Seen& seen = loop.seen[i];
        update.mark = std::max(update.mark, seen.genId);
        if (seen.place >= 0)
            kept[static_cast<size_t>(seen.place)] = 1;
        else
            added.push_back(seen.guid);
    }
    for (size_t k = 0; k < kept.size(); ++k)
        if (!kept[k])
            update.vanished.push_back(GuidOf(loop.oldOrder[k]));
    if (!std::is_sorted(added.begin(), added.end()))
        std::sort(added.begin(), added.end());
    // Two elements of one GUID are one entry, as in any set.
    added.erase(std::unique(added.begin(), added.end()), added.end());
    update.changed = !update.vanished.empty() || !added.empty();
    if (!update.changed)
        return update;
    update.order.reserve(kept.size() - update.vanished.size() + added.size());
    auto next = added.begin();
    for (size_t k = 0; k < kept.size(); ++k) {
        if (!kept[k])
            continue;
        for (; next != added.end() && *next < loop.oldOrder[k]; ++next)
            update.order.push_back(*next);
        update.order.push_back(loop.oldOrder[k]);
    }
    update.order.insert(update.order.end(), next, added.end());
    return update;
}

// Replaces the record the loop looked items up in: the loop is not used after this.
void DirectLinker::KeepRecord(Scope scope, RecordUpdate& update) {
    maxGenIds[scope] = update.mark;
    if (update.changed)
        guidSets[scope] = std::move(update.order);
}

// Makes and keeps the scope's record; answers the GUIDs that left it, in order.
std::vector<GS::Guid> DirectLinker::UpdateRecord(const ElementLoop& loop, Scope scope) {
    RecordUpdate update = MakeRecord(loop);
    KeepRecord(scope, update);
    return std::move(update.vanished);
}

// The record is emptied, its memory freed at once.
void DirectLinker::ForgetRecord(Scope scope) {
    std::vector<GuidWords>().swap(guidSets[scope]);
}

// Extracted outside the lock, and sent with the thread's next few.
void DirectLinker::SendElementNode(const ModelerAPI::Element& element, ElementLoop& loop, bool replaces) {
    if (loop.Local().Queue(element, *this, ModelerAPI::CoordinateSystem::World,
                           GuidText(element.GetElemGuid()), replaces, true))
        SendWaitingNodes(loop, false);
}

void DirectLinker::SendWaitingNodes(ElementLoop& loop, bool everyThread) {
    auto send = [this](ElementLoop::Worker& worker) {
        if (worker.waiting == 0)
            return;
        std::lock_guard lock(sessionMutex);
        for (size_t i = 0; i < worker.waiting; ++i) {
            const ElementLoop::Worker::Node& node = worker.nodes[i];
            if (node.replaces)
                CallZorvi(&ZorviPluginApi::MaxDeleteNode, session, node.name.c_str());
            SendNode(node.name, node.meshes, node.isElement);
        }
        worker.waiting = 0;
        worker.polygons = 0;
    };
    if (!everyThread)
        send(loop.Local());
    else
        for (ElementLoop::Worker& worker : loop.workers)
            send(worker);
}

// Under sessionMutex.
void DirectLinker::SendNode(const std::u16string& name, const MeshUtil::MeshData& meshes, bool isElement) {
    CallZorvi(&ZorviPluginApi::ZorviBeginNode, session, name.c_str(), kIdentityTransform, name.c_str(),
              isElement);
    SendMeshes(meshes);
    CallZorvi(&ZorviPluginApi::ZorviEndNode, session);
}

// The bridge's function is looked up once for all of the record's polygons: a large model's
// category nodes hand it hundreds of thousands in every pass.
void DirectLinker::SendMeshes(const MeshUtil::MeshData& meshes) {
    const auto add = GetZorviPluginApi().MaxAddTriangles;
    if (!add)
        return;
    meshes.ForEachPolygon([this, add](int32_t cornerCount, const std::u16string& key, const float* positions,
                                      const float* normals, const float* uvs) {
        add(session, key.c_str(), cornerCount / 3, positions, normals, uvs, 2);
    });
}

void DirectLinker::DeleteVanished(const std::vector<GS::Guid>& vanished) {
    if (vanished.empty())
        return;
    HostSetNextProcessPhase(GetLocalizedUniString("kDeleteElements", "DeleteElements"),
                            static_cast<int32_t>(vanished.size()), true);
    for (size_t k = 0; k < vanished.size(); ++k) {
        HostSetProcessValue(static_cast<int32_t>(k + 1));
        CallZorvi(&ZorviPluginApi::MaxDeleteNode, session, GuidText(vanished[k]).c_str());
    }
}
