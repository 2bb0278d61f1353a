// Host materials converted into the renderer's material entries and "Material" XML.
#include "mesh/material_conversion.h"
#include "mesh_fixtures.h"

#include "hostsim/sandbox.h"
#include "util/string_conv.h"

#include <gtest/gtest.h>

#include <numbers>

namespace fs = std::filesystem;
namespace MD = ModelerAPI::Data;

namespace {

// Expected XML for Brick(). The opacity 0.75 is 1 minus the transparency of 0.25, and #FF7F00 is
// {1, 0.5, 0} with 0.5 × 255 = 127.5 truncated to 0x7F. The specular value comes from
// specularReflection; the other values are fixed for this data.
const char* const kBrickXml =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Material><Name>Brick</Name><Type>Custom</Type><Opacity>0.750000</Opacity>"
    "<DiffuseColor>#FF7F00</DiffuseColor><EmissiveColor>#000000</EmissiveColor>"
    "<EmissiveStrength>0</EmissiveStrength><TintColor>#FFFFFF</TintColor><Roughness>0.40</Roughness>"
    "<BumpAmount>0.10</BumpAmount><Metallic>0</Metallic><Specular>0.5</Specular>"
    "<IndexOfRefraction>1.52</IndexOfRefraction><IsSolidGlass>false</IsSolidGlass>"
    "<TextureWidth>1.00</TextureWidth><TextureHeight>1.00</TextureHeight></Material>";

// Type 3 is kept as the entry's type, while the XML writes its Type as Custom.
MD::Material Brick() {
    MD::Material m;
    m.name = GS::UniString("Brick");
    m.type = 3;
    m.transparency = 0.25;
    m.surfaceColor = {1.0, 0.5, 0.0};
    m.specularReflection = 0.5;
    return m;
}

// Wraps the data in a Material that shares it as const. The index is set on the data before
// wrapping.
ModelerAPI::Material Make(MD::Material data, Int32 index = 5) {
    data.index = index;
    return ModelerAPI::Material(std::make_shared<const MD::Material>(std::move(data)));
}

// A material-type attribute index, the form ConvertMaterial takes.
ModelerAPI::AttributeIndex MaterialIndex(Int32 index) {
    return ModelerAPI::AttributeIndex(ModelerAPI::MaterialAttributeType, index);
}

using Converter = std::function<std::shared_ptr<MeshUtil::MaterialData>(const ModelerAPI::Material&, int,
                                                                        const std::u16string&)>;
// Runs both converters through the same tests, so their entries and XML must be identical.
struct ConverterCase {
    const char* name;
    Converter convert;
    friend void PrintTo(const ConverterCase& c, std::ostream* os) { *os << c.name; }
};

class MaterialConverters : public ::testing::TestWithParam<ConverterCase> {
protected:
    hostsim::Sandbox sandbox;
    // The sandbox root, as UTF-16, is the folder the texture images are written to.
    std::u16string folder = U16(sandbox.root);
};

TEST_P(MaterialConverters, TheBrickExampleGivesThisXml) {
    auto entry = GetParam().convert(Make(Brick()), 5, folder);
    EXPECT_EQ(entry->index, 5);
    EXPECT_EQ(entry->polygonIndex, 5);
    EXPECT_EQ(entry->name, u"Brick");
    EXPECT_EQ(entry->type, 3);
    EXPECT_EQ(entry->texture, nullptr);
    EXPECT_EQ(WStringToUtf8(entry->xml), kBrickXml);
}

TEST_P(MaterialConverters, ATextureRotatedByAQuarterTurnIsDescribedWithItsImage) {
    MD::Material data = Brick();
    auto texture = hostsim::MakeTexture("Bricks", 4, 4);
    texture->xSize = 2.5;
    texture->ySize = 0.75;
    data.texture = texture;
    data.textureRotationAngle = std::numbers::pi / 2;
    auto entry = GetParam().convert(Make(data), 5, folder);

    ASSERT_NE(entry->texture, nullptr);
    // The image is named after the index passed in (5), joined to the folder with a backslash.
    std::string path = WStringToUtf8(folder) + "\\texture5.png";
    EXPECT_EQ(WStringToUtf8(entry->texture->filePath), path);
    std::string expected = kBrickXml;
    // The texture part goes just before the closing tag. Width and height come from the texture's
    // xSize and ySize with six decimals, and a quarter turn is written as -90.
    expected.insert(expected.find("</Material>"),
                    "<DiffuseTexture><Filepath>" + path +
                        "</Filepath><Brightness>1.0</Brightness><IsInverted>false</IsInverted>"
                        "<UseExplicitTransformation>true</UseExplicitTransformation><Width>2.500000</Width>"
                        "<Height>0.750000</Height><U_Offset>0.0</U_Offset><V_Offset>0.0</V_Offset>"
                        "<Rotation>-90.000000</Rotation></DiffuseTexture>");
    EXPECT_EQ(WStringToUtf8(entry->xml), expected);
    // The written file must decode as a PNG.
    EXPECT_TRUE(DecodePng(sandbox.root / "texture5.png").ok);
}

// Degrees with the sign reversed, in C's "%f": no rotation is written as minus zero.
TEST_P(MaterialConverters, TheTextureRotationIsWrittenInDegreesWithTheSignReversed) {
    // Negating 0 gives minus zero, which "%f" prints with its sign. pi/2 gives -90, and -pi gives
    // 180.
    const std::pair<double, std::string> cases[] = {
        {0.0, "-0.000000"}, {std::numbers::pi / 2, "-90.000000"}, {-std::numbers::pi, "180.000000"}};
    for (const auto& [angle, text] : cases) {
        MD::Material data = Brick();
        data.texture = hostsim::MakeTexture("Bricks", 2, 2);
        data.textureRotationAngle = angle;
        std::string xml = WStringToUtf8(GetParam().convert(Make(data), 5, folder)->xml);
        EXPECT_NE(xml.find("<Rotation>" + text + "</Rotation>"), std::string::npos) << angle << ": " << xml;
    }
}

TEST_P(MaterialConverters, ATextureWhoseImageFailsLeavesNoTexturePart) {
    MD::Material data = Brick();
    // A 0 × 0 image cannot be written, so the entry keeps the untextured XML and has no texture.
    data.texture = hostsim::MakeTexture("Bricks", 0, 0);
    auto entry = GetParam().convert(Make(data), 5, folder);
    EXPECT_EQ(entry->name, u"Brick");
    EXPECT_EQ(entry->texture, nullptr);
    EXPECT_EQ(WStringToUtf8(entry->xml), kBrickXml);
}

TEST_P(MaterialConverters, ATextureTheHostCannotReadLeavesNoTexturePart) {
    CapturedLog log;
    MD::Material data = Brick();
    auto texture = hostsim::MakeTexture("Bricks", 2, 2);
    texture->failPixelRead = true;
    data.texture = texture;
    auto entry = GetParam().convert(Make(data), 5, folder);
    EXPECT_EQ(entry->texture, nullptr);
    EXPECT_EQ(WStringToUtf8(entry->xml), kBrickXml);
}

TEST_P(MaterialConverters, NamesAreEscapedInTheXml) {
    MD::Material data = Brick();
    data.name = GS::UniString("Tiles & Grout <old>");
    auto entry = GetParam().convert(Make(data), 5, folder);
    // The entry keeps the raw name; only the XML escapes &, < and >.
    EXPECT_EQ(entry->name, u"Tiles & Grout <old>");
    EXPECT_NE(WStringToUtf8(entry->xml).find("<Name>Tiles &amp; Grout &lt;old&gt;</Name>"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Converters, MaterialConverters,
    ::testing::Values(ConverterCase{"ConvertMaterial",
                                    [](const ModelerAPI::Material& m, int index,
                                       const std::u16string& folder) {
                                        // ConvertMaterial needs an attribute index, so it is
                                        // wrapped; ConvertMaterialByIndex already has the shared
                                        // signature.
                                        return MeshUtil::ConvertMaterial(m, MaterialIndex(index), folder);
                                    }},
                      ConverterCase{"ConvertMaterialByIndex", &MeshUtil::ConvertMaterialByIndex}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertMaterial, LogsATextureTheHostCannotRead) {
    hostsim::Sandbox sandbox;
    CapturedLog log;
    MD::Material data = Brick();
    auto texture = hostsim::MakeTexture("Bricks", 2, 2);
    texture->failPixelRead = true;
    data.texture = texture;
    MeshUtil::ConvertMaterial(Make(data), MaterialIndex(5), U16(sandbox.root));
    // An unreadable texture is logged at error level and names the cause.
    EXPECT_NE(log.Text().find("[error]"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("the texture's pixels cannot be read"), std::string::npos) << log.Text();
}

TEST(ConvertPolygonTextureMaterial, NamesTheEntryAfterMaterialAndTexture) {
    hostsim::Sandbox sandbox;
    auto polygonTexture = hostsim::MakeTexture("Oak", 3, 3);
    polygonTexture->xSize = 4.0;
    auto entry = MeshUtil::ConvertPolygonTextureMaterial(
        Make(Brick()), 9, ModelerAPI::Texture(polygonTexture), U16(sandbox.root));
    // The entry is named material, then texture. Index 9 gives both the entry index and the file
    // texture9.png.
    EXPECT_EQ(entry->name, u"Brick - Oak");
    EXPECT_EQ(entry->index, 9);
    EXPECT_EQ(entry->polygonIndex, 9);
    ASSERT_NE(entry->texture, nullptr);
    EXPECT_EQ(entry->texture->fileName, u"texture9.png");
    std::string xml = WStringToUtf8(entry->xml);
    EXPECT_NE(xml.find("<Name>Brick - Oak</Name>"), std::string::npos);
    // The width comes from the polygon texture's xSize of 4.
    EXPECT_NE(xml.find("<Width>4.000000</Width>"), std::string::npos);
}

TEST(ConvertPolygonTextureMaterial, KeepsTheTexturedNameWhenTheImageFails) {
    hostsim::Sandbox sandbox;
    auto entry = MeshUtil::ConvertPolygonTextureMaterial(
        Make(Brick()), 9, ModelerAPI::Texture(hostsim::MakeTexture("Oak", 0, 0)), U16(sandbox.root));
    // The joined name is kept even though no texture part is written.
    EXPECT_EQ(entry->name, u"Brick - Oak");
    EXPECT_EQ(entry->texture, nullptr);
    EXPECT_EQ(WStringToUtf8(entry->xml).find("DiffuseTexture"), std::string::npos);
}

TEST(MakeTexturedMaterialName, JoinsTheNamesOfAnyScript) {
    // The "{} - {}" pattern joins UTF-16 names, accented or CJK alike.
    EXPECT_EQ(MeshUtil::MakeTexturedMaterialName("{} - {}", GS::UniString(u"Béton"), GS::UniString(u"木纹")),
              u"Béton - 木纹");
}

// A change applied to Brick() and an XML fragment that must then appear.
struct PropertyCase {
    const char* name;
    std::function<void(MD::Material&)> change;
    std::string element;
    friend void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }
};

class MaterialProperties : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(MaterialProperties, AreWrittenAsTheRendererReadsThem) {
    MD::Material data = Brick();
    GetParam().change(data);
    // Brick has no texture unless a case adds one, so an empty folder is enough here.
    auto entry = MeshUtil::ConvertMaterialByIndex(Make(data), 1, u"");
    EXPECT_NE(WStringToUtf8(entry->xml).find(GetParam().element), std::string::npos)
        << WStringToUtf8(entry->xml);
}

// Transparency 0 and 1 become Opacity 1 and 0. A specular of 0.3 shows that 17 significant digits
// are written, and an emission colour uses the same #RRGGBB form.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaterialProperties,
    ::testing::Values(
        PropertyCase{"opaque", [](MD::Material& m) { m.transparency = 0.0; }, "<Opacity>1.000000</Opacity>"},
        PropertyCase{"transparent", [](MD::Material& m) { m.transparency = 1.0; },
                     "<Opacity>0.000000</Opacity>"},
        PropertyCase{"specular_with_17_digits", [](MD::Material& m) { m.specularReflection = 0.3; },
                     "<Specular>0.29999999999999999</Specular>"},
        PropertyCase{"emission",
                     [](MD::Material& m) {
                         m.emissionColor = {0.0, 0.0, 1.0};
                     },
                     "<EmissiveColor>#0000FF</EmissiveColor>"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ColorCase {
    const char* name;
    ModelerAPI::Color color;
    std::u16string text;
    friend void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.name; }
};

class FormatColor : public ::testing::TestWithParam<ColorCase> {};

TEST_P(FormatColor, GivesHashAndSixUpperCaseDigits) {
    EXPECT_EQ(MeshUtil::FormatColor(GetParam().color), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatColor,
                         ::testing::Values(ColorCase{"example", {1.0, 0.5, 0.0}, u"#FF7F00"},
                                           ColorCase{"black", {0.0, 0.0, 0.0}, u"#000000"},
                                           ColorCase{"white", {1.0, 1.0, 1.0}, u"#FFFFFF"},
                                           ColorCase{"truncated_not_rounded", {0.999, 0.01, 0.5}, u"#FE027F"},
                                           ColorCase{"above_one_wraps", {1.2, 2.0, 1.0}, u"#32FEFF"},
                                           ColorCase{
                                               "negative_keeps_low_bits", {-0.5, -1.0, 0.0}, u"#810100"}),
                         [](const auto& info) { return std::string(info.param.name); });

// fmt::runtime defers the check to run time, so the Color formatter's rejection of any
// presentation type surfaces as a format_error with this message.
TEST(ColorFormatter, RefusesAPresentationType) {
    try {
        (void)fmt::format(fmt::runtime("{:x}"), ModelerAPI::Color{1.0, 1.0, 1.0});
        FAIL() << "no error";
    } catch (const fmt::format_error& e) {
        EXPECT_STREQ(e.what(), "invalid type specifier");
    }
}

} // namespace
