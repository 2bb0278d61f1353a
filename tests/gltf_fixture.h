#pragma once
// glTF files for tests: a small builder of models made in code, and an independent reading
// of a file's world geometry (root node boxes and triangle counts, in glTF's own axes).
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <stdlib.h>

namespace gltf_fixture {

// A fresh folder under the system's temporary one, removed with its contents at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gltf_XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// Column-major, as glTF stores it.
using Matrix = std::vector<double>;

inline Matrix Translation(double x, double y, double z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// A turn by a quarter about glTF's vertical axis (Y), then a move.
inline Matrix QuarterTurnAboutY(double x, double y, double z) {
    return {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, x, y, z, 1};
}

class Builder {
public:
    Builder() {
        model.asset.version = "2.0";
        model.buffers.emplace_back();
        model.scenes.emplace_back();
        model.defaultScene = 0;
    }

    // A mesh of triangles, optionally with normals and texture coordinates per position.
    int AddMesh(const std::vector<float>& positions, const std::vector<uint32_t>& indices, int material = -1,
                const std::vector<float>& normals = {}, const std::vector<float>& uvs = {}) {
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.material = material;
        primitive.attributes["POSITION"] =
            AddAccessor(positions.data(), positions.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                        TINYGLTF_TYPE_VEC3, positions.size() / 3);
        if (!normals.empty())
            primitive.attributes["NORMAL"] =
                AddAccessor(normals.data(), normals.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                            TINYGLTF_TYPE_VEC3, normals.size() / 3);
        if (!uvs.empty())
            primitive.attributes["TEXCOORD_0"] =
                AddAccessor(uvs.data(), uvs.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2,
                            uvs.size() / 2);
        primitive.indices =
            AddAccessor(indices.data(), indices.size() * 4, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                        TINYGLTF_TYPE_SCALAR, indices.size());
        tinygltf::Mesh mesh;
        mesh.primitives.push_back(primitive);
        model.meshes.push_back(mesh);
        return static_cast<int>(model.meshes.size()) - 1;
    }

    // One triangle with its corners at (0,0,0), (1,0,0) and (0,1,0).
    int AddTriangle(int material = -1) { return AddMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, material); }

    // A node; a root node when `parent` is -1. An empty guid gives no extras.
    int AddNode(const std::string& name, int mesh, const Matrix& matrix, const std::string& guid = "",
                int elementType = 1, int parent = -1) {
        tinygltf::Node node;
        node.name = name;
        node.mesh = mesh;
        node.matrix = matrix;
        if (!guid.empty())
            node.extras =
                tinygltf::Value(tinygltf::Value::Object{{"guid", tinygltf::Value(guid)},
                                                        {"elementType", tinygltf::Value(elementType)},
                                                        {"layer", tinygltf::Value(std::string("Walls"))}});
        int index = static_cast<int>(model.nodes.size());
        model.nodes.push_back(node);
        if (parent < 0)
            model.scenes[0].nodes.push_back(index);
        else
            model.nodes[static_cast<size_t>(parent)].children.push_back(index);
        return index;
    }

    // A perspective camera node (yfov in radians), or an orthographic one `xmag` half-wide.
    int AddCamera(const std::string& name, double yfov, const Matrix& matrix, int parent = -1,
                  double xmag = 0) {
        tinygltf::Camera camera;
        camera.type = xmag > 0 ? "orthographic" : "perspective";
        camera.perspective.yfov = yfov;
        camera.perspective.znear = 0.1;
        camera.orthographic.xmag = camera.orthographic.ymag = xmag;
        camera.orthographic.znear = 0.1;
        camera.orthographic.zfar = 100;
        model.cameras.push_back(camera);
        int node = AddNode(name, -1, matrix, "", 1, parent);
        model.nodes[static_cast<size_t>(node)].camera = static_cast<int>(model.cameras.size()) - 1;
        return node;
    }

    // A KHR_lights_punctual light ("point", "spot" or "directional").
    int AddLight(const std::string& type) {
        tinygltf::Light light;
        light.type = type;
        light.color = {1, 1, 1};
        model.lights.push_back(light);
        return static_cast<int>(model.lights.size()) - 1;
    }

    // A node holding one of the lights; `extras` given whole (guid, lightParameters, ...).
    int AddLightNode(const std::string& name, int light, const Matrix& matrix, int parent = -1,
                     tinygltf::Value extras = {}) {
        int node = AddNode(name, -1, matrix, "", 1, parent);
        auto& n = model.nodes[static_cast<size_t>(node)];
        n.extensions["KHR_lights_punctual"] =
            tinygltf::Value(tinygltf::Value::Object{{"light", tinygltf::Value(light)}});
        n.extras = std::move(extras);
        return node;
    }

    void Write(const std::filesystem::path& file, bool binary = true) {
        tinygltf::TinyGLTF writer;
        // A file without geometry has no buffer: an empty one is not readable.
        tinygltf::Model written = model;
        if (written.buffers.size() == 1 && written.buffers[0].data.empty())
            written.buffers.clear();
        if (!writer.WriteGltfSceneToFile(&written, file.string(), true, true, false, binary))
            throw std::runtime_error("the fixture could not be written: " + file.string());
    }

    // An image kept in the buffer, as a binary file holds it.
    int AddImage(const std::string& name, const std::string& pngBytes) {
        tinygltf::Image image;
        image.name = name;
        image.mimeType = "image/png";
        image.bufferView = AddBufferView(pngBytes.data(), pngBytes.size());
        model.images.push_back(image);
        return static_cast<int>(model.images.size()) - 1;
    }

    int AddBufferView(const void* bytes, size_t length) {
        auto& data = model.buffers[0].data;
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = data.size();
        view.byteLength = length;
        data.resize(data.size() + (length + 3) / 4 * 4);
        std::memcpy(data.data() + view.byteOffset, bytes, length);
        model.bufferViews.push_back(view);
        return static_cast<int>(model.bufferViews.size()) - 1;
    }

    int AddAccessor(const void* bytes, size_t length, int componentType, int type, size_t count) {
        tinygltf::Accessor accessor;
        accessor.bufferView = AddBufferView(bytes, length);
        accessor.componentType = componentType;
        accessor.type = type;
        accessor.count = count;
        model.accessors.push_back(accessor);
        return static_cast<int>(model.accessors.size()) - 1;
    }

    tinygltf::Model model;
};

struct Box {
    std::array<double, 3> min{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::max()};
    std::array<double, 3> max{std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                              std::numeric_limits<double>::lowest()};
    void Add(const std::array<double, 3>& p) {
        for (int i = 0; i < 3; ++i) {
            min[i] = std::min(min[i], p[i]);
            max[i] = std::max(max[i], p[i]);
        }
    }
    void Add(const Box& other) {
        if (other.min[0] <= other.max[0]) {
            Add(other.min);
            Add(other.max);
        }
    }
};

// What a file draws, read independently of the simulated host: the world box of each root
// node (keyed by extras.guid when it has one, else by its name), the whole box and the
// triangle count. Nodes are placed by `matrix` only, as the test models and the written
// scenes are.
struct World {
    std::map<std::string, Box> nodes;
    Box box;
    size_t triangles = 0;
    std::vector<std::string> order; // the root nodes' keys in scene order
};

namespace detail {

inline std::array<double, 16> Multiply(const std::array<double, 16>& a, const std::vector<double>& b) {
    if (b.size() != 16)
        return a;
    std::array<double, 16> m{}; // column-major
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                m[static_cast<size_t>(c * 4 + r)] +=
                    a[static_cast<size_t>(k * 4 + r)] * b[static_cast<size_t>(c * 4 + k)];
    return m;
}

inline const unsigned char* At(const tinygltf::Model& m, const tinygltf::Accessor& a, size_t i,
                               size_t itemSize) {
    const auto& view = m.bufferViews[static_cast<size_t>(a.bufferView)];
    size_t stride = view.byteStride ? view.byteStride : itemSize;
    return &m.buffers[static_cast<size_t>(view.buffer)].data[view.byteOffset + a.byteOffset + i * stride];
}

inline void AddNode(const tinygltf::Model& m, int index, const std::array<double, 16>& parent, Box& box,
                    size_t& triangles) {
    const auto& node = m.nodes[static_cast<size_t>(index)];
    auto world = Multiply(parent, node.matrix);
    if (node.mesh >= 0)
        for (const auto& p : m.meshes[static_cast<size_t>(node.mesh)].primitives) {
            const auto& positions = m.accessors[static_cast<size_t>(p.attributes.at("POSITION"))];
            for (size_t i = 0; i < positions.count; ++i) {
                float v[3];
                std::memcpy(v, At(m, positions, i, 12), 12);
                std::array<double, 3> w{};
                for (int r = 0; r < 3; ++r)
                    w[static_cast<size_t>(r)] =
                        world[static_cast<size_t>(r)] * v[0] + world[static_cast<size_t>(4 + r)] * v[1] +
                        world[static_cast<size_t>(8 + r)] * v[2] + world[static_cast<size_t>(12 + r)];
                box.Add(w);
            }
            triangles +=
                (p.indices >= 0 ? m.accessors[static_cast<size_t>(p.indices)].count : positions.count) / 3;
        }
    for (int child : node.children)
        AddNode(m, child, world, box, triangles);
}

} // namespace detail

inline World ReadWorld(const std::filesystem::path& file) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model m;
    std::string error, warning;
    if (!loader.LoadBinaryFromFile(&m, &error, &warning, file.string()))
        throw std::runtime_error("unreadable " + file.string() + ": " + error);
    World world;
    for (int root : m.scenes[0].nodes) {
        const auto& node = m.nodes[static_cast<size_t>(root)];
        std::string key = node.extras.Has("guid") ? node.extras.Get("guid").Get<std::string>() : node.name;
        Box box;
        detail::AddNode(m, root, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, box, world.triangles);
        world.nodes[key] = box;
        world.box.Add(box);
        world.order.push_back(key);
    }
    return world;
}

} // namespace gltf_fixture
