// Copies of repeated elements: the first qualifying element of a group of one base element
// goes as an ordinary node; every further one as a duplicate of a prototype node that holds
// the group's geometry in element-local coordinates.
#include "link/direct_linker.h"

#include "link/element_loop.h"
#include "link/instance_matrix.h"

// The copies found in the last pass are kept and updated: an unchanged pass finds the same
// and changes nothing. When some are copies no more, the map is made again.
void DirectLinker::DetectInstances() {
    if (FindInstances() != instancedElements.size()) {
        instancedElements.clear();
        FindInstances();
    }
}

// Enters every copy of this pass; answers how many there are.
size_t DirectLinker::FindInstances() {
    size_t copies = 0;
    for (const auto& [key, group] : elementGroups) {
        if (group.size() == 1)
            continue;
        bool registered = false;
        for (const ModelerAPI::Element& element : group) {
            const Geometry::Matrix34 matrix = ElementMatrix(element);
            if (!HasOrthogonalRows(matrix))
                continue;
            if (!registered) {
                prototypeKeys.insert(key);
                registered = true;
                continue;
            }
            float transform[16];
            ToRendererMatrix(matrix, transform);
            if (!IsOrthogonalMatrix(transform))
                continue;
            auto [entry, added] = instancedElements.try_emplace(element.GetElemGuid(), key);
            if (!added && entry->second != key)
                entry->second = key;
            ++copies;
        }
    }
    return copies;
}

// The prototype is extracted and sent under the loop's lock: once per pass, whole, and
// ended before any duplicate of it. One whose meshes cannot be read sends nothing and
// counts as not sent, so the group's next copy tries again.
void DirectLinker::SendInstancedElement(const ModelerAPI::Element& element, const std::u16string& key,
                                        ElementLoop& loop) {
    {
        std::lock_guard lock(loop.mutex);
        if (!loop.createdPrototypes.contains(key)) {
            const auto meshes = ExtractElement(element, ModelerAPI::CoordinateSystem::ElemLocal);
            std::lock_guard send(sessionMutex);
            SendNode(key, meshes, false);
            loop.createdPrototypes.insert(key);
        }
    }
    float transform[16];
    ToRendererMatrix(ElementMatrix(element), transform);
    std::lock_guard send(sessionMutex);
    CallZorvi(&ZorviPluginApi::MaxDuplicateNode, session, key.c_str(),
              GuidText(element.GetElemGuid()).c_str(), transform);
}
