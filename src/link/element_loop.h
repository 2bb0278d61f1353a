#pragma once
// What the element pass's parallel loops share: the last pass's record of their scope, one
// slot per item saying whether it was recorded and how it stood against that record, and
// the first failure of a body.
#include "link/direct_linker.h"
#include "link/extracted_element.h"
#include "link/guid_words.h"
#include "mesh/mesh_extraction.h"
#include "util/parallel_for_each.h"
#include "util/string_conv.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <tbb/enumerable_thread_specific.h>

// Each body writes only its own item's slots; the mutex guards the first error. The new GUID
// set and mark are made from the slots after the join, so that unchanged elements cost the
// threads no lock and the calling thread no second look at the old set.
struct DirectLinker::ElementLoop {
    ElementLoop(const std::vector<GuidWords>& oldOrder, UInt32 oldMark, size_t items)
        : oldMark(oldMark), oldOrder(oldOrder), synced(items), seen(items) {}

    // An item against the old record: its place in `oldOrder`, or one of these.
    static constexpr int32_t kUnread = -2;
    static constexpr int32_t kNew = -1;
    // The GUID is kept with it, so that the record is made after the loop without reading
    // the elements again.
    struct Seen {
        int32_t place = kUnread;
        UInt32 genId = 0;
        GuidWords guid{};
    };

    // True when the last pass recorded `id`, the GUID of item `item`.
    bool Knows(size_t item, const GS::Guid& id) {
        See(item, id);
        return seen[item].place != kNew;
    }

    // A recorded item's standing, for the record made after the loop.
    void Note(size_t item, const ModelerAPI::Element& element) {
        if (seen[item].place == kUnread)
            See(item, element.GetElemGuid());
        seen[item].genId = element.GetGenId();
    }

    // Items that come in GUID order, as a category's do, mostly stand at their own index in
    // the old record: that place is tried before the search.
    void See(size_t item, const GS::Guid& id) {
        Seen& standing = seen[item];
        standing.guid = WordsOf(id);
        if (item < oldOrder.size() && oldOrder[item] == standing.guid) {
            standing.place = static_cast<int32_t>(item);
            return;
        }
        auto it = std::lower_bound(oldOrder.begin(), oldOrder.end(), standing.guid);
        standing.place =
            it != oldOrder.end() && *it == standing.guid ? static_cast<int32_t>(it - oldOrder.begin()) : kNew;
    }

    const UInt32 oldMark;
    // The old record in its order.
    const std::vector<GuidWords>& oldOrder;
    std::vector<char> synced;
    std::vector<Seen> seen;
    std::mutex mutex;
    std::exception_ptr firstError;

    // A group with copies: its prototype node is sent once per loop, whole, before any copy.
    // Each group has its own lock, so that a prototype being extracted holds up only its
    // own copies; once it is sent, its copies only read that it is.
    struct Prototype {
        std::mutex mutex;
        std::atomic<bool> sent{false};
    };
    // Entered before any copy's item, so that the items only look keys up.
    void AddPrototypes(const std::unordered_set<std::u16string>& keys) {
        for (const std::u16string& key : keys)
            prototypes.try_emplace(key);
    }
    std::unordered_map<std::u16string, Prototype> prototypes;

    // A copy's duplicate of its prototype, made by the item's body and sent after the loop in
    // item order: a session lock taken for each of thousands of copies would keep the threads
    // waiting on each other far longer than the calls take. Its name is held in place when it
    // fits, as a GUID's text does: names of their own on the heap would cost the calling
    // thread thousands of frees as the loop ends.
    struct Copy {
        const std::u16string* key = nullptr; // none: the item is no copy to send
        float transform[16];

        void SetName(const std::u16string& text) {
            if (text.size() < shortName.size()) {
                std::copy(text.begin(), text.end(), shortName.begin());
                shortName[text.size()] = u'\0';
                longName.clear();
            } else {
                longName = text;
            }
        }
        const char16_t* Name() const { return longName.empty() ? shortName.data() : longName.c_str(); }

