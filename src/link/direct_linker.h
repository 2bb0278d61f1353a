#pragma once
// The live link between the host's 3D model and the renderer. It owns the bridge session
// and what one sync pass leaves for the next: the fingerprints of the materials sent, the
// element GUIDs and generation ids of the last pass, and the caches of large models.
#include "HostAddOn.hpp"
#include "ModelerAPI.hpp"
#include "bridge/zorvi_plugin_api.h"
#include "mesh/mesh_handler.h"

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct GuidHash {
    size_t operator()(const GS::Guid& guid) const;
};

// FNV-1a folds over the material's type, colours, transparency, specular reflection and
// texture name: what the renderer's material is made of.
uint64_t ComputeMaterialFingerprint(const ModelerAPI::Material& material);

class DirectLinker : public MeshUtil::MeshHandler {
public:
    // The scopes of the generation-id marks and GUID sets: all elements, then the seven
    // categories of large models.
    enum Scope { kAll, kCurtainwall, kWall, kDoor, kWindow, kSlab, kBeam, kColumn, kScopeCount };
    // Models of this many elements or more are merged into category nodes.
    static constexpr int32_t kCategoryThreshold = 6000;

    explicit DirectLinker(ModelerAPI::Model* model);
    ~DirectLinker() override;
    DirectLinker(const DirectLinker&) = delete;
    DirectLinker& operator=(const DirectLinker&) = delete;

    void SetModel(ModelerAPI::Model* model);
    // Releases the session and the element state; the material state and the marks stay.
    void Reset();
    // Ends syncing after the renderer refused the link.
    void AbortSync();

    // One sync pass: event 3 (the first after a start), -1 (sync once) or -2 (live).
    bool link(API_ElementDBEventID event, API_Guid guid);
    void ExportAllMaterial(API_ElementDBEventID event);
    bool ExportElements(API_ElementDBEventID event, API_Guid guid);

    std::shared_ptr<MeshUtil::MaterialData> FindMaterial(int64_t materialIndex) override;
    void AddMaterialEntry(int64_t materialIndex,
                          const std::shared_ptr<MeshUtil::MaterialData>& entry) override;
    void AddTriangles(int32_t cornerCount, const std::u16string& materialKey, const float* positions,
                      const float* normals, const float* uvs) override;
    bool IsMaterialKnown(ModelerAPI::Material material) override;
    std::u16string GetTextureFolder() override;

    ZorviSession GetSession() const { return session; }
    const MaterialEntryMap& GetMaterials() const { return materials; }
    const std::map<GS::UniString, int64_t>& GetMaterialFingerprints() const { return materialFingerprints; }
    const std::set<GS::Guid>& GetGuidSet(Scope scope) const { return guidSets[scope]; }
    UInt32 GetMaxGenId(Scope scope) const { return maxGenIds[scope]; }

private:
    struct ElementLoop;

    bool StartFirstPass();
    bool ConnectionStops(int result);
    bool SendPass(API_ElementDBEventID event, API_Guid guid);
    std::u16string ResolveTextureFolder() const;
    bool ExportMaterial(Int32 index, const std::u16string& textureFolder, MaterialEntryMap& converted);
    bool SyncElement(const ModelerAPI::Element& element, const ElementLoop& loop);
    static std::pair<std::set<GS::Guid>, UInt32>
    RecordSynced(const std::vector<ModelerAPI::Element>& elements, const ElementLoop& loop);
    void SendElementNode(const ModelerAPI::Element& element);
    void ResendElementNode(const ModelerAPI::Element& element);
    std::vector<MeshUtil::MeshData> ExtractElement(const ModelerAPI::Element& element);
    void SendNode(const std::u16string& name, const std::vector<MeshUtil::MeshData>& meshes);
    void DeleteVanished(const std::set<GS::Guid>& oldGuids, const std::set<GS::Guid>& newGuids);

    ZorviSession session = 0;
    ModelerAPI::Model* model = nullptr;
    MaterialEntryMap materials;
    std::map<GS::UniString, int64_t> materialFingerprints;
    std::set<GS::UniString> pendingMaterialNames;
    std::array<UInt32, kScopeCount> maxGenIds{};
    std::array<std::set<GS::Guid>, kScopeCount> guidSets;
    std::array<ElementSet, 7> categoryElements;
    std::array<std::unordered_map<std::u16string, std::vector<MeshUtil::MeshData>>, 7> meshCaches;
    std::unordered_set<std::u16string> prototypeKeys;
    std::unordered_map<GS::Guid, std::u16string, GuidHash> instancedElements;
    std::unordered_map<std::u16string, ElementSet> elementGroups;

    // One element's node sequence at a time on the session, and the material map and its
    // bridge call, which pool threads reach during the element loops.
    std::mutex sessionMutex;
    // The texture folder the material pass found usable, answered for the rest of the pass.
    std::optional<std::u16string> passTextureFolder;
};
