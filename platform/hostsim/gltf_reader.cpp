/*
 * Reads a glTF 2.0 file, text or binary, into a GltfProject: materials and textures, elements with
 * mesh bodies and lights, cameras, lamps and the chosen 3D view. Load opens and checks the file
 * with tinygltf. Reader then walks the default scene: it refuses nodes with two parents, reads the
 * materials, reads each root that counts as an element, reads cameras and lamps, and finally picks
 * the view. Points move from glTF's Y-up axes to the host's Z-up axes; an element keeps its root
 * node's transform as localToWorld and holds its geometry in element-local host axes. Any Fault on
 * the way becomes one GltfError naming the file. OpenProject then hands the result to a Host and
 * posts a project event.
 */
#include "hostsim/gltf_reader.h"

#include "hostsim/view3d.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <tiny_gltf.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>
#include <set>

namespace hostsim {
namespace {

namespace MD = ModelerAPI::Data;
using ModelerAPI::Vector;
using ModelerAPI::Vertex;

// A fault of the file; the reader turns it into one GltfError naming the file.
class Fault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 4 x 4, row by row, acting on column vectors.
using Mat4 = std::array<double, 16>;

constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// (x, y, z) in glTF is (x, -z, y) in the host, and back.
constexpr Mat4 kGltfToHost = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
// The transpose of kGltfToHost, which for this rotation is also its inverse: (1, -3, 2) goes back
// to (1, 2, 3).
constexpr Mat4 kHostToGltf = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};

// Row-major product: on a column vector, a * b applies b first and then a.
Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                m[r * 4 + c] += a[r * 4 + k] * b[k * 4 + c];
    return m;
}

// The point is taken with w = 1, so the last column adds the move. The bottom row is ignored.
Vertex ApplyPoint(const Mat4& m, double x, double y, double z) {
    return {m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
            m[8] * x + m[9] * y + m[10] * z + m[11]};
}

// The matrix that carries normals: the inverse transpose of the 3 x 3 part, up to a
// positive factor (its cofactors, signed by the determinant).
Mat4 NormalMatrix(const Mat4& m) {
    auto at = [&](int r, int c) { return m[r * 4 + c]; };
    Mat4 n = kIdentity;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            n[r * 4 + c] = at(r1, c1) * at(r2, c2) - at(r1, c2) * at(r2, c1);
        }
    // The determinant, expanded along the first row with the cofactors just computed. Flipping all
    // nine entries when it is negative makes the factor |det|, so normals keep their side under a
    // mirroring transform.
    double det = at(0, 0) * n[0] + at(0, 1) * n[1] + at(0, 2) * n[2];
    if (det < 0)
        for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
            n[i] = -n[i];
    return n;
}

Vector Normalized(const Vertex& v) {
    double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector gives +Z rather than a division by zero.
    return length > 0 ? Vector{v.x / length, v.y / length, v.z / length} : Vector{0, 0, 1};
}

// A direction carried by the matrix, without its move.
Vector ApplyDirection(const Mat4& m, double x, double y, double z) {
    return Normalized(
        {m[0] * x + m[1] * y + m[2] * z, m[4] * x + m[5] * y + m[6] * z, m[8] * x + m[9] * y + m[10] * z});
}

double Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector Cross(const Vector& a, const Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Mat4 NodeMatrix(const tinygltf::Node& node) {
    // A full matrix, when given, wins over translation, rotation and scale.
    if (node.matrix.size() == 16) {
        Mat4 m{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[r * 4 + c] = node.matrix[static_cast<size_t>(c * 4 + r)]; // glTF stores columns
        return m;
    }
    Mat4 t = kIdentity, r = kIdentity, s = kIdentity;
    if (node.translation.size() == 3) {
        t[3] = node.translation[0];
        t[7] = node.translation[1];
        t[11] = node.translation[2];
    }
    if (node.rotation.size() == 4) {
        double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
        // The rotation of the unit quaternion (x, y, z, w). The identity quaternion (0, 0, 0, 1)
        // gives the identity matrix.
        r = {1 - 2 * (y * y + z * z),
             2 * (x * y - z * w),
             2 * (x * z + y * w),
             0,
             2 * (x * y + z * w),
             1 - 2 * (x * x + z * z),
             2 * (y * z - x * w),
             0,
             2 * (x * z - y * w),
             2 * (y * z + x * w),
             1 - 2 * (x * x + y * y),
             0,
             0,
             0,
             0,
             1};
    }
    if (node.scale.size() == 3) {
        s[0] = node.scale[0];
        s[5] = node.scale[1];
        s[10] = node.scale[2];
    }
    // glTF's order: scale first, then rotate, then move.
    return t * r * s;
}

// Only the top three rows are kept, since a node transform's bottom row is 0, 0, 0, 1.
ModelerAPI::Transformation ToTransformation(const Mat4& m) {
    ModelerAPI::Transformation t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            t.matrix[r][c] = m[r * 4 + c];
    return t;
}

// Every index taken from the file goes through here, so a negative or too large one becomes a
// Fault instead of a read out of range.
template <class T> const T& Item(const std::vector<T>& items, int index, const char* what) {
    if (index < 0 || static_cast<size_t>(index) >= items.size())
        throw Fault(fmt::format("{} {} does not exist", what, index));
    return items[static_cast<size_t>(index)];
}

double Component(const unsigned char* p, int componentType, bool normalized) {
    // The bytes are copied rather than cast, because a buffer offset need not be aligned for T.
    auto read = [&]<class T>(T) {
        T v;
        std::memcpy(&v, p, sizeof v);
        // A normalized integer maps its largest value to 1, so an unsigned byte gives 0 to 1. The
        // signed minimum, such as -128 / 127 for a byte, would fall below -1 and is clamped to -1.
        if constexpr (std::is_integral_v<T>)
            if (normalized)
                return std::max(static_cast<double>(v) / std::numeric_limits<T>::max(), -1.0);
        return static_cast<double>(v);
    };
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
        return read(int8_t{});
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return read(uint8_t{});
    case TINYGLTF_COMPONENT_TYPE_SHORT:
        return read(int16_t{});
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return read(uint16_t{});
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        return read(uint32_t{});
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return read(float{});
    default:
        throw Fault(fmt::format("component type {} is not readable", componentType));
    }
}

// An accessor without a buffer holds only zeros, which no real model needs in bulk: a few
// bytes of file must not make the reader build millions of vertices.
constexpr size_t kMaxNodeDepth = 1000;

// At most 65536 items for an accessor with no buffer view.
constexpr size_t kMaxUnbackedItems = size_t{1} << 16;

// An accessor's values, `components` per item, each read within its buffer.
std::vector<double> ReadAccessor(const tinygltf::Model& gltf, int index, int components) {
    const auto& accessor = Item(gltf.accessors, index, "accessor");
    if (accessor.sparse.isSparse)
        throw Fault(fmt::format("accessor {} is sparse, which is not read", index));
    if (tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type)) != components)
        throw Fault(fmt::format("accessor {} has {} components where {} are needed", index,
                                tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type)),
                                components));
    if (accessor.bufferView < 0) {
        // Zeros by definition; a count no buffer backs is still bounded.
        if (accessor.count > kMaxUnbackedItems)
            throw Fault(fmt::format("accessor {} has {} items and no buffer", index, accessor.count));
        return std::vector<double>(accessor.count * static_cast<size_t>(components), 0.0);
    }
    const auto& view = Item(gltf.bufferViews, accessor.bufferView, "buffer view");
    const auto& buffer = Item(gltf.buffers, view.buffer, "buffer");
    // For example, 4 bytes for a float.
    int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(accessor.componentType));
    // A stride or component size of zero or less is refused by the check below, before any read.
    int stride = accessor.ByteStride(view);
    size_t itemBytes = static_cast<size_t>(std::max(size, 0)) * static_cast<size_t>(components);
    // Compared by subtraction, so that no offset or count from the file can wrap around.
    bool inside =
        size > 0 && stride > 0 && view.byteLength <= buffer.data.size() &&
        view.byteOffset <= buffer.data.size() - view.byteLength && accessor.byteOffset <= view.byteLength &&
        (accessor.count == 0 || (itemBytes <= view.byteLength - accessor.byteOffset &&
                                 accessor.count - 1 <= (view.byteLength - accessor.byteOffset - itemBytes) /
                                                           static_cast<size_t>(stride)));
    // Example: a view of 100 bytes, an accessor offset of 4 and float triples (12 bytes, stride
    // 12) allow (100 - 4 - 12) / 12 = 7 items after the first. A count of 8 fits, the last item
    // ending at byte 100; a count of 9 fails.
    if (!inside)
        throw Fault(fmt::format("accessor {} reaches outside its buffer", index));
    size_t first = view.byteOffset + accessor.byteOffset;
    // Items are taken at stride steps and their components at component-size steps, so attributes
    // interleaved in one view are each picked out.
    std::vector<double> values(accessor.count * static_cast<size_t>(components), 0.0);
    for (size_t i = 0; i < accessor.count; ++i)
        for (int c = 0; c < components; ++c)
            values[i * static_cast<size_t>(components) + static_cast<size_t>(c)] = Component(
                &buffer.data[first + i * static_cast<size_t>(stride) + static_cast<size_t>(c * size)],
                accessor.componentType, accessor.normalized);
    return values;
}

// The triangles of a primitive as corner triples of vertex numbers (from 0).
std::vector<std::array<uint32_t, 3>> Triangles(const tinygltf::Model& gltf,
                                               const tinygltf::Primitive& primitive, size_t vertexCount) {
    // The vertex order the mode is applied to: the index list, or 0, 1, 2, … when there is none.
    std::vector<uint32_t> order;
    if (primitive.indices >= 0) {
        for (double i : ReadAccessor(gltf, primitive.indices, 1)) {
            // Written so that a float index that is not a number fails too.
            if (!(i >= 0 && i < static_cast<double>(vertexCount)))
                throw Fault(
                    fmt::format("index {} names a vertex beyond the {} of its primitive", i, vertexCount));
            order.push_back(static_cast<uint32_t>(i));
        }
    } else {
        for (size_t i = 0; i < vertexCount; ++i)
            order.push_back(static_cast<uint32_t>(i));
    }
    std::vector<std::array<uint32_t, 3>> triangles;
    int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
    // A mode left unset counts as triangles, and trailing indices that make no full triangle are
    // dropped. Every other strip triangle has its first two corners swapped to keep one winding,
    // so strip 0 1 2 3 gives (0 1 2) and (2 1 3). Fan 0 1 2 3 gives (0 1 2) and (0 2 3).
    if (mode == TINYGLTF_MODE_TRIANGLES)
        for (size_t i = 0; i + 2 < order.size(); i += 3)
            triangles.push_back({order[i], order[i + 1], order[i + 2]});
    else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP)
        for (size_t i = 0; i + 2 < order.size(); ++i)
            triangles.push_back(i % 2 ? std::array{order[i + 1], order[i], order[i + 2]}
                                      : std::array{order[i], order[i + 1], order[i + 2]});
    else if (mode == TINYGLTF_MODE_TRIANGLE_FAN)
        for (size_t i = 1; i + 1 < order.size(); ++i)
            triangles.push_back({order[0], order[i], order[i + 1]});
    return triangles; // points and lines have no faces
}

