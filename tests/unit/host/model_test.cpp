// The host's 3D model as built in code and read through ModelerAPI.
#include "hostsim/model_builder.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Every index here counts from one. With one element, one body of one vertex and one material,
// index 0 and one past the end both throw GS::Exception, while index 1 reads.
TEST(Model, IndicesRunFromOne) {
    hostsim::ModelBuilder builder;
    hostsim::BodyBuilder body;
    body.AddVertex(0, 0, 0);
    // An empty material is added so that material index 0 fails for lying below one, not because
    // the list is empty.
    builder.AddMaterial({});
    builder.AddElement({body.Build()});
    ModelerAPI::Model model = builder.Build();
    ModelerAPI::Element element;
    EXPECT_THROW(model.GetElement(0, &element), GS::Exception);
    EXPECT_THROW(model.GetElement(2, &element), GS::Exception);
    model.GetElement(1, &element);
    ModelerAPI::MeshBody meshBody;
    EXPECT_THROW(element.GetMeshBody(0, &meshBody), GS::Exception);
    element.GetMeshBody(1, &meshBody);
    EXPECT_THROW(meshBody.GetVertex(0, ModelerAPI::CoordinateSystem::World), GS::Exception);
    ModelerAPI::Material material;
    EXPECT_THROW(model.GetMaterial(0, &material), GS::Exception);
}

// The body has only vertex 1, while the polygon names 1, 2 and 3. The body's own Build lets this
// through, so the check falls to the model builder's Build.
TEST(Model, BuildingRefusesAPolygonNamingAMissingVertex) {
    hostsim::ModelBuilder builder;
    hostsim::BodyBuilder body;
    body.AddVertex(0, 0, 0);
    body.AddPolygon(0, {{1, 2, 3}});
    builder.AddElement({body.Build()});
    EXPECT_THROW(builder.Build(), std::invalid_argument);
}

TEST(GenerateModel, MakesTheAskedSizeWithMaterialsAndTextures) {
    hostsim::GeneratedModelOptions options{.elements = 30,
                                           .polygonsPerElement = 50,
                                           .materials = 5,
                                           .texturedMaterials = 2,
                                           .textureSize = 8,
                                           .distinctBodies = 3};
    ModelerAPI::Model model = hostsim::GenerateModel(options);
    ASSERT_EQ(model.GetElementCount(), 30);
    ASSERT_EQ(model.GetMaterialCount(), 5);
    int texturedPolygons = 0, parts = 0;
    for (Int32 e = 1; e <= 30; ++e) {
        ModelerAPI::Element element;
        model.GetElement(e, &element);
        ModelerAPI::MeshBody body;
        element.GetMeshBody(1, &body);
        ASSERT_EQ(body.GetPolygonCount(), 50);
        for (Int32 p = 1; p <= 50; ++p) {
            ModelerAPI::Polygon polygon;
            body.GetPolygon(p, &polygon);
            texturedPolygons += polygon.HasPolygonTexture();
            parts += polygon.GetConvexPolygonCount();
        }
    }
    EXPECT_GT(texturedPolygons, 0);
    // There are more parts than polygons: 30 × 50 = 1500, so at least one generated polygon splits
    // into two or more convex parts.
    EXPECT_GT(parts, 30 * 50);
    ModelerAPI::Material material;
    model.GetMaterial(1, &material);
    ASSERT_TRUE(material.HasTexture());
    ModelerAPI::Texture texture;
    material.GetTexture(&texture);
    // A texture of side 8 holds 8 × 8 = 64 pixels.
    EXPECT_EQ(texture.GetPixelMapSize(), 64);

    ModelerAPI::Element first, fourth;
    model.GetElement(1, &first);
    model.GetElement(4, &fourth);
    ModelerAPI::BaseElemId a, b;
    first.GetBaseElemId(&a);
    fourth.GetBaseElemId(&b);
    // With three distinct bodies, element 4 = 1 + 3 shares element 1's base element.
    EXPECT_EQ(a, b);
    ModelerAPI::Model other = hostsim::GenerateModel(options);
    ModelerAPI::Element again;
    other.GetElement(1, &again);
    // Generation repeats itself: the same options give the same GUIDs.
    EXPECT_EQ(again.GetElemGuid(), first.GetElemGuid());
}

// Sums every world corner of the model.
double CornerSum(const ModelerAPI::Model& model) {
    // The sum reads only each polygon's first convex part, and it adds each corner's texture u, so
    // it also depends on the texture coordinates.
    double sum = 0;
    for (Int32 e = 1; e <= model.GetElementCount(); ++e) {
        ModelerAPI::Element element;
        model.GetElement(e, &element);
        ModelerAPI::MeshBody body;
        element.GetMeshBody(1, &body);
        for (Int32 p = 1; p <= body.GetPolygonCount(); ++p) {
            ModelerAPI::Polygon polygon;
            body.GetPolygon(p, &polygon);
            ModelerAPI::ConvexPolygon part;
            polygon.GetConvexPolygon(1, &part);
            for (Int32 k = 1; k <= part.GetVertexCount(); ++k) {
                auto v = body.GetVertex(part.GetVertexIndex(k), ModelerAPI::CoordinateSystem::World);
                sum += v.x + v.y + v.z + polygon.GetTextureCoordinate(v).u;
            }
        }
    }
    return sum;
}

// Each of eight threads sums the same model object. Exact equality with the one-thread sum holds
// because every thread adds the same values in the same order.
TEST(Model, ManyThreadsReadOneModelAlike) {
    ModelerAPI::Model model = hostsim::GenerateModel({.elements = 40, .polygonsPerElement = 40});
    const double expected = CornerSum(model);
    std::vector<double> sums(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < sums.size(); ++t)
        threads.emplace_back([&, t] { sums[t] = CornerSum(model); });
    for (auto& thread : threads)
        thread.join();
    for (double sum : sums)
        EXPECT_EQ(sum, expected);
}

} // namespace
