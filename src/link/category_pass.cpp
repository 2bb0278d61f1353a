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
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

#include <tbb/scalable_allocator.h>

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

// The category elements in the order classified, published after every few elements
// classified for the pool threads, which claim them one by one; when the classification is
// done they leave the rest to the category loop.
struct DirectLinker::ClassifiedQueue {
    static constexpr size_t kPublishedEvery = 32;

    explicit ClassifiedQueue(size_t capacity) : items(new const ModelerAPI::Element*[capacity]) {}
    void Push(const ModelerAPI::Element& element) { items[count++] = &element; }
    void Publish() { published.store(count, std::memory_order_release); }

    std::unique_ptr<const ModelerAPI::Element*[]> items;
    size_t count = 0; // the calling thread's
    std::atomic<size_t> published{0};
    std::atomic<size_t> claimed{0};
    std::atomic<bool> done{false};
};

// Reads the model's elements and answers those of no category, with their groups made; the
// copies among them are found in the loop (FindCopies). A pass that has no category node to
// keep has every category element to extract: the pool starts on them as soon as the calling
// thread has classified the first few, and goes on while it classifies the rest. Only the
// calling thread reads and classifies, since both ask the host; the pool wakes while it reads.
DirectLinker::ElementList DirectLinker::ReadAndClassifyElements(Int32 n) {
    if (categoryNodesSent) {
        ReadElements(n);
        return Classify(readElements, nullptr);
    }
    ClassifiedQueue queue(static_cast<size_t>(n));
    ElementList others;
    std::exception_ptr error;
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<char> slots(4 * PoolThreads());
    ParallelForEach(slots.begin(), slots.end(), [&](char&) {
        if (std::this_thread::get_id() != caller)
            return ExtractAhead(queue);
        if (queue.done.load(std::memory_order_relaxed))
            return;
        try {
            ReadElements(n);
            extractedAhead.clear();
            extractedAhead.resize(readElements.size());
            others = Classify(readElements, &queue);
        } catch (...) {
            error = std::current_exception();
        }
        queue.done.store(true, std::memory_order_release);
    });
    if (error) {
        std::vector<ExtractedPtr>().swap(extractedAhead);
        std::rethrow_exception(error);
    }
    return others;
}