// The linear map u = p·axis + offset that gives the three world corners their values.
void FitAxis(const std::array<Vertex, 3>& p, const std::array<double, 3>& value, Vector& axis,
             double& offset) {
    // The axis is sought in the triangle's plane as a·e1 + b·e2, with axis·e1 = d1 and axis·e2 =
    // d2. This is a 2 x 2 system in the Gram matrix of e1 and e2, solved by Cramer's rule.
    Vector e1{p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
    Vector e2{p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
    auto dot = [](const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    double a11 = dot(e1, e1), a12 = dot(e1, e2), a22 = dot(e2, e2), det = a11 * a22 - a12 * a12;
    axis = {};
    // Collinear corners leave det near zero. The axis then stays zero, and every point gets
    // value[0].
    if (std::abs(det) > 1e-18) {
        // Example: corners (0,0,0), (2,0,0), (0,1,0) with values 0, 1, 0 give a11 = 4, a12 = 0,
        // a22 = 1 and det = 4. Then a = 0.25 and b = 0, so the axis is (0.5, 0, 0) with offset 0,
        // and (2,0,0) maps to 1.
        double d1 = value[1] - value[0], d2 = value[2] - value[0];
        double a = (d1 * a22 - d2 * a12) / det, b = (d2 * a11 - d1 * a12) / det;
        axis = {a * e1.x + b * e2.x, a * e1.y + b * e2.y, a * e1.z + b * e2.z};
    }
    offset = value[0] - dot(Vector{p[0].x, p[0].y, p[0].z}, axis);
}

// Newlines become spaces and trailing spaces are cut, so text from the file fits in a one-line
// message.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// A missing key, or extras that are not an object, give an empty text. A key that is present but
// not a text is a Fault.
std::string ExtrasText(const tinygltf::Value& extras, const char* key) {
    if (!extras.IsObject() || !extras.Has(key))
        return {};
    const auto& value = extras.Get(key);
    if (!value.IsString())
        throw Fault(fmt::format("extras.{} is not a text", key));
    return value.Get<std::string>();
}

// The element type given to lamps.
constexpr Int32 kLampType = 7;
// Camera nodes give a direction only; the target is put this far along it (metres).
constexpr double kTargetDistance = 1.0;

// Holds the file being read and the project being filled. One Read call fills project_, and the
// caches below live as long as the Reader.
class Reader {
public:
    Reader(const tinygltf::Model& gltf, GltfProject& project) : gltf_(gltf), project_(project) {}

    // Materials first, since elements name them; cameras and lamps follow the elements,
    // since a light under an element's node belongs to that element.
    void Read() {
        CheckOneParentEach();
        ReadMaterials();
        if (gltf_.scenes.empty())
            return;
        // A scene left unset (-1) falls back to scene 0.
        const auto& scene = Item(gltf_.scenes, std::max(gltf_.defaultScene, 0), "scene");
        for (int node : scene.nodes)
            if (IsElement(node))
                ReadElement(node);
        // The second pass starts from every root, elements included, because cameras under an
        // element are still read. insideElement keeps the lights there out, since AddBodies has
        // already taken them.
        for (int node : scene.nodes)
            ReadCamerasAndLamps(node, kIdentity, IsElement(node), 0);
        ChooseView(scene);
    }

private:
    // glTF's nodes form trees. A node shared by two parents is refused: walking the
    // hierarchy would visit it once per path, and paths double with each level.
    void CheckOneParentEach() const {
        // Counts links per child, so only a node listed as a child twice fails. A child index that
        // names no node is a Fault too.
        std::vector<int> parents(gltf_.nodes.size(), 0);
        for (const auto& node : gltf_.nodes)
            for (int child : node.children) {
                Item(gltf_.nodes, child, "node");
                if (++parents[static_cast<size_t>(child)] > 1)
                    throw Fault(fmt::format("node {} has more than one parent", child));
            }
    }

    struct Primitive {
        std::vector<Vertex> points; // element-local, host axes
        std::vector<Vector> normals;
        // Two values (u, v) per point, filled only when the material has a texture.
        std::vector<double> uvs;
        std::shared_ptr<const MD::Texture> texture; // with uvs only
        std::vector<std::array<uint32_t, 3>> triangles;
        // The host material index, counting from 1.
        Int32 material = 0;
    };

    void ReadMaterials() {
        for (const auto& source : gltf_.materials) {
            MD::Material material;
            material.name = GS::UniString(source.name.c_str());
            const auto& pbr = source.pbrMetallicRoughness;
            if (pbr.baseColorFactor.size() == 4) {
                material.surfaceColor = {pbr.baseColorFactor[0], pbr.baseColorFactor[1],
                                         pbr.baseColorFactor[2]};
                // glTF's alpha is opacity, so an alpha of 0.25 gives a transparency of 0.75.
                material.transparency = 1.0 - pbr.baseColorFactor[3];
            }
            if (source.emissiveFactor.size() == 3)
                material.emissionColor = {source.emissiveFactor[0], source.emissiveFactor[1],
                                          source.emissiveFactor[2]};
            // A texture whose image only an extension gives has no source; it is left out.
            if (pbr.baseColorTexture.index >= 0)
                if (int image = Item(gltf_.textures, pbr.baseColorTexture.index, "texture").source;
                    image >= 0)
                    material.texture = Texture(image);
            AddMaterial(std::move(material));
        }
    }

    Int32 AddMaterial(MD::Material material) {
        auto& materials = project_.model->materials;
        // Indices count from 1 in the order materials are added.
        material.index = static_cast<Int32>(materials.size()) + 1;
        materials.push_back(std::make_shared<const MD::Material>(std::move(material)));
        return materials.back()->index;
    }

    // glTF's default material, added when a primitive names none.
    Int32 DefaultMaterial() {
        // Made once, for the first primitive that names no material, and reused after that.
        if (defaultMaterial_ == 0) {
            MD::Material material;
            material.name = GS::UniString("Default");
            material.surfaceColor = {1.0, 1.0, 1.0};
            defaultMaterial_ = AddMaterial(std::move(material));
        }
        return defaultMaterial_;
    }

    std::shared_ptr<const MD::Texture> Texture(int imageIndex) {
        // operator[] makes an empty entry for a new image, filled at the return. Each image is
        // therefore decoded once, however many materials use it.
        auto& cached = textures_[imageIndex];
        if (cached)
            return cached;
        const auto& image = Item(gltf_.images, imageIndex, "image");
        int bytes = image.bits == 16 ? 2 : 1;
        size_t pixels =
            static_cast<size_t>(std::max(image.width, 0)) * static_cast<size_t>(std::max(image.height, 0));
        // Only images of 1 to 4 channels at 8 or 16 bits are taken, and the data must be exactly
        // width × height × channels × bytes long. That size check is what keeps channel() inside
        // the data.
        if (image.component < 1 || image.component > 4 || (image.bits != 8 && image.bits != 16) ||
            image.image.size() != pixels * static_cast<size_t>(image.component * bytes))
            throw Fault(fmt::format("image {} could not be decoded", imageIndex));
        auto texture = std::make_shared<MD::Texture>();
        // The image's name, else its file's stem ("brick" from "tex/brick.png"), else "Texture n"
        // counting from 1.
        std::string name = !image.name.empty()  ? image.name
                           : !image.uri.empty() ? std::filesystem::path(image.uri).stem().string()
                                                : fmt::format("Texture {}", imageIndex + 1);
        texture->name = GS::UniString(name.c_str());
        texture->pixelXSize = image.width;
        texture->pixelYSize = image.height;
        texture->pixels.reserve(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            // The high byte of each channel; grey images repeat their one channel.
            auto channel = [&](int c) {
                return image
                    .image[(i * static_cast<size_t>(image.component) + static_cast<size_t>(c)) * bytes +
                           static_cast<size_t>(bytes - 1)];
            };
            bool grey = image.component < 3;
            // With 2 or 4 channels the last one is alpha; otherwise the pixel is opaque. Each
            // pixel is stored with alpha first.
            uint8_t alpha = image.component % 2 == 0 ? channel(image.component - 1) : 255;
            texture->pixels.push_back({alpha, channel(0), channel(grey ? 0 : 1), channel(grey ? 0 : 2)});
        }
        return cached = std::move(texture);
    }

    // A root node is an element when it names a GUID or carries geometry; lone lights without
    // a GUID are not, and cameras without geometry are camera elements only.
    bool IsElement(int node) const {
        const auto& n = Item(gltf_.nodes, node, "node");
        if (HasMesh(node, 0))
            return true;
        return n.camera < 0 && n.extras.IsObject() && n.extras.Has("guid");
    }

    // The walks below recurse once per level: a cycle, or a hierarchy deeper than any
    // building needs, is refused before it runs out of stack.
    void CheckDepth(int node, size_t depth) const {
        // A walk deeper than the node count must have reached some node twice, so it is taken as a
        // cycle.
        if (depth > gltf_.nodes.size())
            throw Fault(fmt::format("node {} is its own descendant", node));
        if (depth > kMaxNodeDepth)
            throw Fault(fmt::format("node {} lies deeper than {} levels", node, kMaxNodeDepth));
    }

    bool HasMesh(int node, size_t depth) const {
        CheckDepth(node, depth);
        const auto& n = Item(gltf_.nodes, node, "node");
        if (n.mesh >= 0)
            return true;
        for (int child : n.children)
            if (HasMesh(child, depth + 1))
                return true;
        return false;
    }

    void ReadElement(int nodeIndex) {
        // The index was already checked through Item by IsElement.
        const auto& node = gltf_.nodes[static_cast<size_t>(nodeIndex)];
        GltfElementInfo info{ElementGuid(nodeIndex), node.name, ElementType(node),
                             ExtrasText(node.extras, "layer"), ExtrasText(node.extras, "storey")};
        MD::Element element;
        element.guid = info.guid;
        element.typeCode = info.elementType;
        element.title = GS::UniString(info.name.c_str(), GS::CC_UTF8);
        element.layer = LayerIndex(info.layer);
        // The root's matrix acts in glTF axes. Placed between the two axis changes, it acts on
        // host-axis points, so localToWorld is in host axes.
        element.localToWorld = ToTransformation(kGltfToHost * NodeMatrix(node) * kHostToGltf);
        std::string structure;
        // Starts from the identity because the root's own transform is already in localToWorld.
        // Bodies get only the transforms of the nodes below the root.
        AddBodies(element, nodeIndex, kIdentity, structure, 0);
        // An element with no type given, no bodies and at least one light becomes a lamp.
        if (info.elementType == 0 && element.bodies.empty() && !element.lights.empty())
            info.elementType = kLampType;
        AddElement(std::move(element), std::move(info), structure);
    }

    void AddElement(MD::Element element, GltfElementInfo info, const std::string& structure) {
        // Elements with the same structure text share one base identity, and a new text gets the
        // next number. The first element gets 1, and a later element built alike gets 1 too.
        auto [it, added] = baseIds_.emplace(structure, baseIds_.size() + 1);
        element.baseElemId = it->second;
        // Set again from info, because ReadElement may have turned the type into a lamp after
        // element.typeCode was set.
        element.typeCode = info.elementType;
        project_.model->elements.push_back(std::move(element));
        project_.elements.push_back(std::move(info));
    }

    // Layers are numbered from 1 in the order their names first appear; no name, no layer.
    Int32 LayerIndex(const std::string& name) {
        if (name.empty())
            return 0;
        auto& layers = project_.model->layers;
        // Names compare as UTF-8 text, so "Walls", "Roof", "Walls" give 1, 2, 1.
        for (const MD::Layer& layer : layers)
            if (layer.name == GS::UniString(name.c_str(), GS::CC_UTF8))
                return layer.index;
        layers.push_back({static_cast<Int32>(layers.size()) + 1, GS::UniString(name.c_str(), GS::CC_UTF8)});
        return layers.back().index;
    }

    GS::Guid ElementGuid(int nodeIndex) const { return NodeGuid(nodeIndex, "element", true); }

    // The node's extras.guid. Camera and lamp nodes may go without: theirs is made from the
    // node's number, so that every reading of the file gives the same.
    GS::Guid NodeGuid(int nodeIndex, const char* what, bool required) const {
        const auto& node = gltf_.nodes[static_cast<size_t>(nodeIndex)];
        std::string where = fmt::format("{} node {} \"{}\"", what, nodeIndex, node.name);
        bool given = node.extras.IsObject() && node.extras.Has("guid");
        if (!given && required)
            throw Fault(where + " has no GUID (extras.guid)");
        // The default puts the node number plus one in the last 12 hex digits, so node 4 ends in
        // 000000000005.
        std::string text = fmt::format("00000000-0000-4000-8000-{:012X}", nodeIndex + 1);
        if (given) {
            const auto& value = node.extras.Get("guid");
            // A GUID that is not a text becomes empty, which the null check below refuses.
            text = value.IsString() ? value.Get<std::string>() : "";
        }
        GS::Guid guid(text);
        if (guid.IsNull())
            throw Fault(fmt::format("{} has no usable GUID: \"{}\"", where, OneLine(text)));
        // Each GUID is compared with everything read before it, so a duplicate fails at its second
        // node. Lamps are among project_.elements.
        for (const auto& other : project_.elements)
            if (other.guid == guid)
                throw Fault(fmt::format("{} has the GUID {} of an earlier element", where, text));
        for (const auto& other : project_.cameras)
            if (other.guid == guid)
                throw Fault(fmt::format("{} has the GUID {} of an earlier camera", where, text));
        return guid;
    }

    // Cameras anywhere in the scene; lights outside elements, each a lamp of its own.
    void ReadCamerasAndLamps(int nodeIndex, const Mat4& parentWorld, bool insideElement, size_t depth) {
        if (depth > gltf_.nodes.size())
            throw Fault(fmt::format("node {} is its own descendant", nodeIndex));
        const auto& node = Item(gltf_.nodes, nodeIndex, "node");
        // The world transform in glTF axes, parents applied after the node's own matrix.
        Mat4 world = parentWorld * NodeMatrix(node);
        if (node.camera >= 0)
            ReadCamera(nodeIndex, world);
        // Lights inside an element are skipped here, because AddBodies gave them to that element.
        if (int light = PunctualLight(node); light >= 0 && !insideElement)
            ReadLamp(nodeIndex, light, world);
        for (int child : node.children)
            ReadCamerasAndLamps(child, world, insideElement, depth + 1);
    }

    void ReadCamera(int nodeIndex, const Mat4& world) {
        const auto& node = gltf_.nodes[static_cast<size_t>(nodeIndex)];
        const auto& source = Item(gltf_.cameras, node.camera, "camera");
        // Only the left axis change is applied, because positions and directions are wanted, not a
        // frame.
        Mat4 toHost = kGltfToHost * world;
        Vertex p = ApplyPoint(toHost, 0, 0, 0);
        // A glTF camera looks along its -Z with +Y up.
        Vector forward = ApplyDirection(toHost, 0, 0, -1);
        Geometry::Vector3D target{p.x + forward.x * kTargetDistance, p.y + forward.y * kTargetDistance,
                                  p.z + forward.z * kTargetDistance};
        // yfov is in radians; a cone of 0 marks an orthographic camera.
        double viewCone = source.type == "orthographic" ? 0.0 : source.perspective.yfov;
        CameraElement camera =
            CameraAt({p.x, p.y, p.z}, target, viewCone, RollAngle(forward, ApplyDirection(toHost, 0, 1, 0)));
        camera.guid = NodeGuid(nodeIndex, "camera", false);
        camera.name = node.name;
        project_.cameras.push_back(std::move(camera));
        // Kept in step with project_.cameras, one entry each, so ChooseView finds a camera's
        // source at the same position.
        cameraSources_.push_back(&source);
    }

    // The turn of the camera's up direction from upright (the part of the host's Z across the
    // view), right-handed about the view direction.
    static double RollAngle(const Vector& forward, const Vector& up) {
        // The host's Z with its part along forward removed: Z - (Z·forward) forward.
        Vector level{-forward.z * forward.x, -forward.z * forward.y, 1.0 - forward.z * forward.z};
        if (Dot(level, level) < 1e-24)
            return 0.0; // looking straight up or down: no upright to turn from
        // Example: looking along +X, an up of +Z gives 0, while an up of -Y gives atan2(1, 0),
        // which is +90°.
        return std::atan2(Dot(Cross(level, up), forward), Dot(level, up));
    }

    // The scene's extras.view names the camera node of the 3D view; else the first camera.
    void ChooseView(const tinygltf::Scene& scene) {
        std::string wanted = ExtrasText(scene.extras, "view");
        size_t chosen = 0;
        if (!wanted.empty()) {
            while (chosen < project_.cameras.size() && project_.cameras[chosen].name != wanted)
                ++chosen;
            // A named view that matches no camera is a Fault; it does not fall back to the first
            // camera.
            if (chosen == project_.cameras.size())
                throw Fault(fmt::format("extras.view \"{}\" names no camera", OneLine(wanted)));
        } else if (project_.cameras.empty()) {
            return;
        }
        const CameraElement& c = project_.cameras[chosen];
        const tinygltf::Camera& source = *cameraSources_[chosen];
        Geometry::Vector3D position{c.values.x, c.values.y, c.values.cameraZ};
        Geometry::Vector3D target{c.values.targetX, c.values.targetY, c.values.targetZ};
        GltfView view{c.name, {}, source.type != "orthographic"};
        // The stored cone is in radians and the perspective camera is given degrees, so 0.8
        // becomes about 45.8. The parallel camera gets a direction instead of a target, and a
        // width of twice xmag.
        view.camera =
            view.perspective
                ? PerspectiveCamera(position, target, c.values.rollAngle,
                                    c.values.viewCone * 180.0 / std::numbers::pi)
                : ParallelCamera(position,
                                 {target.x - position.x, target.y - position.y, target.z - position.z},
                                 2.0 * source.orthographic.xmag);
        project_.view = std::move(view);
    }

    // The node's point or spot light (KHR_lights_punctual), or -1; directional lights are
    // left out.
    int PunctualLight(const tinygltf::Node& node) const {
        auto it = node.extensions.find("KHR_lights_punctual");
        // No extension or no light key means no light.
        if (it == node.extensions.end() || !it->second.IsObject() || !it->second.Has("light"))
            return -1;
        const auto& index = it->second.Get("light");
        if (!index.IsNumber())
            throw Fault(fmt::format("node \"{}\": its light is not a number", node.name));
        const auto& light = Item(gltf_.lights, index.GetNumberAsInt(), "light");
        // Directional and other types give -1 even when the light index is valid.
        return light.type == "point" || light.type == "spot" ? index.GetNumberAsInt() : -1;
    }

    void ReadLamp(int nodeIndex, int lightIndex, const Mat4& world) {
        const auto& node = gltf_.nodes[static_cast<size_t>(nodeIndex)];
        GltfElementInfo info{NodeGuid(nodeIndex, "lamp", false), node.name, kLampType,
                             ExtrasText(node.extras, "layer"), ExtrasText(node.extras, "storey")};
        MD::Element element;
        element.guid = info.guid;
        // The lamp node's transform, with all its parents, becomes the lamp element's own
        // transform.
        element.localToWorld = ToTransformation(kGltfToHost * world * kHostToGltf);
        // kGltfToHost alone only changes axes, because the node's transform is already in
        // localToWorld, so the light sits at the element's origin.
        auto light = LightOf(node, lightIndex, kGltfToHost);
        // Lamps share a base identity when they use the same glTF light with the same parameters.
        std::string structure = "lamp" + LightKey(lightIndex, *light);
        element.lights.push_back(std::move(light));
        AddElement(std::move(element), std::move(info), structure);
    }

    // A light standing at the node's origin, shining along its -Z with its +Y up, carried into
    // the element's frame by `toHostLocal`.
    std::shared_ptr<const MD::Light> LightOf(const tinygltf::Node& node, int lightIndex,
                                             const Mat4& toHostLocal) const {
        auto light = std::make_shared<MD::Light>();
        light->position = ApplyPoint(toHostLocal, 0, 0, 0);
        light->direction = ApplyDirection(toHostLocal, 0, 0, -1);
        light->upVector = ApplyDirection(toHostLocal, 0, 1, 0);
        // Explicit parameters replace the default list of one parameter, whose text is "Spot" or
        // "Omni" after the light type.
        if (node.extras.IsObject() && node.extras.Has("lightParameters"))
            light->parameters = ExtrasParameters(node);
        else
            light->parameters = {
                {0,
                 GS::UniString(gltf_.lights[static_cast<size_t>(lightIndex)].type == "spot" ? "Spot"
                                                                                            : "Omni"),
                 0.0}};
        return light;
    }

    // extras.lightParameters: the whole list, each a text, a number, or an object of
    // `type`, `text` and `value`.
    static std::vector<MD::Parameter> ExtrasParameters(const tinygltf::Node& node) {
        const auto& list = node.extras.Get("lightParameters");
        if (!list.IsArray())
            throw Fault(fmt::format("node \"{}\": extras.lightParameters is not a list", node.name));
        std::vector<MD::Parameter> parameters;
        // Each item becomes one parameter, in order. A text fills only the text, and a number only
        // the value.
        for (size_t i = 0; i < list.ArrayLen(); ++i) {
            const auto& item = list.Get(static_cast<int>(i));
            MD::Parameter parameter;
            if (item.IsString())
                parameter.text = GS::UniString(item.Get<std::string>().c_str());
            else if (item.IsNumber())
                parameter.value = item.GetNumberAsDouble();
            else if (item.IsObject())
                parameter = ParameterObject(node, item, i + 1);
            else
                throw Fault(fmt::format("node \"{}\": light parameter {} is not a text, number or object",
                                        node.name, i + 1));
            parameters.push_back(std::move(parameter));
        }
        return parameters;
    }

    static MD::Parameter ParameterObject(const tinygltf::Node& node, const tinygltf::Value& item,
                                         size_t number) {
        MD::Parameter parameter;
        const auto& type = item.Get("type");
        const auto& text = item.Get("text");
        const auto& value = item.Get("value");
        // Keys may be left out, taking 0 or an empty text. A key that is present but of the wrong
        // kind is a Fault.
        if ((item.Has("type") && !type.IsNumber()) || (item.Has("text") && !text.IsString()) ||
            (item.Has("value") && !value.IsNumber()))
            throw Fault(fmt::format("node \"{}\": light parameter {} has a value of the wrong kind",
                                    node.name, number));
        parameter.type = item.Has("type") ? type.GetNumberAsInt() : 0;
        parameter.text = GS::UniString(item.Has("text") ? text.Get<std::string>().c_str() : "");
        parameter.value = item.Has("value") ? value.GetNumberAsDouble() : 0.0;
        return parameter;
    }

    // What makes lights alike for the base identity: their light and parameter list.
    static std::string LightKey(int lightIndex, const MD::Light& light) {
        // For example, light 2 with one parameter (0, "Omni", 0) gives "l2[0:Omni:0;]".
        std::string key = fmt::format("l{}[", lightIndex);
        for (const auto& p : light.parameters)
            key += fmt::format("{}:{}:{};", p.type, p.text.ToCStr(), p.value);
        return key + ']';
    }

    static Int32 ElementType(const tinygltf::Node& node) {
        if (!node.extras.IsObject() || !node.extras.Has("elementType"))
            return 0;
        const auto& value = node.extras.Get("elementType");
        if (!value.IsNumber())
            throw Fault(fmt::format("node \"{}\": extras.elementType is not a number", node.name));
        // Checked here: the library's own conversion to int is undefined for a number out of range.
        double number = value.GetNumberAsDouble();
        // Written with ! so that NaN fails too. A value such as 3.5 fails as not whole.
        if (!(number >= std::numeric_limits<Int32>::min() && number <= std::numeric_limits<Int32>::max()) ||
            number != std::trunc(number))
            throw Fault(
                fmt::format("node \"{}\": extras.elementType {} is no element type code", node.name, number));
        return static_cast<Int32>(number);
    }

    // The bodies of a node and its descendants; `toElement` carries the node's points into
    // the element node's frame (glTF axes). `structure` spells the meshes and their places,
    // so that elements built alike share a base identity.
    void AddBodies(MD::Element& element, int nodeIndex, const Mat4& toElement, std::string& structure,
                   size_t depth) {
        CheckDepth(nodeIndex, depth);
        const auto& node = Item(gltf_.nodes, nodeIndex, "node");
        // A node with mesh 2 and one child without a mesh gives "m2([16 numbers]m-1())". The
        // child's matrix comes in brackets before its own part.
        structure += fmt::format("m{}(", node.mesh);
        // Points go to the element frame in glTF axes, then into host axes.
        if (node.mesh >= 0)
            element.bodies.push_back(ReadMesh(node.mesh, kGltfToHost * toElement, element.localToWorld));
        if (int light = PunctualLight(node); light >= 0) {
            element.lights.push_back(LightOf(node, light, kGltfToHost * toElement));
            structure += LightKey(light, *element.lights.back());
        }
        for (int child : node.children) {
            // The child's local matrix joins the structure text, so meshes placed differently give
            // different base identities.
            Mat4 childMatrix = NodeMatrix(Item(gltf_.nodes, child, "node"));
            structure += fmt::format("[{}]", fmt::join(childMatrix, ","));
            AddBodies(element, child, toElement * childMatrix, structure, depth + 1);
        }
        structure += ')';
    }

    std::shared_ptr<const MD::MeshBody> ReadMesh(int meshIndex, const Mat4& toHostLocal,
                                                 const ModelerAPI::Transformation& localToWorld) {
        auto body = std::make_shared<MD::MeshBody>();
        // All primitives of one mesh go into a single body.
        for (const auto& source : Item(gltf_.meshes, meshIndex, "mesh").primitives)
            AddPrimitive(*body, ReadPrimitive(source, toHostLocal), localToWorld);
        return body;
    }

    Primitive ReadPrimitive(const tinygltf::Primitive& source, const Mat4& toHostLocal) {
        Primitive p;
        auto attribute = [&](const char* name) {
            auto it = source.attributes.find(name);
            return it == source.attributes.end() ? -1 : it->second;
        };
        // A primitive without positions comes back empty: no points and no triangles.
        if (attribute("POSITION") < 0)
            return p;
        auto positions = ReadAccessor(gltf_, attribute("POSITION"), 3);
        size_t count = positions.size() / 3;
        for (size_t i = 0; i < count; ++i)
            p.points.push_back(
                ApplyPoint(toHostLocal, positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]));
        if (attribute("NORMAL") >= 0) {
            auto normals = ReadAccessor(gltf_, attribute("NORMAL"), 3);
            if (normals.size() != positions.size())
                throw Fault("a primitive has not one normal per position");
            // Normals use the normal matrix of the same transform and are then normalized again,
            // since that matrix carries a scale factor.
            Mat4 normalMatrix = NormalMatrix(toHostLocal);
            for (size_t i = 0; i < count; ++i)
                p.normals.push_back(Normalized(
                    ApplyPoint(normalMatrix, normals[i * 3], normals[i * 3 + 1], normals[i * 3 + 2])));
        }
        if (source.material >= 0)
            Item(gltf_.materials, source.material, "material");
        // This relies on ReadMaterials having added glTF's materials first and in their order, so
        // glTF material i is host material i + 1.
        p.material = source.material >= 0 ? source.material + 1 : DefaultMaterial();
        auto texture = project_.model->materials[static_cast<size_t>(p.material - 1)]->texture;
        // UVs are read only when the material has a texture; otherwise they are ignored.
        if (texture && attribute("TEXCOORD_0") >= 0) {
            p.uvs = ReadAccessor(gltf_, attribute("TEXCOORD_0"), 2);
            p.texture = texture;
            if (p.uvs.size() / 2 != count)
                throw Fault("a primitive has not one texture coordinate per position");
        }
        // Triangles checks every index against count, so the lookups in AddPrimitive stay inside
        // points, normals and uvs.
        p.triangles = Triangles(gltf_, source, count);
        return p;
    }

    // Untextured primitives become one polygon of triangular parts; textured ones one
    // polygon per triangle, whose texture mapping gives its corners their coordinates.
    static void AddPrimitive(MD::MeshBody& body, const Primitive& p,
                             const ModelerAPI::Transformation& localToWorld) {
        // Host vertex numbers count from 1 and continue across the primitives of one body, so a
        // primitive's vertex v becomes first + v.
        Int32 first = static_cast<Int32>(body.vertices.size()) + 1;
        body.vertices.insert(body.vertices.end(), p.points.begin(), p.points.end());
        MD::Polygon polygon;
        polygon.materialIndex = p.material;
        for (const auto& t : p.triangles) {
            MD::ConvexPolygon part;
            for (uint32_t v : t) {
                part.vertices.push_back(first + static_cast<Int32>(v));
                // Without normals from the file, each corner gets the triangle's face normal.
                part.normals.push_back(p.normals.empty() ? FaceNormal(p, t) : p.normals[v]);
            }
            if (p.uvs.empty()) {
                polygon.parts.push_back(std::move(part));
                continue;
            }
            MD::Polygon textured;
            textured.materialIndex = p.material;
            textured.texture = p.texture;
            textured.parts.push_back(std::move(part));
            std::array<Vertex, 3> world;
            std::array<double, 3> u, v;
            for (int k = 0; k < 3; ++k) {
                // The mapping is fitted in world coordinates, so the element's placement is
                // applied to the corners first.
                world[k] = localToWorld.Apply(p.points[t[k]]);
                u[k] = p.uvs[t[k] * 2];
                v[k] = p.uvs[t[k] * 2 + 1];
            }
            FitAxis(world, u, textured.mapping.uAxis, textured.mapping.uOffset);
            FitAxis(world, v, textured.mapping.vAxis, textured.mapping.vOffset);
            body.polygons.push_back(std::move(textured));
        }
        // Untextured triangles go into one polygon added after the textured ones. When there are
        // none, no empty polygon is added.
        if (!polygon.parts.empty())
            body.polygons.push_back(std::move(polygon));
    }

    static Vector FaceNormal(const Primitive& p, const std::array<uint32_t, 3>& t) {
        const Vertex &a = p.points[t[0]], &b = p.points[t[1]], &c = p.points[t[2]];
        Vector e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
        // The cross product of edges a→b and a→c, so corners that run counter-clockwise as seen
        // face the viewer.
        return Normalized({e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x});
    }

    const tinygltf::Model& gltf_;
    GltfProject& project_;
    // Stays 0 until DefaultMaterial first adds the material.
    Int32 defaultMaterial_ = 0;
    // Keyed by glTF image index.
    std::map<int, std::shared_ptr<const MD::Texture>> textures_;
    // Maps structure text to base identity, numbered from 1.
    std::map<std::string, uint64_t> baseIds_;
    std::vector<const tinygltf::Camera*> cameraSources_; // by camera element
};

bool IsBinary(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    in.read(magic, sizeof magic);
    // A binary glTF file begins with the four bytes "glTF". Anything else, including a file
    // shorter than four bytes, is read as JSON text.
    return in && std::memcmp(magic, "glTF", 4) == 0;
}

// An asset that requires an extension must not be loaded by a reader that does not know it:
// read without it, the model would be wrong.
void RefuseUnsupportedExtensions(const tinygltf::Model& gltf) {
    // Only required extensions are checked; optional ones load and are used only where read above.
    static const std::set<std::string> kSupported = {"KHR_lights_punctual"};
    for (const std::string& extension : gltf.extensionsRequired)
        if (!kSupported.contains(extension))
            throw Fault(fmt::format("the required extension \"{}\" is not supported", OneLine(extension)));
}

tinygltf::Model Load(const std::filesystem::path& file) {
    // Checked first so that a missing file gets its own message rather than the loader's.
    if (!std::ifstream(file, std::ios::binary))
        throw Fault("the file cannot be opened");
    tinygltf::TinyGLTF loader;
    tinygltf::Model gltf;
    std::string error, warning;
    bool loaded = IsBinary(file) ? loader.LoadBinaryFromFile(&gltf, &error, &warning, file.string())
                                 : loader.LoadASCIIFromFile(&gltf, &error, &warning, file.string());
    if (!loaded)
        throw Fault("not a valid glTF 2.0 file: " + OneLine(error.empty() ? "unreadable" : error));
    // A prefix test: "2.0" and "2.1" pass, while "1.0" and "20" fail.
    if (gltf.asset.version.rfind("2.", 0) != 0)
        throw Fault(fmt::format("glTF version \"{}\" is not 2.x", gltf.asset.version));
    RefuseUnsupportedExtensions(gltf);
    return gltf;
}

} // namespace

GltfProject ReadGltfProject(const std::filesystem::path& file) {
    GltfProject project;
    project.file = file;
    try {
        // Reader keeps a reference to the loaded model, which lives until the end of this
        // statement; Read finishes within it.
        Reader(Load(file), project).Read();
    } catch (const Fault& fault) {
        throw GltfError(fmt::format("{}: {}", file.string(), fault.what()));
    }
    return project;
}

void OpenProject(Host& host, const GltfProject& project) {
    host.model = project.model;
    host.cameras = project.cameras;
    // A file without a view, or a host without a sight, leaves the host's current camera as it
    // was.
    if (project.view && host.sight) {
        host.perspective = project.view->perspective;
        host.sight->SetCamera(project.view->camera);
    }
    constexpr API_NotifyEventID kProjectOpened = 0x4;
    host.PostProjectEvent(kProjectOpened);
}

ModelSummary Summarize(const ModelerAPI::Data::Model& model) {
    ModelSummary summary{model.elements.size(), 0, 0, model.materials.size()};
    for (const auto& element : model.elements) {
        summary.bodies += element.bodies.size();
        // A convex part of n corners counts as n - 2 triangles, so a quad counts 2. Parts with
        // fewer than 3 corners count none.
        for (const auto& body : element.bodies)
            for (const auto& polygon : body->polygons)
                for (const auto& part : polygon.parts)
                    summary.triangles += part.vertices.size() > 2 ? part.vertices.size() - 2 : 0;
    }
    return summary;
}

ModelerAPI::Vertex GltfToHost(double x, double y, double z) {
    // For example, (1, 2, 3) in glTF gives (1, -3, 2) in the host.
    return ApplyPoint(kGltfToHost, x, y, z);
}

ModelerAPI::Vertex HostToGltf(const ModelerAPI::Vertex& host) {
    return ApplyPoint(kHostToGltf, host.x, host.y, host.z);
}

} // namespace hostsim
