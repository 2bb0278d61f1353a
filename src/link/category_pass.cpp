// Large models: walls, doors, slabs, beams, windows, columns and curtain-wall parts are
// merged into one node per category whose triangles are cached between passes; curtain
// walls themselves (their parts carry the geometry) are left out; everything else is sent
// element by element, grouped by base element for copies.
#include "link/direct_linker.h"

#include "HostElements.hpp"
#include "link/element_loop.h"
#include "link/extracted_element.h"
#include "mesh/mesh_extraction.h"
#include "util/host_calls.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

#include <tbb/enumerable_thread_specific.h>

const std::array<DirectLinker::Category, 7> DirectLinker::kCategories = {{{u"wall", kWall},
                                                                          {u"door", kDoor},
                                                                          {u"slab", kSlab},
                                                                          {u"beam", kBeam},
                                                                          {u"window", kWindow},
                                                                          {u"column", kColumn},
                                                                          {u"curtainwall", kCurtainwall}}};

namespace {

// The count of the pool's threads, asked once: the system reads it from a file.
unsigned PoolThreads() {
    static const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    return threads;
}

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
void SortByGuid(DirectLinker::ElementList& elements) {
    std::vector<std::pair<GS::Guid, size_t>> keys;
    keys.reserve(elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
        keys.emplace_back(elements[i]->GetElemGuid(), i);
    if (std::is_sorted(keys.begin(), keys.end()))
        return;
    std::sort(keys.begin(), keys.end());
    DirectLinker::ElementList sorted;
    sorted.reserve(elements.size());
    for (const auto& key : keys)
        sorted.push_back(elements[key.second]);
    elements = std::move(sorted);
}

// Appends an element of GUID `id` to a list in GUID order, noting a list that this leaves
// out of order; lists come in order from pass to pass, so that they are seldom sorted. `last`
// is the GUID appended last, kept beside the list so that the host is not asked again.
void AppendInGuidOrder(DirectLinker::ElementList& items, GS::Guid& last, const ModelerAPI::Element& element,
                       const GS::Guid& id, std::unordered_set<DirectLinker::ElementList*>& unsorted) {
    if (!items.empty() && id < last)
        unsorted.insert(&items);
    items.push_back(&element);
    last = id;
}

} // namespace

// Sorts the pass's elements into the seven categories and the groups of the elements of no
// category, and answers those in model order. On the calling thread, before any loop: it asks
// the host for every element's record.
DirectLinker::ElementList DirectLinker::ClassifyElements(const std::vector<ModelerAPI::Element>& elements) {
    ++classifications;
    ElementList others;
    std::unordered_set<ElementList*> unsorted;
    std::array<GS::Guid, kCategories.size()> lastInCategory{};
    for (const ModelerAPI::Element& element : elements) {
        const GS::Guid id = element.GetElemGuid();
        const Int32 type = ReadTypeCode(id);
        if (auto scope = CategoryOf(type)) {
            AppendInGuidOrder(categoryElements[*scope - 1], lastInCategory[*scope - 1], element, id,
                              unsorted);
        } else if (type != HostElemType::CurtainWall) {
            ModelerAPI::BaseElemId baseId;
            GS::NonInterruptibleProcessControl control(true);
            element.GetBaseElemId(&baseId, control, true, true, true, true);
            GroupName& group = GroupNameOf(baseId);
            if (group.classification != classifications) {
                group.classification = classifications;
                group.items = &elementGroups[group.name];
            }
            AppendInGuidOrder(*group.items, group.last, element, id, unsorted);
            others.push_back(&element);
        }
    }
    for (auto* items : unsorted)
        SortByGuid(*items);
    std::erase_if(elementGroups, [](const auto& entry) { return entry.second.empty(); });
    return others;
}

// The elements end with the pass; the lists that point to them are emptied before they go.
void DirectLinker::ForgetPassElements() {
    for (auto& items : categoryElements)
        items.clear();
    for (auto& [key, group] : elementGroups)
        group.clear();
}

// The group of the base element id, named by the decimal hash of the id; a later id with a
// hash already given out gets "-2", "-3", ... in the order first seen. A name keeps its id
// until Reset.
DirectLinker::GroupName& DirectLinker::GroupNameOf(const ModelerAPI::BaseElemId& id) {
    const UInt32 hash = id.GenerateHashValue();
    auto& named = groupNames[hash];
    for (auto& known : named)
        if (known.id == id)
            return known;
    std::string name = std::to_string(hash);
    if (!named.empty())
        name += "-" + std::to_string(named.size() + 1);
    named.push_back({id, Utf8ToWString(name), 0, nullptr, GS::Guid()});
    return named.back();
}

// The items of all categories, claimed a few at a time in the order the nodes are sent, by
// every thread of one parallel loop; each thread extracts with a builder of its own.
struct DirectLinker::CategoryLoop {
    explicit CategoryLoop(DirectLinker& linker) {
        for (const Category& category : kCategories) {
            parts.push_back(std::make_unique<CategoryPart>(linker, category));
            total += parts.back()->items.size();
        }
    }

