// Large models: walls, doors, slabs, beams, windows, columns and curtain-wall parts are
// merged into one node per category whose triangles are cached between passes; curtain
// walls themselves (their parts carry the geometry) are left out; everything else is sent
// element by element, grouped by base element for copies.
#include "link/direct_linker.h"

#include "HostElements.hpp"
#include "link/element_loop.h"
#include "mesh/mesh_extraction.h"
#include "util/host_calls.h"

#include <algorithm>
#include <optional>
#include <string>

const std::array<DirectLinker::Category, 7> DirectLinker::kCategories = {{{u"wall", kWall},
                                                                          {u"door", kDoor},
                                                                          {u"slab", kSlab},
                                                                          {u"beam", kBeam},
                                                                          {u"window", kWindow},
                                                                          {u"column", kColumn},
                                                                          {u"curtainwall", kCurtainwall}}};

namespace {

std::optional<DirectLinker::Scope> CategoryOf(Int32 typeCode) {
    switch (typeCode) {
    case 1:
        return DirectLinker::kWall;
    case 5:
        return DirectLinker::kDoor;
    case 8:
        return DirectLinker::kSlab;
    case 3:
    case 70:
        return DirectLinker::kBeam;
    case 4:
        return DirectLinker::kWindow;
    case 2:
    case 71:
        return DirectLinker::kColumn;
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
        return DirectLinker::kCurtainwall;
    default:
        return std::nullopt;
    }
}

// The record is cleared for every element: one the host cannot read leaves type 0
// (uncategorised), never the type of the element read before it.
Int32 ReadTypeCode(const GS::Guid& guid) {
    HostElementRecord record{};
    record.header.guid = guid;
    return HostGetElement(&record) == NoError ? record.header.typeID : 0;
}

// In the order of a set of elements: by GUID, then by place in the model. Sorted on keys
// read once, since every comparison would read both elements' GUIDs again.
void SortByGuid(std::vector<ModelerAPI::Element>& elements) {
    std::vector<std::pair<GS::Guid, size_t>> keys;
    keys.reserve(elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
        keys.emplace_back(elements[i].GetElemGuid(), i);
    if (std::is_sorted(keys.begin(), keys.end()))
        return;
    std::sort(keys.begin(), keys.end());
    std::vector<ModelerAPI::Element> sorted;
    sorted.reserve(elements.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(elements[key.second]));
    elements = std::move(sorted);
}

// Appends an element of GUID `id` to a list in GUID order, noting a list that this leaves
// out of order; lists come in order from pass to pass, so that they are seldom sorted.
void AppendInGuidOrder(std::vector<ModelerAPI::Element>& items, const ModelerAPI::Element& element,
                       const GS::Guid& id, std::vector<std::vector<ModelerAPI::Element>*>& unsorted) {
    if (!items.empty() && id < items.back().GetElemGuid() &&
        std::find(unsorted.begin(), unsorted.end(), &items) == unsorted.end())
        unsorted.push_back(&items);
    items.push_back(element);
}

} // namespace

// The first error of the category loops; the others' loop runs all the same.
std::exception_ptr DirectLinker::PrepareCategoryPass(const std::vector<ModelerAPI::Element>& elements,
                                                     std::vector<ModelerAPI::Element>& others) {
    prototypeKeys.clear();
    others = ClassifyElements(elements);
    DetectInstances();
    std::exception_ptr firstError;
    for (const Category& category : kCategories)
        if (auto error = SendCategoryNode(categoryElements[category.scope - 1], category);
            error && !firstError)
            firstError = error;
    categoryNodesSent = true;
    return firstError;
}

std::vector<ModelerAPI::Element>
DirectLinker::ClassifyElements(const std::vector<ModelerAPI::Element>& elements) {
    for (auto& items : categoryElements)
        items.clear();
    for (auto& [key, group] : elementGroups)
        group.clear();
    std::vector<ModelerAPI::Element> others;
    std::vector<std::vector<ModelerAPI::Element>*> unsorted;
    for (const ModelerAPI::Element& element : elements) {
        const GS::Guid id = element.GetElemGuid();
        const Int32 type = ReadTypeCode(id);
        if (auto scope = CategoryOf(type)) {
            AppendInGuidOrder(categoryElements[*scope - 1], element, id, unsorted);
        } else if (type != HostElemType::CurtainWall) {
            ModelerAPI::BaseElemId baseId;
            GS::NonInterruptibleProcessControl control(true);
            element.GetBaseElemId(&baseId, control, true, true, true, true);
            AppendInGuidOrder(elementGroups[GroupKey(baseId)], element, id, unsorted);
            others.push_back(element);
        }
    }
    for (auto* items : unsorted)
        SortByGuid(*items);
    std::erase_if(elementGroups, [](const auto& entry) { return entry.second.empty(); });
    return others;
}

// The decimal hash of the base element id; a later id with a hash already given out gets
// "-2", "-3", ... in the order first seen. A name keeps its id until Reset.
const std::u16string& DirectLinker::GroupKey(const ModelerAPI::BaseElemId& id) {
    const UInt32 hash = id.GenerateHashValue();
    auto& named = groupNames[hash];
    for (const auto& [known, name] : named)
        if (known == id)
            return name;
    std::string name = std::to_string(hash);
    if (!named.empty())
        name += "-" + std::to_string(named.size() + 1);
    named.emplace_back(id, Utf8ToWString(name));
    return named.back().second;
}

// The node is open while its new and changed elements are extracted, so the materials
// they register reach the renderer between its begin and its triangles.
std::exception_ptr DirectLinker::SendCategoryNode(const std::vector<ModelerAPI::Element>& items,
                                                  const Category& category) {
    CallZorvi(&ZorviPluginApi::ZorviBeginNode, session, category.word, kIdentityTransform, category.word,
              true);
    MeshCache& cache = meshCaches[category.scope - 1];
    ElementLoop loop(guidSets[category.scope], maxGenIds[category.scope], items.size());
    std::vector<std::optional<std::vector<MeshUtil::MeshData>>> extracted(items.size());
    RunElementLoop(items, loop, [this, &loop, &extracted](const ModelerAPI::Element& element, size_t index) {
        return CollectCategoryElement(element, loop, extracted[index]);
    });
    StoreExtracted(items, loop, extracted, cache);
    for (const GS::Guid& id : UpdateRecord(items, loop, category.scope))
        cache.erase(GuidText(id));
    for (const auto& [id, meshes] : cache)
        SendMeshes(meshes);
    CallZorvi(&ZorviPluginApi::ZorviEndNode, session);
    return loop.firstError;
}

// Only new and changed elements are extracted; the others' triangles come from the cache.
bool DirectLinker::CollectCategoryElement(const ModelerAPI::Element& element, const ElementLoop& loop,
                                          std::optional<std::vector<MeshUtil::MeshData>>& meshes) {
    if (element.IsInvalid())
        return false;
    if (!loop.oldGuids.contains(element.GetElemGuid()) || element.GetGenId() > loop.oldMark)
        meshes = MeshUtil::BuildElementMeshes(element, *this);
    return true;
}

// A new element's meshes make or replace its entry; a changed one's replace an entry it has.
void DirectLinker::StoreExtracted(const std::vector<ModelerAPI::Element>& items, const ElementLoop& loop,
                                  std::vector<std::optional<std::vector<MeshUtil::MeshData>>>& extracted,
                                  MeshCache& cache) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (!loop.synced[i] || !extracted[i])
            continue;
        const GS::Guid id = items[i].GetElemGuid();
        if (!loop.oldGuids.contains(id))
            cache.insert_or_assign(GuidText(id), std::move(*extracted[i]));
        else if (auto entry = cache.find(GuidText(id)); entry != cache.end())
            entry->second = std::move(*extracted[i]);
    }
}

