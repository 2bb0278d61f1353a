// Copies of repeated elements: the first qualifying element of a group of one base element
// goes as an ordinary node; every further one as a duplicate of a prototype node that holds
// the group's geometry in element-local coordinates.
#include "link/direct_linker.h"

#include "link/element_loop.h"
#include "link/instance_matrix.h"

// The copies found in the last pass are kept and updated: an unchanged pass finds the same.
void DirectLinker::DetectInstances() {
    for (auto& [id, key] : instancedElements)
        key.clear();
    for (const auto& [key, group] : elementGroups) {
        if (group.size() == 1)
            continue;
        for (const ModelerAPI::Element& element : group) {
            const Geometry::Matrix34 matrix = ElementMatrix(element);
            if (!HasOrthogonalRows(matrix) || prototypeKeys.insert(key).second)
                continue;
            float transform[16];
            ToRendererMatrix(matrix, transform);
            if (IsOrthogonalMatrix(transform))
                instancedElements[element.GetElemGuid()] = key;
        }
    }
    std::erase_if(instancedElements, [](const auto& entry) { return entry.second.empty(); });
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
