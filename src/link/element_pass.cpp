// The element pass: new elements are sent, changed ones deleted and sent again, vanished
// ones deleted, on the system thread pool. Meshes are extracted outside any lock; each
// element's node sequence goes to the session under one lock, so that a bridge keeping one
// open node per session never sees two elements' sequences interleave.
#include "link/direct_linker.h"

#include "link/link_hooks.h"
#include "mesh/mesh_extraction.h"
#include "util/host_calls.h"
#include "util/localized_text.h"
#include "util/logging.h"
#include "util/parallel_for_each.h"
#include "util/string_conv.h"

#include <algorithm>

namespace {

// What mesh extraction hands the live link, kept as records instead of sent: materials go
// to the live link as they come, triangles are held until the element's node is sent.
class MeshRecorder final : public MeshUtil::MeshHandler {
public:
    explicit MeshRecorder(MeshUtil::MeshHandler& linker) : linker_(linker) {}

    std::shared_ptr<MeshUtil::MaterialData> FindMaterial(int64_t materialIndex) override {
        return linker_.FindMaterial(materialIndex);
    }
    void AddMaterialEntry(int64_t materialIndex,
                          const std::shared_ptr<MeshUtil::MaterialData>& entry) override {
        linker_.AddMaterialEntry(materialIndex, entry);
    }
    void AddTriangles(int32_t cornerCount, const std::u16string& materialKey, const float* positions,
                      const float* normals, const float* uvs) override {
        const size_t n = static_cast<size_t>(std::max(cornerCount, 0));
        meshes.push_back({cornerCount, materialKey, std::vector<float>(positions, positions + n * 3),
                          std::vector<float>(normals, normals + n * 3),
                          std::vector<float>(uvs, uvs + n * 2)});
    }
    bool IsMaterialKnown(ModelerAPI::Material material) override { return linker_.IsMaterialKnown(material); }
    std::u16string GetTextureFolder() override { return linker_.GetTextureFolder(); }

    std::vector<MeshUtil::MeshData> meshes;

private:
    MeshUtil::MeshHandler& linker_;
};

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::u16string GuidText(const GS::Guid& guid) {
    return UniStringToWString(guid.ToUniString());
}

} // namespace

// One parallel loop's shared state. Each body writes only its own element's entry of
// `synced`; the mutex guards the first error. The new GUID set and mark are made from
// `synced` after the join, so that unchanged elements cost the threads no lock.
struct DirectLinker::ElementLoop {
    const std::set<GS::Guid>& oldGuids;
    const UInt32 oldMark;
    std::vector<char> synced;
    std::mutex mutex;
    std::exception_ptr firstError;
};

bool DirectLinker::ExportElements(API_ElementDBEventID event, API_Guid) {
    TimedScope timing("Sync elements");
    const Int32 n = model->GetElementCount();
    if (event == -1 || event == 3)
        CallLinkHook(&LinkHooks::recordMeshCount, n);
    HostSetNextProcessPhase(GetLocalizedUniString("kExportingMesh", "ExportingMesh"), n, true);
    std::vector<ModelerAPI::Element> elements;
    elements.reserve(static_cast<size_t>(n));
    for (Int32 i = 1; i <= n; ++i) {
        model->GetElement(i, &elements.emplace_back());
        HostSetProcessValue(i);
    }
    // Large models take the same path until category nodes exist.
    ElementLoop loop{guidSets[kAll], maxGenIds[kAll], std::vector<char>(elements.size()), {}, nullptr};
    ParallelForEach(elements.begin(), elements.end(), [this, &loop, &elements](const auto& element) {
        // An exception leaving a parallel loop body would end the host: keep the first.
        try {
            loop.synced[static_cast<size_t>(&element - elements.data())] = SyncElement(element, loop);
        } catch (...) {
            std::lock_guard lock(loop.mutex);
            if (!loop.firstError)
                loop.firstError = std::current_exception();
        }
    });
    auto [newGuids, newMark] = RecordSynced(elements, loop);
    DeleteVanished(guidSets[kAll], newGuids);
    guidSets[kAll] = std::move(newGuids);
    maxGenIds[kAll] = newMark;
    CallZorvi(&ZorviPluginApi::ZorviSendProcessed, session);
    if (loop.firstError)
        std::rethrow_exception(loop.firstError);
    return true;
}