// Only a new or changed element is looked up among the copies.
bool DirectLinker::SyncOtherElement(const ModelerAPI::Element& element, ElementLoop& loop, size_t item) {
    if (element.IsInvalid())
        return false;
    const GS::Guid id = element.GetElemGuid();
    const bool known = loop.Knows(item, id);
    if (known && element.GetGenId() <= loop.oldMark)
        return true;
    auto instanced = instancedElements.find(id);
    if (instanced == instancedElements.end()) {
        if (known)
            ResendElementNode(element);
        else
            SendElementNode(element);
        return true;
    }
    if (known) {
        std::lock_guard lock(sessionMutex);
        CallZorvi(&ZorviPluginApi::MaxDeleteNode, session, GuidText(id).c_str());
    }
    SendInstancedElement(element, instanced->second, loop);
    return true;
}

// A pass of the per-element path after category nodes: they go, and the categorised
// elements come as their own nodes (missing from the last pass's record, they are new).
void DirectLinker::DropCategoryNodes() {
    for (const Category& category : kCategories) {
        CallZorvi(&ZorviPluginApi::MaxDeleteNode, session, category.word);
        meshCaches[category.scope - 1].clear();
        categoryElements[category.scope - 1].clear();
        guidSets[category.scope].clear();
        maxGenIds[category.scope] = 0;
    }
    categoryNodesSent = false;
}
