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

nlohmann::json ModelEntry(const std::string& guidText, const std::string& title, const std::string& layerId) {
    return {{"autoAlignToWorld", true},
            {"id", guidText},
            {"parent", layerId},
            {"title", title},
            {"transform", ModelTransform()}};
}

// The value as it prints at the given depth of a 4-space indented document.
void WriteIndented(std::ostream& out, const nlohmann::json& value, int depth) {
    const std::string text = value.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string lineStart = "\r\n" + std::string(static_cast<size_t>(depth) * 4, ' ');
    size_t from = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; from = end + 1, end = text.find('\n', from))
        out.write(text.data() + from, static_cast<std::streamsize>(end - from)) << lineStart;
    out.write(text.data() + from, static_cast<std::streamsize>(text.size() - from));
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

GroupInfo::GroupInfo() : groups_(nlohmann::json::array({Group(kRootGroupId, "", "")})) {}

void GroupInfo::AddModel(const std::string& guidText, const std::string& title, const std::string& layerId,
                         const std::string& layerName) {
    bool known =
        std::any_of(groups_.begin(), groups_.end(), [&](const auto& g) { return g["id"] == layerId; });
    if (!known)
        groups_.push_back(Group(layerId, kRootGroupId, layerName));
    models_.push_back({guidText, title, layerId});
}

// The members in key order, as one document would print them: "groups", then, once a model
// is known, "models" and "resourceDependsType".
void GroupInfo::Write(std::ostream& out) const {
    out << "{\r\n    \"groups\": ";
    WriteIndented(out, groups_, 1);
    if (!models_.empty()) {
        out << ",\r\n    \"models\": [";
        for (size_t i = 0; i < models_.size(); ++i) {
            out << (i == 0 ? "\r\n        " : ",\r\n        ");
            WriteIndented(out, ModelEntry(models_[i].guidText, models_[i].title, models_[i].layerId), 2);
        }
        out << "\r\n    ],\r\n    \"resourceDependsType\": 0";
    }
    out << "\r\n}";
}

} // namespace KVN