// True when the element is recorded for the next pass: valid and, if it had to be sent,
// sent.
bool DirectLinker::SyncElement(const ModelerAPI::Element& element, const ElementLoop& loop) {
    if (element.IsInvalid())
        return false;
    const GS::Guid id = element.GetElemGuid();
    if (!loop.oldGuids.contains(id))
        SendElementNode(element);
    else if (element.GetGenId() > loop.oldMark)
        ResendElementNode(element);
    return true;
}

// The GUIDs of the recorded elements and the highest generation id among them.
std::pair<std::set<GS::Guid>, UInt32>
DirectLinker::RecordSynced(const std::vector<ModelerAPI::Element>& elements, const ElementLoop& loop) {
    std::vector<GS::Guid> ids;
    UInt32 mark = loop.oldMark;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (!loop.synced[i])
            continue;
        ids.push_back(elements[i].GetElemGuid());
        mark = std::max(mark, elements[i].GetGenId());
    }
    std::sort(ids.begin(), ids.end());
    return {std::set<GS::Guid>(ids.begin(), ids.end()), mark};
}

std::vector<MeshUtil::MeshData> DirectLinker::ExtractElement(const ModelerAPI::Element& element) {
    MeshRecorder recorder(*this);
    for (Int32 b = 1; b <= element.GetMeshBodyCount(); ++b) {
        ModelerAPI::MeshBody body;
        element.GetMeshBody(b, &body);
        MeshUtil::WriteMeshBody(body, recorder);
    }
    return std::move(recorder.meshes);
}

void DirectLinker::SendElementNode(const ModelerAPI::Element& element) {
    const auto meshes = ExtractElement(element);
    std::lock_guard lock(sessionMutex);
    SendNode(GuidText(element.GetElemGuid()), meshes);
}

void DirectLinker::ResendElementNode(const ModelerAPI::Element& element) {
    const auto meshes = ExtractElement(element);
    const std::u16string name = GuidText(element.GetElemGuid());
    std::lock_guard lock(sessionMutex);
    CallZorvi(&ZorviPluginApi::MaxDeleteNode, session, name.c_str());
    SendNode(name, meshes);
}

// Under sessionMutex.
void DirectLinker::SendNode(const std::u16string& name, const std::vector<MeshUtil::MeshData>& meshes) {
    CallZorvi(&ZorviPluginApi::ZorviBeginNode, session, name.c_str(), kIdentity, name.c_str(), true);
    for (const auto& mesh : meshes)
        AddTriangles(mesh.indexCount, mesh.materialKey, mesh.positions.data(), mesh.normals.data(),
                     mesh.uvs.data());
    CallZorvi(&ZorviPluginApi::ZorviEndNode, session);
}

void DirectLinker::DeleteVanished(const std::set<GS::Guid>& oldGuids, const std::set<GS::Guid>& newGuids) {
    std::vector<GS::Guid> vanished;
    std::set_difference(oldGuids.begin(), oldGuids.end(), newGuids.begin(), newGuids.end(),
                        std::back_inserter(vanished));
    if (vanished.empty())
        return;
    HostSetNextProcessPhase(GetLocalizedUniString("kDeleteElements", "DeleteElements"),
                            static_cast<int32_t>(vanished.size()), true);
    for (size_t k = 0; k < vanished.size(); ++k) {
        HostSetProcessValue(static_cast<int32_t>(k + 1));
        CallZorvi(&ZorviPluginApi::MaxDeleteNode, session, GuidText(vanished[k]).c_str());
    }
}
