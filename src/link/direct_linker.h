#pragma once
// The live link between the host's 3D model and the renderer. It owns the bridge session
// and what one sync pass leaves for the next: the fingerprints of the materials sent, the
// element GUIDs and generation ids of the last pass, and the caches of large models.
#include "HostAddOn.hpp"
#include "ModelerAPI.hpp"
#include "bridge/zorvi_plugin_api.h"
#include "link/guid_words.h"
#include "mesh/mesh_handler.h"

#include <boost/container/flat_set.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace MeshUtil {
class ElementMeshBuilder;
}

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
    // A scope's record as an ordered set of GUIDs, made from the words the loops search.
    using GuidRecord = boost::container::flat_set<GS::Guid, std::less<GS::Guid>, std::vector<GS::Guid>>;
    GuidRecord GetGuidSet(Scope scope) const {
        std::vector<GS::Guid> guids(guidSets[scope].size());
        std::transform(guidSets[scope].begin(), guidSets[scope].end(), guids.begin(), GuidOf);
        return GuidRecord(boost::container::ordered_unique_range, guids.begin(), guids.end());
    }
    UInt32 GetMaxGenId(Scope scope) const { return maxGenIds[scope]; }

    // A category's triangles by element GUID text, kept between passes.
    using MeshCache = std::unordered_map<std::u16string, MeshUtil::MeshData>;
    // Elements of the pass, pointed to where the pass read them: lists of them cost a pass no
    // copy of an element. Emptied as the pass ends, with the elements.
    using ElementList = std::vector<const ModelerAPI::Element*>;
    const MeshCache& GetMeshCache(Scope category) const { return meshCaches[category - 1]; }
    // Calls send(meshes) for every record of a cache. The next record's polygon list is fetched
    // while one is sent: the walk through thousands of records would otherwise wait on memory
    // at the start of each.
    template <class Send> static void ForEachCached(const MeshCache& cache, Send send) {
        for (auto entry = cache.begin(); entry != cache.end();) {
            const auto next = std::next(entry);
            if (next != cache.end())
                next->second.Prefetch();
            send(entry->second);
            entry = next;
        }
    }

    struct ElementLoop;

    // A category of large models: the word that names its node and the scope of its marks.
    struct Category {
        const char16_t* word;
        Scope scope;
    };
    // The order in which the category nodes are sent.
    static const std::array<Category, 7> kCategories;

    // One category's share of the category loop; defined with the loops.
    struct CategoryPart;

protected:
    // Puts the category's new and changed meshes into its cache; the node sends the whole cache.
    virtual void StoreCategory(CategoryPart& part);