DirectLinker::ElementList DirectLinker::Classify(const std::vector<ModelerAPI::Element>& elements,
                                                 ClassifiedQueue* queue) {
    for (auto& items : categoryElements)
        items.clear();
    for (auto& [key, group] : elementGroups)
        group.clear();
    ++classifications;
    ElementList others;
    std::unordered_set<ElementList*> unsorted;
    std::array<GS::Guid, kCategories.size()> lastInCategory{};
    for (const ModelerAPI::Element& element : elements) {
        if (queue && (&element - elements.data()) % ClassifiedQueue::kPublishedEvery == 0)
            queue->Publish();
        const GS::Guid id = element.GetElemGuid();
        const Int32 type = ReadTypeCode(id);
        if (auto scope = CategoryOf(type)) {
            AppendInGuidOrder(categoryElements[*scope - 1], lastInCategory[*scope - 1], element, id,
                              unsorted);
            if (queue)
                queue->Push(element);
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
    if (queue)
        queue->Publish();
    for (auto* items : unsorted)
        SortByGuid(*items);
    std::erase_if(elementGroups, [](const auto& entry) { return entry.second.empty(); });
    return others;
}

// On a pool thread: claims the published elements one at a time until the classification is
// done.
void DirectLinker::ExtractAhead(ClassifiedQueue& queue) {
    MeshUtil::ElementMeshBuilder builder;
    for (;;) {
        const size_t claim = queue.claimed.fetch_add(1, std::memory_order_relaxed);
        while (claim >= queue.published.load(std::memory_order_acquire)) {
            if (queue.done.load(std::memory_order_acquire))
                return;
            std::this_thread::yield();
        }
        if (queue.done.load(std::memory_order_relaxed))
            return;
        const ModelerAPI::Element& element = *queue.items[claim];
        extractedAhead[static_cast<size_t>(&element - readElements.data())] =
            ExtractOneAhead(element, builder);
    }
}

// Every valid element: a pass without category nodes has empty category records, so the loop
// extracts each one it records. Nothing is kept when reading the element or making its record
// fails: the loop then meets the failure itself.
DirectLinker::ExtractedPtr DirectLinker::ExtractOneAhead(const ModelerAPI::Element& element,
                                                         MeshUtil::ElementMeshBuilder& builder) {
    ExtractedPtr extracted;
    try {
        if (!element.IsInvalid())
            Extract(element, element.GetElemGuid(), builder, extracted);
    } catch (...) {
        if (extracted)
            extracted->error = std::current_exception();
    }
    return extracted;
}

DirectLinker::ExtractedPtr DirectLinker::TakeExtractedAhead(const ModelerAPI::Element& element) {
    if (extractedAhead.empty())
        return nullptr;
    return std::move(extractedAhead[static_cast<size_t>(&element - readElements.data())]);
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

// One category's share of the category loop. Its items are done when `unfinished` reaches
// zero; the release that counts items done makes their slots visible to the thread that counts
// the last, which stores the part (StoreCategory). Its release of `stored` makes the cache and the
// record visible to the thread that sends.
struct DirectLinker::CategoryPart {
    CategoryPart(DirectLinker& linker, const Category& category)
        : category(category), items(linker.categoryElements[category.scope - 1]),
          loop(linker.guidSets[category.scope], linker.maxGenIds[category.scope], items.size()),
          extracted(items.size()), unfinished(items.size()) {}

    const Category& category;
    const ElementList& items;
    ElementLoop loop;
    std::vector<ExtractedPtr> extracted;
    std::atomic<size_t> unfinished;
    std::atomic<bool> stored{false};
    // The materials its extraction registered, in item order, kept by the storing for the
    // sending.
    std::vector<std::pair<int64_t, std::shared_ptr<MeshUtil::MaterialData>>> heldMaterials;
    // The failure of the storing, met by the sending.
    std::exception_ptr storeError;
};

// The items of all categories, claimed in the order the nodes are sent, so that the
// categories finish in that order, and after them the elements of no category. Only the
// calling thread sends category nodes.
struct DirectLinker::CategoryLoop {
    CategoryLoop(DirectLinker& linker, const ElementList& others, ElementLoop& othersLoop)
        : others(others), othersLoop(othersLoop), extractsAll(!linker.categoryNodesSent) {
        for (const Category& category : kCategories) {
            parts.push_back(std::make_unique<CategoryPart>(linker, category));
            categoryItems += parts.back()->items.size();
        }
        total = categoryItems + others.size();
    }

    // Items are claimed 16 at a time, since threads would fight over `next` when items cost next
    // to nothing, as in an unchanged pass. When every item is extracted, items cost enough that
    // the claims shrink as the end nears, so that the threads finish together, and the calling
    // thread takes one at a time, so that it sends each node soon after it is stored.
    size_t ClaimSize(bool sends) const {
        if (!extractsAll)
            return 16;
        if (sends)
            return 1;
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

    std::vector<std::unique_ptr<CategoryPart>> parts;
    const ElementList& others;
    ElementLoop& othersLoop;
    size_t categoryItems = 0;
    size_t total = 0;
    // A pass without category nodes to keep extracts every category item.
    const bool extractsAll;
    std::atomic<size_t> next{0};
    // The copies among the others are found once, which only the others' items wait for; and
    // the error that stopped the finding.
    std::once_flag copiesFound;
    std::exception_ptr copiesError;
    // Taken by the pool thread that finds the copies at its first turn; the others go on to the
    // items.
    std::atomic<bool> copiesTaken{false};
    const std::thread::id caller = std::this_thread::get_id();
    // The calling thread's: the parts sent, and the error that stopped the sending.
    size_t sent = 0;
    std::exception_ptr sendError;
};

// The error that stopped the sending, or else the one that stopped the finding of copies, or
// else the first error of the categories' elements in the order the nodes are sent. The
// calling thread sends between the items it extracts itself, so the serial sending overlaps
// the extraction of the categories after and the sync of the elements of no category; the
// categories it did not get to go after the join. The others' nodes go to the session under
// its lock, and so does each category node, whole.
std::exception_ptr DirectLinker::SendCategoryNodes(const ElementList& others, ElementLoop& othersLoop) {
    CategoryLoop pass(*this, others, othersLoop);
    // More slots than threads, so that every thread the pool gives the loop finds one.
    std::vector<char> slots(4 * PoolThreads());
    for (const auto& part : pass.parts)
        if (part->items.empty())
            StoreCategory(*part);
    ParallelForEach(slots.begin(), slots.end(), [this, &pass](char&) { RunCategorySlot(pass); });
    FindCopies(pass);
    SendFinishedCategories(pass);
    std::vector<ExtractedPtr>().swap(extractedAhead);
    categoryNodesSent = true;
    if (pass.sendError)
        return pass.sendError;
    if (pass.copiesError)
        return pass.copiesError;
    for (const auto& part : pass.parts)
        if (part->loop.firstError)
            return part->loop.firstError;
    return nullptr;
}

// Claims items until none is left, a few at a time (CategoryLoop::ClaimSize). A part learns of
// its done items once per claim. The thread's one builder of the pass serves the category
// items and the others alike; a thread that has run out of items frees its buffers itself,
// while the others still work, rather than leave them all to the calling thread at the end.
void DirectLinker::RunCategorySlot(CategoryLoop& pass) {
    ElementLoop::Worker& worker = pass.othersLoop.Local();
    MeshUtil::ElementMeshBuilder& builder = worker.builder;
    const bool sends = std::this_thread::get_id() == pass.caller;
    if (!sends && !pass.copiesTaken.exchange(true, std::memory_order_relaxed))
        FindCopies(pass);
    for (bool worked = false;; worked = true) {
        const size_t claimed = pass.ClaimSize(sends);
        const size_t first = pass.next.fetch_add(claimed, std::memory_order_relaxed);
        if (first >= pass.total) {
            if (worked)
                worker.Release();
            return;
        }
        CategoryPart* done = nullptr;
        size_t count = 0;
        for (size_t claim = first; claim < std::min(first + claimed, pass.total); ++claim) {
            if (claim >= pass.categoryItems) {
                SyncOtherGuarded(pass, claim - pass.categoryItems);
                continue;
            }
            auto [part, index] = pass.Locate(claim);
            if (part != done && done)
                FinishItems(*done, std::exchange(count, 0));
            done = part;
            CollectGuarded(*part, index, builder);
            ++count;
        }
        if (done)
            FinishItems(*done, count);
        if (sends)
            SendFinishedCategories(pass);
    }
}

// Once per pass, by the first thread that gets to it: a pool thread at its first turn in the
// loop, so that the calling thread is free to send each category node as soon as it is stored,
// or else the first thread to reach an element of no category. The copies' slots are made here
// too: only the items of no category write them, and those wait for the copies, while making
// thousands of slots on the calling thread would hold up the start of the loop.
void DirectLinker::FindCopies(CategoryLoop& pass) {
    std::call_once(pass.copiesFound, [this, &pass] {
        try {
            pass.othersLoop.copies.resize(pass.others.size());
            prototypeKeys.clear();
            DetectInstances();
            pass.othersLoop.AddPrototypes(prototypeKeys);
        } catch (...) {
            pass.copiesError = std::current_exception();
        }
    });
}

// An element is left unsynced when the copies could not be found.
void DirectLinker::SyncOtherGuarded(CategoryLoop& pass, size_t index) {
    FindCopies(pass);
    if (pass.copiesError)
        return;
    const ModelerAPI::Element& element = *pass.others[index];
    RunLoopItem(pass.othersLoop, index, element,
                [&] { return SyncOtherElement(element, pass.othersLoop, index); });
}

// An element's error is kept as its category's.
void DirectLinker::CollectGuarded(CategoryPart& part, size_t index, MeshUtil::ElementMeshBuilder& builder) {
    const ModelerAPI::Element& element = *part.items[index];
    RunLoopItem(part.loop, index, element, [&] {
        return CollectCategoryElement(element, part.loop, index, builder, part.extracted[index]);
    });
}

// Counts `count` items of the part done; the thread that counts its last stores it, so that the
// calling thread only sends.
void DirectLinker::FinishItems(CategoryPart& part, size_t count) {
    if (part.unfinished.fetch_sub(count, std::memory_order_acq_rel) == count)
        StoreCategory(part);
}

// The part's new and changed meshes go into its cache, and its record is made; the entries of
// the elements that left it go. What the extraction made is freed here, off the calling thread,
// but for the materials that the node is to carry.
void DirectLinker::StoreCategory(CategoryPart& part) {
    try {
        MeshCache& cache = meshCaches[part.category.scope - 1];
        StoreExtracted(part.items, part.loop, part.extracted, cache);
        for (const auto& extracted : part.extracted)
            if (extracted)
                for (const auto& held : extracted->recorder.HeldMaterials())
                    part.heldMaterials.push_back(held);
        std::vector<ExtractedPtr>().swap(part.extracted);
        for (const GS::Guid& id : UpdateRecord(part.loop, part.category.scope))
            cache.erase(GuidText(id));
    } catch (...) {
        part.storeError = std::current_exception();
    }
    part.stored.store(true, std::memory_order_release);
}

// On the calling thread: every category that is stored, in order.
void DirectLinker::SendFinishedCategories(CategoryLoop& pass) {
    try {
        while (!pass.sendError && pass.sent < pass.parts.size() &&
               pass.parts[pass.sent]->stored.load(std::memory_order_acquire))
            SendCategoryNode(*pass.parts[pass.sent++]);
    } catch (...) {
        pass.sendError = std::current_exception();
    }
}

// The materials that the extraction registered go first, in item order, so that they reach
// the renderer between the node's begin and its triangles.
void DirectLinker::SendCategoryNode(CategoryPart& part) {
    if (part.storeError)
        std::rethrow_exception(part.storeError);
    const Category& category = part.category;
    const MeshCache& cache = meshCaches[category.scope - 1];
    std::lock_guard lock(sessionMutex);
    CallZorvi(&ZorviPluginApi::ZorviBeginNode, session, category.word, kIdentityTransform, category.word,
              true);
    for (const auto& [index, entry] : part.heldMaterials)
        SendMaterialEntry(index, entry);
    ForEachCached(cache, [this](const MeshUtil::MeshData& meshes) { SendMeshes(meshes); });
    CallZorvi(&ZorviPluginApi::ZorviEndNode, session);
}

// Only new and changed elements are extracted; the others' triangles come from the cache. The
// recorder is made before the extraction, so that the materials of an element that fails
// half-way are still registered. One extracted during the classification is taken as it came
// out, failure included.
bool DirectLinker::CollectCategoryElement(const ModelerAPI::Element& element, ElementLoop& loop, size_t item,
                                          MeshUtil::ElementMeshBuilder& builder, ExtractedPtr& extracted) {
    if (element.IsInvalid())
        return false;
    const GS::Guid id = element.GetElemGuid();
    if (!loop.Knows(item, id) || element.GetGenId() > loop.oldMark) {
        extracted = TakeExtractedAhead(element);
        if (!extracted)
            Extract(element, id, builder, extracted);
        else if (extracted->error)
            std::rethrow_exception(extracted->error);
    }
    return true;
}

// `extracted` holds the element's record before the extraction fills it.
void DirectLinker::Extract(const ModelerAPI::Element& element, const GS::Guid& id,
                           MeshUtil::ElementMeshBuilder& builder, ExtractedPtr& extracted) {
    extracted = NewExtracted(id);
    extracted->recorder.meshes = builder.Build(element, extracted->recorder);
}

DirectLinker::ExtractedPtr DirectLinker::NewExtracted(const GS::Guid& id) {
    void* memory = scalable_malloc(sizeof(ExtractedElement));
    if (!memory)
        throw std::bad_alloc();
    try {
        return ExtractedPtr(new (memory) ExtractedElement(id, *this));
    } catch (...) {
        scalable_free(memory);
        throw;
    }
}

void DirectLinker::FreeExtracted::operator()(ExtractedElement* extracted) const {
    extracted->~ExtractedElement();
    scalable_free(extracted);
}

// A new element's meshes make or replace its entry; a changed one's replace an entry it has.
void DirectLinker::StoreExtracted(const ElementList& items, const ElementLoop& loop,
                                  std::vector<ExtractedPtr>& extracted, MeshCache& cache) {
    // Room for every item at once: a first pass would otherwise grow the table many times.
    cache.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (!loop.synced[i] || !extracted[i])
            continue;
        MeshUtil::MeshData& meshes = extracted[i]->recorder.meshes;
        if (loop.seen[i].place == ElementLoop::kNew)
            cache.insert_or_assign(std::move(extracted[i]->name), std::move(meshes));
        else if (auto entry = cache.find(extracted[i]->name); entry != cache.end())
            entry->second = std::move(meshes);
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
