#pragma once
// What the layer-structured archive needs of the host's layers, and its "groupinfo.json":
// the models grouped by the layer each element lies on.
#include "build/build_values.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace KVN {

// The id of the root group every layer group hangs under.
inline constexpr const char* kRootGroupId = "123";
// The id a model on a deleted layer gets.
inline constexpr int32_t kDeletedLayerId = -539222978;

// The attribute type code of layers: the older hosts number attribute types differently.
int32_t LayerTypeCode(const BuildValues& build = kBuild);
// True when the text holds a byte 0x00 to 0x1F or 0x7F.
bool HasControlCharacters(const std::string& text);
// The layer's name as UTF-8: "Layer deleted" for a deleted layer, "Archicad Layer" for a
// name with a control character, empty when the host cannot read it.
std::string GetLayerName(int32_t layerIndex);
// The decimal text of the layer's index, or of kDeletedLayerId for a deleted layer.
std::string GetLayerIdText(int32_t layerIndex);

class GroupInfo {
public:
    GroupInfo();
    // The model, and its layer's group when the layer has none yet.
    void AddModel(const std::string& guidText, const std::string& title, const std::string& layerId,
                  const std::string& layerName);
    // 4-space indent, keys in byte order, UTF-8 unescaped, CR LF line ends, no final line end.
    void Write(std::ostream& out) const;

private:
    // A layered export may hold thousands of models: each is kept as its three texts and
    // made into JSON only while it is written.
    struct Model {
        std::string guidText, title, layerId;
    };
    nlohmann::json groups_;
    std::vector<Model> models_;
};

} // namespace KVN