    private:
        std::array<char16_t, 40> shortName{};
        std::u16string longName;
    };
    std::vector<Copy> copies;

    // What each thread of the loop keeps for the loop's pass: its extraction buffers and key
    // memo, and the element nodes it has extracted and not yet sent. A thread sends its nodes
    // a few at a time under one session lock: a lock taken for each element would keep the
    // threads waiting on each other longer than the sending takes.
    struct Worker {
        struct Node {
            std::u16string name;
            bool replaces = false; // the renderer holds the node already: it is deleted first
            bool isElement = true; // else a group's prototype, in its element's own axes
            MeshUtil::MeshData meshes;
        };
        static constexpr size_t kMostNodes = 8;
        static constexpr size_t kMostPolygons = 4096;

        // A slot for the next node, whose room is kept from the nodes sent before.
        Node& NextNode() {
            if (waiting == nodes.size())
                nodes.emplace_back();
            return nodes[waiting];
        }
        // Counts the node of the last NextNode in; true when the waiting nodes are to be sent.
        bool Keep() {
            polygons += nodes[waiting++].meshes.size();
            return waiting == kMostNodes || polygons >= kMostPolygons;
        }
        // Extracts the element into the next node and keeps it (Keep's answer). A node whose
        // extraction fails is not kept, and its slot serves the next.
        bool Queue(const ModelerAPI::Element& element, MeshUtil::MeshHandler& handler,
                   ModelerAPI::CoordinateSystem system, std::u16string name, bool replaces, bool isElement) {
            Node& node = NextNode();
            builder.BuildToSend(element, handler, system, node.meshes);
            node.name = std::move(name);
            node.replaces = replaces;
            node.isElement = isElement;
            return Keep();
        }

        MeshUtil::ElementMeshBuilder builder;
        std::vector<Node> nodes;
        size_t waiting = 0;
        size_t polygons = 0;
    };
    Worker& Local() { return workers.local(); }
    tbb::enumerable_thread_specific<Worker> workers;
};

// Runs body() -> recorded for item `index` and notes how the item stood. An exception
// leaving a parallel loop body would end the host: the first is kept for the caller.
template <class Body>
void RunLoopItem(DirectLinker::ElementLoop& loop, size_t index, const ModelerAPI::Element& element,
                 Body body) {
    try {
        loop.synced[index] = body();
        if (loop.synced[index])
            loop.Note(index, element);
    } catch (...) {
        loop.synced[index] = false;
        std::lock_guard lock(loop.mutex);
        if (!loop.firstError)
            loop.firstError = std::current_exception();
    }
}

// The element an item of a loop stands for: loops run over the pass's elements or over lists
// of them.
inline const ModelerAPI::Element& ElementOf(const ModelerAPI::Element& element) {
    return element;
}
inline const ModelerAPI::Element& ElementOf(const ModelerAPI::Element* element) {
    return *element;
}

// Runs body(element, index) -> recorded for every item on the thread pool.
template <class Items, class Body> void RunElementLoop(const Items& items, DirectLinker::ElementLoop& loop, Body body) {
    ParallelForEach(items.begin(), items.end(), [&](const auto& item) {
        const auto index = static_cast<size_t>(&item - items.data());
        const ModelerAPI::Element& element = ElementOf(item);
        RunLoopItem(loop, index, element, [&] { return body(element, index); });
    });
}

// One category's share of the category loop: its items against its record, and what their
// extraction made, by item.
struct DirectLinker::CategoryPart {
    CategoryPart(DirectLinker& linker, const Category& category)
        : category(category), items(linker.categoryElements[category.scope - 1]),
          loop(linker.guidSets[category.scope], linker.maxGenIds[category.scope], items.size()),
          extracted(items.size()) {}

    const Category& category;
    const ElementList& items;
    ElementLoop loop;
    std::vector<ExtractedPtr> extracted;
};
