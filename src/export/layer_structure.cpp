#include "export/layer_structure.h"

#include "HostAddOn.hpp"
#include "util/host_calls.h"

#include <algorithm>

namespace KVN {
namespace {

GSErrCode ReadLayer(int32_t layerIndex, HostAttributeRecord& record, GS::UniString* name) {
    record = HostAttributeRecord{};
    record.typeID = LayerTypeCode();
    record.index = layerIndex;
    record.name = name;
    return HostGetAttribute(&record);
}

nlohmann::json Group(const std::string& id, const std::string& parent, const std::string& title) {
    return {{"id", id}, {"parent", parent}, {"title", title}};
}

// Every model stands at the origin: its mesh carries the positions. The translation is the
// origin in the renderer's axes (y, -x, z), hence the negative zero; the integer and float
// members are written as the renderer has always received them.
nlohmann::json ModelTransform() {
    return {{"rotation", {{"w", -1}, {"x", 0.0}, {"y", 0.0}, {"z", 0}}},
            {"scale3D", {{"x", 1}, {"y", 1}, {"z", 1}}},
            {"translation", {{"x", 0.0}, {"y", -0.0}, {"z", 0.0}}}};
}

} // namespace

int32_t LayerTypeCode(const BuildValues& build) {
    return build.hostVersion == 26 || build.hostVersion == 25 ? 2 : 1;
}

bool HasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x1F || byte == 0x7F;
    });
}

std::string GetLayerName(int32_t layerIndex) {
    HostAttributeRecord record;
    GS::UniString name;
    GSErrCode read = ReadLayer(layerIndex, record, &name);
    if (read == HostErrDeleted)
        return "Layer deleted";
    std::string text = read == NoError ? name.ToCStr(0, GS::MaxUSize, GS::CC_UTF8) : std::string();
    return HasControlCharacters(text) ? "Archicad Layer" : text;
}

std::string GetLayerIdText(int32_t layerIndex) {
    HostAttributeRecord record;
    GS::UniString name;
    if (ReadLayer(layerIndex, record, &name) == HostErrDeleted)
        return std::to_string(kDeletedLayerId);
    return std::to_string(record.index);
}

GroupInfo::GroupInfo() {
    doc_["groups"] = nlohmann::json::array({Group(kRootGroupId, "", "")});
}

void GroupInfo::AddModel(const std::string& guidText, const std::string& title, const std::string& layerId,
                         const std::string& layerName) {
    auto& groups = doc_["groups"];
    bool known = std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return g["id"] == layerId; });
    if (!known)
        groups.push_back(Group(layerId, kRootGroupId, layerName));
    doc_["resourceDependsType"] = 0;
    doc_["models"].push_back({{"autoAlignToWorld", true},
                              {"id", guidText},
                              {"parent", layerId},
                              {"title", title},
                              {"transform", ModelTransform()}});
}

std::string GroupInfo::Text() const {
    std::string text = doc_.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace KVN