    // Items are claimed up to 16 at a time, since threads would fight over `next` when items cost
    // next to nothing, as in an unchanged pass; the claims shrink as the end nears, so that the
    // threads finish together.
    size_t ClaimSize() const {
        const size_t claimed = next.load(std::memory_order_relaxed);
        const size_t left = claimed < total ? total - claimed : 0;
        return std::clamp<size_t>(left / (4 * PoolThreads()), 1, 16);
    }

    // The part and the item of claim number `claim`.
    std::pair<CategoryPart*, size_t> Locate(size_t claim) const {
        for (const auto& part : parts) {
            if (claim < part->items.size())
                return {part.get(), claim};
            claim -= part->items.size();
        }
        return {nullptr, 0};
    }

    void NoteError(std::exception_ptr error) {
        std::lock_guard lock(mutex);
        if (!firstError)
            firstError = std::move(error);
    }

    std::vector<std::unique_ptr<CategoryPart>> parts;
    size_t total = 0;
    std::atomic<size_t> next{0};
    tbb::enumerable_thread_specific<MeshUtil::ElementMeshBuilder> builders;
    // The failure of a thread outside any item: it took no item, the others took them all.
    std::mutex mutex;
    std::exception_ptr firstError;
};

// The categories' new and changed elements are extracted in one parallel loop. Then, on the
// calling thread, each category's cache is updated and its node sent, in the order of
// kCategories. A category that fails stops none after it: their nodes and the materials their
// elements registered go in this pass, and its own record stays as it was, so that the next
// pass extracts its new and changed elements again. Answers the first failure: a thread's, or a
// category's in the order of the nodes, or else an element's.
std::exception_ptr DirectLinker::SendCategoryNodes() {
    CategoryLoop pass(*this);
    // More slots than threads, so that every thread the pool gives the loop finds one.
    std::vector<char> slots(4 * PoolThreads());
    ParallelForEach(slots.begin(), slots.end(), [this, &pass](char&) { CollectCategoryItems(pass); });
    std::exception_ptr failure = pass.firstError, elementFailure;
    for (const auto& part : pass.parts) {
        try {
            StoreAndSendCategory(*part);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        if (!elementFailure)
            elementFailure = part->loop.firstError;
    }
    categoryNodesSent = true;
    return failure ? failure : elementFailure;
}

// One thread's turn in the category loop: claims items until none is left. Nothing it meets
// leaves it: an item's failure is its category's, any other the loop's.
void DirectLinker::CollectCategoryItems(CategoryLoop& pass) {
    try {
        MeshUtil::ElementMeshBuilder& builder = pass.builders.local();
        for (;;) {
            const size_t claimed = pass.ClaimSize();
            const size_t first = pass.next.fetch_add(claimed, std::memory_order_relaxed);
            if (first >= pass.total)
                return;
            for (size_t claim = first; claim < std::min(first + claimed, pass.total); ++claim) {
                auto [part, index] = pass.Locate(claim);
                const ModelerAPI::Element& element = *part->items[index];
                RunLoopItem(part->loop, index, element, [&] {
                    return CollectCategoryElement(element, part->loop, index, builder, part->extracted[index]);
                });
            }
        }
    } catch (...) {
        pass.NoteError(std::current_exception());
    }
}

// Only new and changed elements are extracted; the others' triangles come from the cache. The
// recorder is made before the extraction, so that the materials of an element that fails
// half-way are still registered.
bool DirectLinker::CollectCategoryElement(const ModelerAPI::Element& element, ElementLoop& loop, size_t item,
                                          MeshUtil::ElementMeshBuilder& builder, ExtractedPtr& extracted) {
    if (element.IsInvalid())
        return false;
    const GS::Guid id = element.GetElemGuid();
    if (!loop.Knows(item, id) || element.GetGenId() > loop.oldMark) {
        extracted = std::make_unique<ExtractedElement>(id, *this);
        extracted->recorder.meshes = builder.Build(element, extracted->recorder);
    }
    return true;
}

// The cache gets the new and changed meshes and loses the elements that left the category; the
// node goes; only then is the record kept.
void DirectLinker::StoreAndSendCategory(CategoryPart& part) {
    StoreCategory(part);
    RecordUpdate update = MakeRecord(part.loop);
    MeshCache& cache = meshCaches[part.category.scope - 1];
    for (const GS::Guid& id : update.vanished)
        cache.erase(GuidText(id));
    SendCategoryNode(part);
    KeepRecord(part.category.scope, update);
}

void DirectLinker::StoreCategory(CategoryPart& part) {
    MeshCache& cache = meshCaches[part.category.scope - 1];
    // Room for every item at once: a first pass would otherwise grow the table many times.
    cache.reserve(part.items.size());
    for (size_t i = 0; i < part.items.size(); ++i) {
        if (!part.loop.synced[i] || !part.extracted[i])
            continue;
        ExtractedElement& extracted = *part.extracted[i];
        if (part.loop.seen[i].place == ElementLoop::kNew)
            cache.insert_or_assign(extracted.name, std::move(extracted.recorder.meshes));
        else if (auto entry = cache.find(extracted.name); entry != cache.end())
            entry->second = std::move(extracted.recorder.meshes);
    }
}

// The materials that the extraction registered go first, in item order, so that they reach
// the renderer between the node's begin and its triangles.
void DirectLinker::SendCategoryNode(const CategoryPart& part) {
    const Category& category = part.category;
    CallZorvi(&ZorviPluginApi::ZorviBeginNode, session, category.word, kIdentityTransform, category.word,
              true);
    for (const auto& extracted : part.extracted)
        if (extracted)
            for (const auto& [index, entry] : extracted->recorder.HeldMaterials())
                SendMaterialEntry(index, entry);
    ForEachCached(meshCaches[category.scope - 1], [this](const MeshUtil::MeshData& meshes) { SendMeshes(meshes); });
    CallZorvi(&ZorviPluginApi::ZorviEndNode, session);
}

// The elements of no category, after every category node: the copies among them were found
// before the loops, on the calling thread.
void DirectLinker::SyncOtherElements(const ElementList& others, ElementLoop& loop) {
    loop.copies.resize(others.size());
    loop.AddPrototypes(prototypeKeys);
    RunElementLoop(others, loop, [this, &loop](const ModelerAPI::Element& element, size_t item) {
        return SyncOtherElement(element, loop, item);
    });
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
        SendElementNode(element, loop, known);
        return true;
    }
    if (known) {
        std::lock_guard lock(sessionMutex);
        CallZorvi(&ZorviPluginApi::MaxDeleteNode, session, GuidText(id).c_str());
    }
    SendInstancedElement(element, instanced->second.key, loop, item);
    return true;
}

// A pass of the per-element path after category nodes: they go, and the categorised
// elements come as their own nodes (missing from the last pass's record, they are new).
void DirectLinker::DropCategoryNodes() {
    for (const Category& category : kCategories) {
        CallZorvi(&ZorviPluginApi::MaxDeleteNode, session, category.word);
        meshCaches[category.scope - 1].clear();
        categoryElements[category.scope - 1].clear();
        ForgetRecord(category.scope);
        maxGenIds[category.scope] = 0;
    }
    categoryNodesSent = false;
}
