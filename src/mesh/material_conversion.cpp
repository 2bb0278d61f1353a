/*
 * Turns a host material into a MaterialData entry holding its index, name, type and an XML
 * description, plus a PNG of its texture when one is written. The three public converters share
 * NewEntry and Describe. They differ in the entry's name and in how the image is made: under the
 * material's own name with a guarded or an unguarded writer, or under a joined
 * material-and-texture name with a polygon's texture. Describe fills a boost property tree and
 * WriteXml prints it under a Material root as UTF-8, then converts it to UTF-16.
 */
#include "mesh/material_conversion.h"

#include "mesh/texture_images.h"
#include "util/string_conv.h"

#include <boost/property_tree/xml_parser.hpp>
#include <spdlog/spdlog.h>

#include <numbers>
#include <sstream>

namespace MeshUtil {
namespace {

namespace pt = boost::property_tree;
// Values go into the trees as strings: a literal would be written through a stream made and
// dropped for each value, which costs more than the rest of a material's conversion.
using namespace std::string_literals;

std::string Fixed(double value) {
    // Six decimals, for example 0.25 gives 0.250000.
    return fmt::format("{:f}", value);
}

std::shared_ptr<MaterialData> NewEntry(const ModelerAPI::Material& material, int index, std::u16string name) {
    auto entry = std::make_shared<MaterialData>();
    entry->index = index;
    // The polygon index starts out equal to the material index.
    entry->polygonIndex = index;
    entry->name = std::move(name);
    entry->type = material.GetType();
    return entry;
}

std::u16string WriteXml(const pt::ptree& material) {
    pt::ptree root;
    root.add_child("Material", material);
    std::ostringstream out;
    // Zero indent characters, so nested elements are not indented; the declaration names utf-8.
    pt::write_xml(out, root, pt::xml_writer_make_settings<std::string>(' ', 0, "utf-8"));
    return Utf8ToWString(out.str());
}

// The entry's description, with a texture part when an image was written.
void Describe(MaterialData& entry, const ModelerAPI::Material& material, std::shared_ptr<TextureData> image,
              const ModelerAPI::Texture& texture) {
    pt::ptree tree;
    PutMaterialProperties(material, tree, entry.name);
    // Without an image the tree gets no DiffuseTexture and entry.texture stays as NewEntry left
    // it.
    if (image) {
        pt::ptree diffuse;
        diffuse.put("Filepath", WStringToUtf8(image->filePath));
        PutTextureProperties(material, texture, diffuse);
        tree.add_child("DiffuseTexture", diffuse);
        entry.texture = std::move(image);
    }
    entry.xml = WriteXml(tree);
}

// The material under its own name, with the image that writeImage makes of its texture.
template <class WriteImage>
std::shared_ptr<MaterialData> ConvertUnderOwnName(const ModelerAPI::Material& material, int index,
                                                  WriteImage writeImage) {
    auto entry = NewEntry(material, index, UniStringToWString(material.GetName()));
    ModelerAPI::Texture texture;
    std::shared_ptr<TextureData> image;
    // writeImage runs only for textured materials; otherwise a default Texture reaches Describe,
    // which does not use it because the image is null.
    if (material.HasTexture()) {
        material.GetTexture(&texture);
        image = writeImage(texture);
    }
    Describe(*entry, material, std::move(image), texture);
    return entry;
}

} // namespace

std::shared_ptr<MaterialData> ConvertMaterial(const ModelerAPI::Material& material,
                                              const ModelerAPI::AttributeIndex& materialIndex,
                                              const std::u16string& textureFolder) {
    return ConvertUnderOwnName(material, materialIndex.GetIndex(), [&](const ModelerAPI::Texture& texture) {
        // One texture the host cannot give must not stop the material pass.
        try {
            return WriteTexturePng(texture, materialIndex, textureFolder);
        } catch (const std::exception& e) {
            SPDLOG_ERROR("The texture of material {} was not written: {}", materialIndex.GetIndex(),
                         e.what());
        }
        return std::shared_ptr<TextureData>();
    });
}

std::shared_ptr<MaterialData> ConvertMaterialByIndex(const ModelerAPI::Material& material, int materialIndex,
                                                     const std::u16string& textureFolder) {
    return ConvertUnderOwnName(material, materialIndex, [&](const ModelerAPI::Texture& texture) {
        // This writer is not wrapped, so its exceptions reach the caller of
        // ConvertMaterialByIndex.
        return WriteTexturePngByIndex(texture, materialIndex, textureFolder);
    });
}

std::shared_ptr<MaterialData> ConvertPolygonTextureMaterial(const ModelerAPI::Material& material,
                                                            int materialIndex,
                                                            const ModelerAPI::Texture& polygonTexture,
                                                            const std::u16string& textureFolder) {
    // Both names are joined, for example Brick - Rough for material Brick and texture Rough. A
    // null image from the writer leaves out the texture part.
    auto entry = NewEntry(material, materialIndex,
                          MakeTexturedMaterialName("{} - {}", material.GetName(), polygonTexture.GetName()));
    Describe(*entry, material, WriteTexturePngByIndex(polygonTexture, materialIndex, textureFolder),
             polygonTexture);
    return entry;
}

void PutMaterialProperties(const ModelerAPI::Material& material, pt::ptree& tree,
                           const std::u16string& name) {
    tree.put("Name", WStringToUtf8(name));
    tree.put("Type", "Custom"s);
    // Example: a transparency of 0.3 gives Opacity 0.700000.
    tree.put("Opacity", Fixed(1.0 - material.GetTransparency()));
    tree.put("DiffuseColor", WStringToUtf8(FormatColor(material.GetSurfaceColor())));
    tree.put("EmissiveColor", WStringToUtf8(FormatColor(material.GetEmissionColor())));
    tree.put("EmissiveStrength", "0"s);
    tree.put("TintColor", "#FFFFFF"s);
    tree.put("Roughness", "0.40"s);
    tree.put("BumpAmount", "0.10"s);
    tree.put("Metallic", "0"s);
    // Unlike the other fields, this double goes through the tree's stream conversion rather than a
    // prepared string.
    tree.put("Specular", material.GetSpecularReflection());
    tree.put("IndexOfRefraction", "1.52"s);
    tree.put("IsSolidGlass", "false"s);
    tree.put("TextureWidth", "1.00"s);
    tree.put("TextureHeight", "1.00"s);
}

void PutTextureProperties(const ModelerAPI::Material& material, const ModelerAPI::Texture& texture,
                          pt::ptree& tree) {
    tree.put("Brightness", "1.0"s);
    tree.put("IsInverted", "false"s);
    tree.put("UseExplicitTransformation", "true"s);
    tree.put("Width", Fixed(texture.GetXSize()));
    tree.put("Height", Fixed(texture.GetYSize()));
    tree.put("U_Offset", "0.0"s);
    tree.put("V_Offset", "0.0"s);
    // Radians to degrees, negated: an angle of pi/2 gives -90.000000.
    tree.put("Rotation", Fixed(-(material.GetTextureRotationAngle() / std::numbers::pi * 180.0)));
}

std::u16string FormatColor(const ModelerAPI::Color& color) {
    return Utf8ToWString(fmt::format("{}", color));
}

std::u16string MakeTexturedMaterialName(std::string_view format, const GS::UniString& materialName,
                                        const GS::UniString& textureName) {
    // fmt::runtime moves the format check to run time, where a format asking for more than two
    // arguments throws fmt::format_error.
    return Utf8ToWString(
        fmt::format(fmt::runtime(format), UniStringToString(materialName), UniStringToString(textureName)));
}

} // namespace MeshUtil