private:
    bool StartFirstPass();
    bool ConnectionStops(int result);
    bool SendPass(API_ElementDBEventID event, API_Guid guid);
    std::u16string ResolveTextureFolder() const;
    void ExportAllMaterial(API_ElementDBEventID event);
    // True when the renderer has the material as it is: sent under its name with its fingerprint.
    bool IsMaterialSent(const GS::UniString& name, int64_t fingerprint) const;
    bool ExportMaterial(Int32 index, const std::u16string& textureFolder, MaterialEntryMap& converted);
    std::vector<ModelerAPI::Element> ReadElements(Int32 n);
    bool SyncElement(const ModelerAPI::Element& element, ElementLoop& loop, size_t item);
    // A scope's record as a loop leaves it, made before it is kept.
    struct RecordUpdate {
        UInt32 mark = 0;
        std::vector<GS::Guid> vanished;
        bool changed = false;
        std::vector<GuidWords> order;
    };
    RecordUpdate MakeRecord(const ElementLoop& loop) const;
    void KeepRecord(Scope scope, RecordUpdate& update);
    std::vector<GS::Guid> UpdateRecord(const ElementLoop& loop, Scope scope);
    void SendElementNode(const ModelerAPI::Element& element, ElementLoop& loop, bool replaces);
    // The calling thread's waiting nodes, or after the loop every thread's.
    void SendWaitingNodes(ElementLoop& loop, bool everyThread);
    void SendNode(const std::u16string& name, const MeshUtil::MeshData& meshes, bool isElement = true);
    void SendMeshes(const MeshUtil::MeshData& meshes);
    void SendMaterialEntry(int64_t materialIndex, const std::shared_ptr<MeshUtil::MaterialData>& entry);

    // Large models: category nodes for seven kinds of element, the rest one by one with
    // copies of repeated elements.
    ElementList ClassifyElements(const std::vector<ModelerAPI::Element>& elements);
    // The lists of the pass's elements are emptied with them; their room stays.
    void ForgetPassElements();
    struct ExtractedElement;
    using ExtractedPtr = std::unique_ptr<ExtractedElement>;
    // A base element's group name, and for the classification under way its group and the
    // GUID last put into it: looked up once per classification, not once per element.
    struct GroupName {
        ModelerAPI::BaseElemId id;
        std::u16string name;
        uint64_t classification = 0;
        ElementList* items = nullptr;
        GS::Guid last;
    };
    GroupName& GroupNameOf(const ModelerAPI::BaseElemId& id);
    struct CategoryLoop;
    std::exception_ptr SendCategoryNodes();
    void CollectCategoryItems(CategoryLoop& pass);
    bool CollectCategoryElement(const ModelerAPI::Element& element, ElementLoop& loop, size_t item,
                                MeshUtil::ElementMeshBuilder& builder, ExtractedPtr& extracted);
    void StoreAndSendCategory(CategoryPart& part);
    void SendCategoryNode(const CategoryPart& part);
    void SyncOtherElements(const ElementList& others, ElementLoop& loop);
    bool SyncOtherElement(const ModelerAPI::Element& element, ElementLoop& loop, size_t item);
    void DetectInstances();
    size_t FindInstances();
    void SendInstancedElement(const ModelerAPI::Element& element, const std::u16string& key,
                              ElementLoop& loop, size_t item);
    void SendCopies(const ElementLoop& loop);
    void DropCategoryNodes();
    // The category path's groups and copies, held only while its nodes are in the session.
    void ForgetGroups();
    void DeleteVanished(const std::vector<GS::Guid>& vanished);

    ZorviSession session = 0;
    ModelerAPI::Model* model = nullptr;
    MaterialEntryMap materials;
    std::map<GS::UniString, int64_t> materialFingerprints;
    std::set<GS::UniString> pendingMaterialNames;
    std::array<UInt32, kScopeCount> maxGenIds{};
    // Each scope's record: its GUIDs as pairs of words in one sorted array, which the element
    // loops search and UpdateRecord merges new GUIDs into, without a tree node for each.
    std::array<std::vector<GuidWords>, kScopeCount> guidSets;
    // Empties a record, freeing its memory at once.
    void ForgetRecord(Scope scope);
    // Both by category scope minus one; the elements in GUID order.
    std::array<ElementList, 7> categoryElements;
    std::array<MeshCache, 7> meshCaches;
    std::unordered_set<std::u16string> prototypeKeys;
    // A copy's group, and the element's generation when it was found to be one: an element of
    // the same generation has the same placement, so it is a copy still without a test.
    struct InstancedElement {
        std::u16string key;
        UInt32 genId = 0;
    };
    std::unordered_map<GS::Guid, InstancedElement, GuidHash> instancedElements;
    // Each group in GUID order. Groups and copies are updated in place from pass to pass, so
    // that an unchanged pass allocates nothing for them.
    std::unordered_map<std::u16string, ElementList> elementGroups;
    // The base element ids named so far by their hash: further ids with a hash already
    // given out get "-2", "-3", ... so that no two base elements share a group.
    std::unordered_map<UInt32, std::vector<GroupName>> groupNames;
    uint64_t classifications = 0;
    // The session holds category nodes that a pass of the per-element path has to delete.
    bool categoryNodesSent = false;

    // One element's node sequence at a time on the session, and the material map and its
    // bridge call, which pool threads reach during the element loops.
    std::mutex sessionMutex;
    // The texture folder the material pass found usable, answered for the rest of the pass.
    std::optional<std::u16string> passTextureFolder;
};
