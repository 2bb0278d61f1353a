/*
 * Turns the triangles and copies a session received into a glTF 2.0 binary and computes the
 * world-space corners a node or a copy draws. Points arrive in the renderer's axes and units, and
 * ToGltf maps each one into glTF's Y-up axes, scaled to metres. WriteSceneGlb feeds the nodes and
 * then the copies into a SceneBuilder. The builder creates one mesh per source node, shared
 * through a pointer map. It groups the triangles into one primitive per material and writes them
 * into a single buffer, with one buffer view and one accessor per attribute. Materials are read
 * lazily from their XML descriptions the first time a primitive uses them.
 */
#include "received_scene.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>

namespace standin {
namespace {

// A list whose arrays are short (a caller that sent fewer floats) keeps whole triangles only.
size_t WholeTriangles(const TriangleList& list) {
    // A negative count counts as zero. For example, a count of 5 with 40 position floats gives
    // min(5, 40 / 9) = 4 triangles.
    return std::min(static_cast<size_t>(std::max(list.count, 0)), list.positions.size() / 9);
}

// The renderer's row-vector transform M maps a local point r to r M.
std::array<float, 3> Placed(const float* r, const std::vector<float>& m) {
    std::array<float, 3> placed{};
    // The work is done in double and rounded once. With M as the identity and a last row of (10,
    // 0, 0), the point (1, 2, 3) goes to (11, 2, 3).
    for (size_t c = 0; c < 3; ++c)
        placed[c] = static_cast<float>(double{r[0]} * m[c] + double{r[1]} * m[4 + c] +
                                       double{r[2]} * m[8 + c] + m[12 + c]);
    return placed;
}

// The node's corners, each mapped to glTF's axes and metres.
template <class Map> std::vector<float> CornersOf(const Node& node, Map map) {
    // Map receives a pointer to three floats and returns three floats, so corners grows by 9
    // floats per whole triangle.
    std::vector<float> corners;
    for (const auto& list : node.triangles)
        for (size_t corner = 0; corner < WholeTriangles(list) * 3; ++corner) {
            auto p = map(&list.positions[corner * 3]);
            corners.insert(corners.end(), p.begin(), p.end());
        }
    return corners;
}

// The text between <tag> and </tag> in a material description; empty when absent.
std::string Tag(const std::string& xml, const std::string& tag) {
    // Only the exact form <tag> matches, so a tag that carries attributes reads as absent.
    size_t begin = xml.find('<' + tag + '>');
    if (begin == std::string::npos)
        return {};
    // This skips the '<', the tag and the '>'. For Tag("<A>x</A>", "A"), begin moves from 0 to 3,
    // the end tag is found at 4, and the result is "x".
    begin += tag.size() + 2;
    size_t end = xml.find("</" + tag + '>', begin);
    return end == std::string::npos ? std::string() : xml.substr(begin, end - begin);
}

// "#RRGGBB" as channels from 0 to 1; `fallback` when it is not that form.
std::vector<double> Colour(const std::string& text, std::vector<double> fallback) {
    // All six hex digits must parse for the colour to count. "#FF8000" gives 0xFF8000, which is
    // (1.0, 128 / 255 ≈ 0.502, 0.0), while "#FF80" or "#GG0000" gives the fallback.
    unsigned value = 0;
    if (text.size() != 7 || text[0] != '#' ||
        std::from_chars(text.data() + 1, text.data() + 7, value, 16).ptr != text.data() + 7)
        return fallback;
    return {(value >> 16 & 0xFF) / 255.0, (value >> 8 & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

// When nothing parses, from_chars leaves value unchanged, so the fallback comes back. A leading
// number still counts, so "0.5abc" reads as 0.5.
double Number(const std::string& text, double fallback) {
    double value = fallback;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Every material is double-sided and non-metallic. Without a description, the base colour and
// emission keep the library's defaults.
tinygltf::Material MaterialOf(const std::string& key, const std::string* xml) {
    tinygltf::Material m;
    m.name = key;
    m.doubleSided = true;
    m.pbrMetallicRoughness.metallicFactor = 0.0;
    if (xml) {
        // An opacity written as 0.5 gives an alpha of 0.5 and turns on blending, and 1.5 is
        // clamped to 1.
        double opacity = std::clamp(Number(Tag(*xml, "Opacity"), 1.0), 0.0, 1.0);
        auto base = Colour(Tag(*xml, "DiffuseColor"), {1.0, 1.0, 1.0});
        m.pbrMetallicRoughness.baseColorFactor = {base[0], base[1], base[2], opacity};
        m.emissiveFactor = Colour(Tag(*xml, "EmissiveColor"), {0.0, 0.0, 0.0});
        if (opacity < 1.0)
            m.alphaMode = "BLEND";
    }
    return m;
}

class SceneBuilder {
public:
    // materials_ is held by reference, so the vector passed in must outlive the builder.
    SceneBuilder(const std::vector<Material>& materials, double metresPerUnit)
        : materials_(materials), scale_(metresPerUnit) {
        gltf_.asset.version = "2.0";
        gltf_.asset.generator = "stand-in renderer bridge";
        // There is a single buffer, index 0, and AddAccessor appends every attribute's bytes to
        // it. There is also a single scene, and AddRoot lists every node in it as a root.
        gltf_.buffers.emplace_back();
        gltf_.scenes.emplace_back();
        gltf_.defaultScene = 0;
    }

    // Only the source's name and triangles are read. The positions go in as received, so the glTF
    // node carries no matrix.
    void AddNode(const Node& source) {
        tinygltf::Node node;
        node.name = source.name;
        node.mesh = MeshOf(source);
        AddRoot(std::move(node));
    }

    // The renderer's row-vector transform M maps a local point r to r M; in glTF's axes
    // g = G r that is the column map G M' G' (M' the transpose of M's 3 x 3 block, G' = G's
    // inverse, its transpose), moved by G times M's last row in metres.
    void AddCopy(const Copy& copy) {
        // Without a prototype, the node has no mesh. Without 16 floats, it has no matrix and glTF
        // treats it as the identity.
        tinygltf::Node node;
        node.name = copy.name;
        if (copy.prototype)
            node.mesh = MeshOf(*copy.prototype);
        if (copy.transform.size() == 16) {
            const auto& m = copy.transform;
            // G is orthogonal, so its inverse is its transpose. For example, an M with an identity
            // block and a last row of (100, 0, 0), at 0.01 metres per unit, gives an identity
            // block and a translation of G·(100, 0, 0)·0.01 = (0, 0, -1). That is the same point
            // ToGltf gives for (100, 0, 0).
            static constexpr int kG[3][3] = {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}};
            auto linear = [&](int r, int c) { // (G M' G')[r][c]
                double sum = 0;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        sum += kG[r][i] * m[static_cast<size_t>(j * 4 + i)] * kG[c][j];
                return sum;
            };
            node.matrix.assign(16, 0.0);
            for (int r = 0; r < 3; ++r) {
                // glTF stores matrices column-major, so the entry in row r and column c goes to c
                // * 4 + r.
                for (int c = 0; c < 3; ++c)
                    node.matrix[static_cast<size_t>(c * 4 + r)] = linear(r, c);
                double t = 0;
                for (int i = 0; i < 3; ++i)
                    t += kG[r][i] * m[static_cast<size_t>(12 + i)];
                node.matrix[static_cast<size_t>(12 + r)] = t * scale_;
            }
            // The bottom row stays (0, 0, 0, 1) from the assign and this line.
            node.matrix[15] = 1.0;
        }
        AddRoot(std::move(node));
    }

    bool Write(const std::filesystem::path& file) {
        // When no primitive was written, the buffer has no bytes and no view refers to it, so
        // dropping it leaves no dangling index.
        if (gltf_.buffers[0].data.empty())
            gltf_.buffers.clear(); // glTF allows no empty buffer
        // Through a stream of our own: the library's file writer answers true for a file
        // that could not be opened.
        std::ofstream out(file, std::ios::binary);
        tinygltf::TinyGLTF writer;
        // Arguments false and true mean compact JSON written as a .glb binary. The flush makes a
        // failed final write show up in the result.
        return out.is_open() && writer.WriteGltfSceneToStream(&gltf_, out, false, true) &&
               static_cast<bool>(out.flush());
    }

private:
    void AddRoot(tinygltf::Node node) {
        // The new node's index is the node count before the push.
        gltf_.scenes[0].nodes.push_back(static_cast<int>(gltf_.nodes.size()));
        gltf_.nodes.push_back(std::move(node));
    }

    // One mesh per source node, shared by the copies of a prototype; -1 without triangles.
    int MeshOf(const Node& source) {
        // tinygltf uses -1 for a node without a mesh.
        if (source.triangles.empty())
            return -1;
        // The map is keyed by the Node's address. A prototype that is both written as a node and
        // copied, or copied many times, gets its mesh built once.
        auto [it, added] = meshOf_.emplace(&source, 0);
        if (added)
            it->second = AddMesh(source);
        return it->second;
    }

    struct Corners {
        std::vector<float> positions, normals, uvs;
    };

    // One primitive per material, in the order the materials first come.
    int AddMesh(const Node& source) {
        // A linear search keeps the groups in the order their materials first appear. Lists with
        // the same material are merged into one group, wherever they sit in the node.
        std::vector<std::pair<std::string, Corners>> groups;
        for (const auto& list : source.triangles) {
            auto it = std::find_if(groups.begin(), groups.end(),
                                   [&](const auto& g) { return g.first == list.material; });
            if (it == groups.end())
                it = groups.insert(groups.end(), {list.material, {}});
            Append(list, it->second);
        }
        tinygltf::Mesh mesh;
        mesh.name = source.name;
        for (const auto& [material, corners] : groups) {
            // A group whose lists hold no whole triangle is dropped rather than written as an
            // empty primitive.
            if (corners.positions.empty())
                continue;
            tinygltf::Primitive primitive;
            primitive.mode = TINYGLTF_MODE_TRIANGLES;
            primitive.material = MaterialIndex(material);
            // Only POSITION gets min and max, which glTF requires for position accessors. All
            // three accessors have the same corner count.
            primitive.attributes["POSITION"] = AddAccessor(corners.positions, 3, true);
            primitive.attributes["NORMAL"] = AddAccessor(corners.normals, 3, false);
            primitive.attributes["TEXCOORD_0"] = AddAccessor(corners.uvs, 2, false);
            mesh.primitives.push_back(std::move(primitive));
        }
        gltf_.meshes.push_back(std::move(mesh));
        return static_cast<int>(gltf_.meshes.size()) - 1;
    }

    void Append(const TriangleList& list, Corners& corners) const {
        // Normals and uvs are checked per corner. A short normals or uvs array fills in defaults,
        // while positions still decide the triangle count.
        size_t triangles = WholeTriangles(list);
        for (size_t corner = 0; corner < triangles * 3; ++corner) {
            auto p = ToGltf(&list.positions[corner * 3], scale_);
            corners.positions.insert(corners.positions.end(), p.begin(), p.end());
            // The normal is kept only when all three of its floats exist. Otherwise it is glTF's
            // +Y, and it is never scaled.
            auto n = corner * 3 + 2 < list.normals.size() ? ToGltf(&list.normals[corner * 3], 1.0)
                                                          : std::array<float, 3>{0, 1, 0};
            corners.normals.insert(corners.normals.end(), n.begin(), n.end());
            bool uv = corner * 2 + 1 < list.uvs.size();
            corners.uvs.push_back(uv ? list.uvs[corner * 2] : 0.0f);
            // The second texture coordinate is stored with its sign flipped, and both are 0 when
            // the pair is missing.
            corners.uvs.push_back(uv ? -list.uvs[corner * 2 + 1] : 0.0f);
        }
    }

    int MaterialIndex(const std::string& key) {
        // The index is taken before the push, so a new key gets the next free material slot, and a
        // key seen before gets its first index back.
        auto [it, added] = materialIndex_.emplace(key, static_cast<int>(gltf_.materials.size()));
        if (added) {
            // With duplicate names, the first material in the list wins. An unknown key still gets
            // a material, built from no description.
            auto found = std::find_if(materials_.begin(), materials_.end(),
                                      [&](const auto& m) { return m.first == key; });
            gltf_.materials.push_back(MaterialOf(key, found == materials_.end() ? nullptr : &found->second));
        }
        return it->second;
    }

    int AddAccessor(const std::vector<float>& values, int components, bool bounds) {
        auto& data = gltf_.buffers[0].data;
        tinygltf::BufferView view;
        view.buffer = 0;
        // Every view starts where the buffer's data ended, and floats are 4 bytes, so each offset
        // stays a multiple of 4.
        view.byteOffset = data.size();
        view.byteLength = values.size() * sizeof(float);
        view.target = TINYGLTF_TARGET_ARRAY_BUFFER;
        data.resize(data.size() + view.byteLength);
        std::memcpy(data.data() + view.byteOffset, values.data(), view.byteLength);
        tinygltf::Accessor accessor;
        accessor.bufferView = static_cast<int>(gltf_.bufferViews.size());
        accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        accessor.type = components == 3 ? TINYGLTF_TYPE_VEC3 : TINYGLTF_TYPE_VEC2;
        // Two triangles give 6 corners, so 18 position floats give a count of 6 and take 72 bytes.
        accessor.count = values.size() / static_cast<size_t>(components);
        if (bounds) {
            // min starts at the largest double and max at the lowest, so the first value of each
            // component replaces both.
            accessor.minValues.assign(static_cast<size_t>(components), std::numeric_limits<double>::max());
            accessor.maxValues.assign(static_cast<size_t>(components), std::numeric_limits<double>::lowest());
            for (size_t i = 0; i < values.size(); ++i) {
                size_t c = i % static_cast<size_t>(components);
                accessor.minValues[c] = std::min<double>(accessor.minValues[c], values[i]);
                accessor.maxValues[c] = std::max<double>(accessor.maxValues[c], values[i]);
            }
        }
        gltf_.bufferViews.push_back(std::move(view));
        gltf_.accessors.push_back(std::move(accessor));
        return static_cast<int>(gltf_.accessors.size()) - 1;
    }

    // These hold the material key to glTF index map and the source node to mesh index map. Both
    // only grow while one file is being built.
    const std::vector<Material>& materials_;
    double scale_;
    tinygltf::Model gltf_;
    std::map<std::string, int> materialIndex_;
    std::map<const Node*, int> meshOf_;
};

} // namespace

// Renderer axes back to glTF's: the renderer's (a, b, c) is the host's (-b, a, c), which
// is glTF's (-b, c, -a).
std::array<float, 3> ToGltf(const float* v, double scale) {
    // The renderer's (1, 2, 3) at 0.01 metres per unit becomes (-0.02, 0.03, -0.01).
    return {static_cast<float>(-v[1] * scale), static_cast<float>(v[2] * scale),
            static_cast<float>(-v[0] * scale)};
}

std::vector<float> DrawnCorners(const Node& node, double metresPerUnit) {
    return CornersOf(node, [&](const float* p) { return ToGltf(p, metresPerUnit); });
}

std::vector<float> DrawnCorners(const Copy& copy, double metresPerUnit) {
    // A copy with a prototype but without 16 floats draws nothing either, just like one without a
    // prototype.
    if (!copy.prototype || copy.transform.size() != 16)
        return {};
    return CornersOf(*copy.prototype, [&](const float* p) {
        auto placed = Placed(p, copy.transform);
        return ToGltf(placed.data(), metresPerUnit);
    });
}

bool WriteSceneGlb(const std::filesystem::path& file, const std::vector<const Node*>& nodes,
                   const std::vector<Material>& materials, double metresPerUnit,
                   const std::vector<Copy>& copies) {
    SceneBuilder builder(materials, metresPerUnit);
    // The nodes take the first glTF node indices and the copies follow, in the order given.
    for (const Node* node : nodes)
        builder.AddNode(*node);
    for (const Copy& copy : copies)
        builder.AddCopy(copy);
    return builder.Write(file);
}

} // namespace standin
