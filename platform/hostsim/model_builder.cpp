/*
 * Builds host model data in memory for tests and benchmarks. BodyBuilder gathers vertices and
 * polygons into one mesh body, and ModelBuilder gathers materials, layers and elements; BuildData
 * checks every body's vertex indices and normals, copies the model and indexes its elements by
 * GUID. GenerateModelData makes the same kind of model by formula: materials first, then elements
 * that share bodies, with GUIDs, placements and materials that depend only on the options and the
 * element's index. Vertices, materials and element positions are all counted from 1.
 */
#include "hostsim/model_builder.h"

#include <fmt/format.h>

#include <cmath>
#include <iterator>
#include <stdexcept>

namespace hostsim {

// Pixels are stored row by row, y outer and x inner. A negative size gives no pixels, because the
// loops do not run and the reserve clamps to 0. The default pattern at (1, 2) is 252, 7, 26, 3.
std::shared_ptr<MD::Texture> MakeTexture(const std::string& name, Int32 width, Int32 height,
                                         const std::function<ARGBPixel(Int32, Int32)>& pixel) {
    auto texture = std::make_shared<MD::Texture>();
    texture->name = GS::UniString(name.c_str());
    texture->pixelXSize = width;
    texture->pixelYSize = height;
    texture->pixels.reserve(static_cast<size_t>(std::max(width, 0)) *
                            static_cast<size_t>(std::max(height, 0)));
    for (Int32 y = 0; y < height; ++y)
        for (Int32 x = 0; x < width; ++x)
            texture->pixels.push_back(
                pixel ? pixel(x, y)
                      : ARGBPixel{static_cast<uint8_t>(255 - (x + y) % 7), static_cast<uint8_t>(x * 7),
                                  static_cast<uint8_t>(y * 13), static_cast<uint8_t>(x ^ y)});
    return texture;
}

// Only the translation column is written; every other entry keeps the Transformation's default
// value.
ModelerAPI::Transformation Translation(double x, double y, double z) {
    ModelerAPI::Transformation t;
    t.matrix[0][3] = x;
    t.matrix[1][3] = y;
    t.matrix[2][3] = z;
    return t;
}

// The size after the push is the new vertex's index, so the first vertex is 1, the range CheckBody
// enforces.
Int32 BodyBuilder::AddVertex(double x, double y, double z) {
    body.vertices.push_back({x, y, z});
    return static_cast<Int32>(body.vertices.size());
}

// Each part gets one copy of the normal per corner, which satisfies CheckBody. The returned
// reference points into body.polygons, so a later push_back may move it.
MD::Polygon& BodyBuilder::AddPolygon(Int32 material, const std::vector<std::vector<Int32>>& parts,
                                     ModelerAPI::Vector normal) {
    MD::Polygon polygon;
    polygon.materialIndex = material;
    for (const auto& vertices : parts)
        polygon.parts.push_back({vertices, std::vector<ModelerAPI::Vector>(vertices.size(), normal)});
    body.polygons.push_back(std::move(polygon));
    return body.polygons.back();
}

// The body is copied into the shared object, so later additions to the builder do not reach bodies
// already built.
std::shared_ptr<const MD::MeshBody> BodyBuilder::Build() const {
    return std::make_shared<const MD::MeshBody>(body);
}

// Any index the caller set is overwritten, which numbers materials 1, 2, 3 in the order they are
// added.
Int32 ModelBuilder::AddMaterial(MD::Material material) {
    material.index = static_cast<Int32>(model_.materials.size()) + 1;
    model_.materials.push_back(std::make_shared<const MD::Material>(std::move(material)));
    return model_.materials.back()->index;
}

Int32 ModelBuilder::AddLayer(Int32 index, const std::string& name, bool deleted) {
    model_.layers.push_back({index, GS::UniString(name.c_str(), GS::CC_UTF8), deleted});
    return index;
}

// The GUID is always generated here; callers replace it through the returned reference. baseElemId
// is the element's position, counted from 1.
MD::Element& ModelBuilder::AddElement(std::vector<std::shared_ptr<const MD::MeshBody>> bodies,
                                      const ModelerAPI::Transformation& localToWorld) {
    MD::Element element;
    element.guid = GS::Guid::Generate();
    element.baseElemId = model_.elements.size() + 1;
    element.localToWorld = localToWorld;
    element.bodies = std::move(bodies);
    model_.elements.push_back(std::move(element));
    return model_.elements.back();
}

namespace {

// Throws at the first bad part. With 4 vertices, an index of 5 gives "a convex part names vertex 5
// of 4".
void CheckBody(const MD::MeshBody& body) {
    for (const auto& polygon : body.polygons)
        for (const auto& part : polygon.parts) {
            if (part.normals.size() != part.vertices.size())
                throw std::invalid_argument("a convex part needs one normal per vertex");
            for (Int32 v : part.vertices)
                if (v < 1 || static_cast<size_t>(v) > body.vertices.size())
                    throw std::invalid_argument(
                        fmt::format("a convex part names vertex {} of {}", v, body.vertices.size()));
        }
}

} // namespace

// Maps each GUID to its element's position counted from 1; the index is cleared first, so it can
// be rebuilt after edits.
void IndexElements(MD::Model& model) {
    model.indexByGuid.clear();
    model.indexByGuid.reserve(model.elements.size());
    for (size_t i = 0; i < model.elements.size(); ++i)
        model.indexByGuid.emplace(model.elements[i].guid, static_cast<Int32>(i + 1));
}

// Every body is checked before the copy; a body shared by several elements is checked once for
// each of them.
std::shared_ptr<const MD::Model> ModelBuilder::BuildData() const {
    for (const auto& element : model_.elements)
        for (const auto& body : element.bodies)
            CheckBody(*body);
    auto model = std::make_shared<MD::Model>(model_);
    IndexElements(*model);
    return model;
}

ModelerAPI::Model ModelBuilder::Build() const {
    return ModelerAPI::Model(BuildData());
}

namespace {

// Values cycle with i. For example, i = 6 gives type 0, transparency 0.5 and colour (0.25, 0, 1).
// Only the first texturedMaterials materials get a texture.
MD::Material GeneratedMaterial(Int32 i, const GeneratedModelOptions& options) {
    MD::Material material;
    material.name = GS::UniString(fmt::format("Material {}", i).c_str());
    material.type = i % 3;
    material.transparency = (i % 4) * 0.25;
    material.surfaceColor = {(i % 5) / 4.0, (i % 3) / 2.0, (i % 7) / 6.0};
    material.specularReflection = 0.5;
    if (i <= options.texturedMaterials)
        material.texture =
            MakeTexture(fmt::format("Texture {}", i), options.textureSize, options.textureSize);
    return material;
}

// A grid of quads, `columns` wide, in the element's own plane z = 0.
std::shared_ptr<const MD::MeshBody> GeneratedBody(const GeneratedModelOptions& options,
                                                  const MD::Model& model, Int32 seed) {
    const Int32 count = options.polygonsPerElement;
    // Near-square grid: a count of 100 gives 10 by 10. A count of 10 gives 4 columns and 3 rows,
    // so the last row is only partly filled.
    const Int32 columns = std::max(1, static_cast<Int32>(std::ceil(std::sqrt(count))));
    const Int32 rows = (count + columns - 1) / columns;
    BodyBuilder b;
    for (Int32 r = 0; r <= rows; ++r)
        for (Int32 c = 0; c <= columns; ++c)
            b.AddVertex(c * 0.1, r * 0.1, 0.0);
    // The grid has columns + 1 vertices per row, counted from 1.
    auto at = [&](Int32 c, Int32 r) { return r * (columns + 1) + c + 1; };
    for (Int32 i = 0; i < count; ++i) {
        Int32 c = i % columns, r = i / columns;
        Int32 v0 = at(c, r), v1 = at(c + 1, r), v2 = at(c + 1, r + 1), v3 = at(c, r + 1);
        // The seed shifts where the material cycle starts. Seed 2 with 16 materials gives polygon
        // 0 material 3; without materials every polygon gets 0.
        Int32 material = options.materials > 0 ? 1 + (i + seed) % options.materials : 0;
        // Every seventh quad is split along its v0–v2 diagonal into two triangles.
        auto parts = i % 7 == 6 ? std::vector<std::vector<Int32>>{{v0, v1, v2}, {v0, v2, v3}}
                                : std::vector<std::vector<Int32>>{{v0, v1, v2, v3}};
        MD::Polygon& polygon = b.AddPolygon(material, parts);
        // This reads the model's materials, so they must be added before any body is generated.
        if (material > 0)
            polygon.texture = model.materials[static_cast<size_t>(material) - 1]->texture;
    }
    return b.Build();
}

// Moved on a grid of 12-metre cells, turned about z in steps of 30 degrees, every fifth
// one mirrored in its own x.
ModelerAPI::Transformation VariedPlacement(Int32 e) {
    // For e = 123: x = 276, y = 12, z = 0, turned 90 degrees. The mirror negates only the first
    // column, which holds the local x axis.
    ModelerAPI::Transformation t = Translation((e % 100) * 12.0, (e / 100) * 12.0, (e % 3) * 0.5);
    const double angle = (e % 12) * 3.14159265358979323846 / 6.0;
    const double mirror = e % 5 == 0 ? -1.0 : 1.0;
    t.matrix[0][0] = std::cos(angle) * mirror;
    t.matrix[0][1] = -std::sin(angle);
    t.matrix[1][0] = std::sin(angle) * mirror;
    t.matrix[1][1] = std::cos(angle);
    return t;
}

} // namespace

Int32 GeneratedTypeCode(Int32 index) {
    // Index 13 modulo 400 gives a curtain wall; every other index cycles through the 24 entries
    // below. Index 37 gives entry 13.
    static constexpr Int32 kRound[] = {1, 1, 1, 1, 5, 8, 8, 3, 70, 4, 4, 2, 71, 38, 40, 6, 6, 6, 6, 6, 10, 51, 47, 6};
    if (index % 400 == 13)
        return HostElemType::CurtainWall;
    return kRound[index % static_cast<Int32>(std::size(kRound))];
}

// A negative count gives no parameters, and the kind text is set only when there is at least one.
std::shared_ptr<MD::Light> MakeLight(const std::string& kind, Int32 parameterCount,
                                     ModelerAPI::Vertex position) {
    auto light = std::make_shared<MD::Light>();
    light->position = position;
    light->parameters.resize(static_cast<size_t>(std::max(parameterCount, 0)));
    if (!light->parameters.empty())
        light->parameters[0].text = GS::UniString(kind.c_str());
    return light;
}

std::shared_ptr<const MD::Model> GenerateModelData(const GeneratedModelOptions& options) {
    auto model = std::make_shared<MD::Model>();
    // Materials come first because GeneratedBody takes textures from them.
    for (Int32 i = 1; i <= options.materials; ++i) {
        MD::Material material = GeneratedMaterial(i, options);
        material.index = i;
        model->materials.push_back(std::make_shared<const MD::Material>(std::move(material)));
    }
    // 0 means that every element gets its own body.
    const Int32 distinct = options.distinctBodies > 0 ? options.distinctBodies : options.elements;
    std::vector<std::shared_ptr<const MD::MeshBody>> bodies;
    // One light is shared by every lamp element.
    std::shared_ptr<const MD::Light> lamp = MakeLight("Omni", 12, {0.5, 0.5, 2.0});
    for (Int32 l = 1; l <= options.layers; ++l)
        model->layers.push_back({l, GS::UniString(fmt::format("Layer {}", l).c_str())});
    for (Int32 e = 0; e < options.elements; ++e) {
        // Shapes appear in increasing order, so body k is generated exactly once, at the first
        // element whose shape is k.
        Int32 shape = e % distinct;
        if (shape == static_cast<Int32>(bodies.size()))
            bodies.push_back(GeneratedBody(options, *model, shape));
        MD::Element element;
        // The last 12 hex digits are e + 1; element 0 ends in 000000000001, the same every run.
        element.guid = GS::Guid(fmt::format("00000000-0000-4000-8000-{:012X}", e + 1));
        // Elements that share a body share its id. Lamps are given distinct + 1 below, one id
        // above every shape.
        element.baseElemId = static_cast<uint64_t>(shape) + 1;
        // Only the first changedElements elements get the incremented genId.
        element.genId = options.genId + (e < options.changedElements ? 1 : 0);
        element.localToWorld =
            options.mixedTypes ? VariedPlacement(e) : Translation((e % 100) * 12.0, (e / 100) * 12.0, 0.0);
        element.typeCode = options.mixedTypes ? GeneratedTypeCode(e) : 0;
        element.bodies = {bodies[static_cast<size_t>(shape)]};
        // Layers are assigned 1 to layers in turn; 0 means no layer.
        element.layer = options.layers > 0 ? e % options.layers + 1 : 0;
        if (options.titled)
            element.title = GS::UniString(fmt::format("Element {}", e + 1).c_str());
        // The stride is elements / lamps, at least 1. For 100 elements and 3 lamps the stride is
        // 33, so lamps sit at 0, 33 and 66; element 99 is excluded because 99 / 33 = 3 is not
        // below 3.
        if (options.lamps > 0 && e % std::max(1, options.elements / options.lamps) == 0 &&
            e / std::max(1, options.elements / options.lamps) < options.lamps) {
            element.lights = {lamp};
            element.baseElemId = static_cast<uint64_t>(distinct) + 1;
        }
        model->elements.push_back(std::move(element));
    }
    // Indexing is done once, after every element has been pushed.
    IndexElements(*model);
    return model;
}

ModelerAPI::Model GenerateModel(const GeneratedModelOptions& options) {
    return ModelerAPI::Model(GenerateModelData(options));
}

} // namespace hostsim
