/*
 * Carries the linker's session lifecycle and the MeshHandler callbacks that mesh extraction calls.
 * Reset destroys the bridge session and clears the groups, caches, category lists, records and
 * group names, but keeps the materials and generation marks. AbortSync greys out the sync menus,
 * resets, and switches the link hooks off. The material lookup and add callbacks share the
 * materials map under sessionMutex. GuidHash lets GUIDs key the unordered maps.
 */
#include "link/direct_linker.h"

#include "link/extracted_element.h"
#include "link/link_hooks.h"
#include "link/view_following.h"
#include "util/host_queries.h"
#include "util/setting_mgr.h"
#include "util/string_conv.h"

#include <cstring>
#include <functional>
#include <string_view>

namespace {

constexpr uint16_t kStartMenu = 32509;
constexpr uint16_t kSyncOnceMenu = 32505;
constexpr uint16_t kLiveSyncMenu = 32515;
constexpr uint16_t kSyncViewMenu = 32507;
constexpr uint16_t kSyncCamerasMenu = 32510;
constexpr uint16_t kSyncLightsMenu = 32514;

} // namespace

size_t GuidHash::operator()(const GS::Guid& guid) const {
    // Hashes the GUID's raw bytes, so GUIDs with equal bytes always hash alike.
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(guid.bytes), sizeof guid.bytes));
}

DirectLinker::DirectLinker(ModelerAPI::Model* model) : model(model) {}

DirectLinker::~DirectLinker() = default;

void DirectLinker::SetModel(ModelerAPI::Model* newModel) {
    model = newModel;
}

void DirectLinker::Reset() {
    // The camera observer holds a copy of the session: it must not send to it once released.
    ClearSightObserverSession();
    // Zero means no session; it is zeroed after destruction, so a second Reset destroys nothing.
    if (session != 0) {
        CallZorvi(&ZorviPluginApi::DestroySession, session);
        session = 0;
    }
    ForgetGroups();
    for (auto& cache : meshCaches)
        cache.clear();
    for (auto& elements : categoryElements)
        elements.clear();
    // Every scope's record is emptied, kAll included, while maxGenIds keeps its marks.
    for (int scope = 0; scope < kScopeCount; ++scope)
        ForgetRecord(static_cast<Scope>(scope));
    // With the names gone, the next classification numbers its groups afresh.
    groupNames.clear();
    categoryNodesSent = false;
}

void DirectLinker::ForgetGroups() {
    // Swapped with empty ones: clear() keeps a large model's buckets through every later pass.
    decltype(elementGroups)().swap(elementGroups);
    decltype(instancedElements)().swap(instancedElements);
    decltype(prototypeKeys)().swap(prototypeKeys);
}

void DirectLinker::AbortSync() {
    // Only the start item stays enabled afterwards, so the user can start again and nothing else.
    for (uint16_t menu : {kSyncOnceMenu, kLiveSyncMenu, kSyncViewMenu, kSyncCamerasMenu, kSyncLightsMenu})
        SetMenuItemEnabled(menu, 1, false);
    SetMenuItemEnabled(kStartMenu, 1, true);
    Reset();
    // Each link hook is called with false after the reset.
    CallLinkHook(&LinkHooks::setOnceMode, false);
    CallLinkHook(&LinkHooks::setLiveMode, false);
    CallLinkHook(&LinkHooks::installElementHandlers, false);
    CallLinkHook(&LinkHooks::installChangeHook, false);
    CallLinkHook(&LinkHooks::enableAttributeHandlers, false);
    for (uint16_t menu : {kStartMenu, kSyncViewMenu, kLiveSyncMenu})
        SetMenuItemChecked(menu, 1, false);
    DetachSightObserver();
}

std::shared_ptr<MeshUtil::MaterialData> DirectLinker::FindMaterial(int64_t materialIndex) {
    // Pool threads reach the map during the element loops; the lookup answers nullptr for an
    // unknown index.
    std::lock_guard lock(sessionMutex);
    auto it = materials.find(materialIndex);
    return it == materials.end() ? nullptr : it->second;
}

void DirectLinker::AddMaterialEntry(int64_t materialIndex,
                                    const std::shared_ptr<MeshUtil::MaterialData>& entry) {
    std::lock_guard lock(sessionMutex);
    // SendMaterialEntry expects the caller to hold sessionMutex.
    SendMaterialEntry(materialIndex, entry);
}

// Under sessionMutex.
void DirectLinker::SendMaterialEntry(int64_t materialIndex, const std::shared_ptr<MeshUtil::MaterialData>& entry) {
    // The renderer is sent the material before the entry is recorded.
    CallZorvi(&ZorviPluginApi::AddMaterial, session, entry->name.c_str(), entry->xml.c_str());
    materials.emplace(materialIndex, entry);
}

void DirectLinker::AddTriangles(int32_t cornerCount, const std::u16string& materialKey,
                                const float* positions, const float* normals, const float* uvs) {
    // Three corners make one triangle, so 36 corners send 12.
    CallZorvi(&ZorviPluginApi::MaxAddTriangles, session, materialKey.c_str(), cornerCount / 3, positions,
              normals, uvs, 2);
}

bool DirectLinker::IsMaterialKnown(ModelerAPI::Material material) {
    // Known by name alone; the fingerprint is not compared here.
    return materialFingerprints.contains(material.GetName());
}

std::u16string DirectLinker::GetTextureFolder() {
    // The folder the material pass found is used while set; otherwise the settings' UTF-8 folder
    // is converted.
    return passTextureFolder ? *passTextureFolder : Utf8ToWString(SettingMgr::getTextureFolder());
}
