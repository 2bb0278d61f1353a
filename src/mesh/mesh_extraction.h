#pragma once
// The host's mesh bodies as triangle lists in the renderer's axes, one list per polygon,
// each tagged with a material key. The host's errors (and conversion errors) leave these
// functions: callers running them inside a parallel loop must catch per element, since an
// exception escaping a parallel algorithm ends the process.
#include "ModelerAPI.hpp"
#include "mesh/mesh_handler.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace MeshUtil {

// World coordinates; textured polygons are converted only for known materials.
void WriteMeshBody(const ModelerAPI::MeshBody& body, MeshHandler& handler);
// As WriteMeshBody, with positions and normals in element-local coordinates.
void WriteLocalMeshBody(const ModelerAPI::MeshBody& body, MeshHandler& handler);
// Every body of the element; textured polygons are always converted.
MeshData BuildElementMeshes(ModelerAPI::Element element, MeshHandler& handler);
// BuildElementMeshes for a run of elements of one model on one thread, keeping its buffers
// and the keys of untextured polygons from element to element. The model's materials must
// not change during the run. It keeps a share of the last model it read until it goes.
class ElementMeshBuilder {
public:
    ElementMeshBuilder() noexcept;
    ~ElementMeshBuilder();
    ElementMeshBuilder(const ElementMeshBuilder&) = delete;
    ElementMeshBuilder& operator=(const ElementMeshBuilder&) = delete;

    MeshData Build(const ModelerAPI::Element& element, MeshHandler& handler);
    // Every body of the element as WriteMeshBody (World) or WriteLocalMeshBody (ElemLocal)
    // hands it, for a node sent soon: `meshes` is cleared and refilled, without allocating
    // once it has grown.
    void BuildToSend(const ModelerAPI::Element& element, MeshHandler& handler,
                     ModelerAPI::CoordinateSystem system, MeshData& meshes);
    // Frees what the buffers have grown to, and the share of the model they keep; the builder
    // stays usable.
    void Release() noexcept;

private:
    struct Buffers;
    Buffers& Use();
    std::unique_ptr<Buffers> buffers_;
};
// Positions in hundredths of the host unit; each material is converted and registered on
// its first sight in the call.
void WriteMeshBodyWithMaterials(const ModelerAPI::MeshBody& body, MeshHandler& handler,
                                std::set<ModelerAPI::Material> materials,
                                const std::u16string& textureFolder);

// Appends the triangles (c0, c(k-1), ck), k = 2 ... m-1, of one convex part's corners.
void FanTriangulate(const std::vector<int32_t>& corners, std::vector<int32_t>& triangleCorners);

} // namespace MeshUtil
