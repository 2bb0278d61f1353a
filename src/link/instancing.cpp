// Copies of repeated elements: the first qualifying element of a group of one base element
// goes as an ordinary node; every further one as a duplicate of a prototype node that holds
// the group's geometry in element-local coordinates.
#include "link/direct_linker.h"

#include "link/element_loop.h"
#include "link/instance_matrix.h"

// The copies found in the last pass are kept and updated: an unchanged pass finds the same
// and changes nothing. When some are copies no more, the map is made again.
void DirectLinker::DetectInstances() {
    prototypeKeys.clear();
    if (FindInstances() != instancedElements.size()) {
        instancedElements.clear();
        FindInstances();
    }
}

// Enters every copy of this pass; answers how many there are. The placement tests are made
// only for an element that was no copy in the last pass, or has changed since.
size_t DirectLinker::FindInstances() {
    size_t copies = 0;
    for (const auto& [key, group] : elementGroups) {
        if (group.size() == 1)
            continue;
        bool registered = false;
        for (const ModelerAPI::Element* item : group) {
            const ModelerAPI::Element& element = *item;
            const GS::Guid id = element.GetElemGuid();
            const UInt32 genId = element.GetGenId();
            auto found = instancedElements.find(id);
            const bool tested = found != instancedElements.end() && found->second.genId == genId;
            Geometry::Matrix34 matrix;
            if (!tested) {
                matrix = ElementMatrix(element);
                if (!HasOrthogonalRows(matrix))
                    continue;
            }
            if (!registered) {
                prototypeKeys.insert(key);
                registered = true;
                continue;
            }
            if (!tested) {
                float transform[16];
                ToRendererMatrix(matrix, transform);
                if (!IsOrthogonalMatrix(transform))
                    continue;
            }
            if (found == instancedElements.end())
                instancedElements.emplace(id, InstancedElement{key, genId});
            else if (found->second.key != key || found->second.genId != genId)
                found->second = {key, genId};
            ++copies;
        }
    }
    return copies;
}

// The prototype is extracted under its group's lock, once per pass, and waits with the
// thread's element nodes: it goes whole, and before any duplicate of it, since the duplicates
// go after the loop. Its copies meanwhile wait only for the extraction, never for the session.
// One whose meshes cannot be read is not kept and counts as not sent, so the group's next copy
// tries again.
void DirectLinker::SendInstancedElement(const ModelerAPI::Element& element, const std::u16string& key,
                                        ElementLoop& loop, size_t item) {
    bool full = false;
    if (ElementLoop::Prototype& prototype = loop.prototypes.at(key);
        !prototype.sent.load(std::memory_order_acquire)) {
        std::lock_guard lock(prototype.mutex);
        if (!prototype.sent.load(std::memory_order_relaxed)) {
            full = loop.Local().Queue(element, *this, ModelerAPI::CoordinateSystem::ElemLocal, key, false,
                                      false);
            prototype.sent.store(true, std::memory_order_release);
        }
    }
    if (full)
        SendWaitingNodes(loop, false);
    ElementLoop::Copy& copy = loop.copies[item];
    ToRendererMatrix(ElementMatrix(element), copy.transform);
    copy.SetName(GuidText(element.GetElemGuid()));
    copy.key = &key;
}

// On the calling thread, after the loop.
void DirectLinker::SendCopies(const ElementLoop& loop) {
    for (const ElementLoop::Copy& copy : loop.copies)
        if (copy.key)
            CallZorvi(&ZorviPluginApi::MaxDuplicateNode, session, copy.key->c_str(), copy.Name(),
                      copy.transform);
}
