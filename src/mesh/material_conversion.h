/*
 * Declares the conversion of a host material into a shared MaterialData record, either whole, by
 * an integer index or with a polygon's own texture, and the helpers that write material and
 * texture properties into a property tree. A fmt formatter beside them prints host colours as hex
 * strings.
 */
#pragma once
// Host materials turned into what the renderer receives: a name and a "Material" XML
// description, with the texture image written beside it.
#include "GSRoot.hpp"
#include "ModelerAPI.hpp"
#include "mesh/mesh_handler.h"

#include <boost/property_tree/ptree.hpp>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>

// "#RRGGBB" of a host colour: each channel times 255, truncated, its low 8 bits.
struct ColorFormatter {
    // Accepts only an empty specification, as in {}; anything before the closing brace, such as
    // {:x}, throws a format error.
    constexpr auto parse(fmt::format_parse_context& ctx) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it != '}')
            throw fmt::format_error("invalid type specifier");
        return it;
    }
    auto format(const ModelerAPI::Color& color, fmt::format_context& ctx) const {
        return fmt::format_to(ctx.out(), "#{:02X}{:02X}{:02X}", Channel(color.red), Channel(color.green),
                              Channel(color.blue));
    }
    static unsigned Channel(double value) {
        // A channel of 0.5 gives 127.5, truncated to 127 and printed 7F; a channel of 1.2 gives
        // 306, whose low 8 bits are 50, printed 32, so values outside 0 to 1 wrap.
        return static_cast<uint8_t>(static_cast<int64_t>(value * 255.0));
    }
};

// Lets any fmt formatting call take a ModelerAPI::Color with a plain {} placeholder.
template <> struct fmt::formatter<ModelerAPI::Color> : ColorFormatter {};

namespace MeshUtil {

std::shared_ptr<MaterialData> ConvertMaterial(const ModelerAPI::Material& material,
                                              const ModelerAPI::AttributeIndex& materialIndex,
                                              const std::u16string& textureFolder);
std::shared_ptr<MaterialData> ConvertMaterialByIndex(const ModelerAPI::Material& material, int materialIndex,
                                                     const std::u16string& textureFolder);
std::shared_ptr<MaterialData> ConvertPolygonTextureMaterial(const ModelerAPI::Material& material,
                                                            int materialIndex,
                                                            const ModelerAPI::Texture& polygonTexture,
                                                            const std::u16string& textureFolder);

void PutMaterialProperties(const ModelerAPI::Material& material, boost::property_tree::ptree& tree,
                           const std::u16string& name);
void PutTextureProperties(const ModelerAPI::Material& material, const ModelerAPI::Texture& texture,
                          boost::property_tree::ptree& tree);

std::u16string FormatColor(const ModelerAPI::Color& color);
std::u16string MakeTexturedMaterialName(std::string_view format, const GS::UniString& materialName,
                                        const GS::UniString& textureName);

} // namespace MeshUtil
