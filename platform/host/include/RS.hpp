#pragma once
// The host's resource reader. An add-on's resources are linked into its image in a
// JSON form of our own: {"STRS": {"id": ["item 1", ...]}, "MDID": {"id": [dev, addon]},
// "ICON": ["I32500&96", ...], "DLG": {...}}.
#include "GSRoot.hpp"
#include "win/module.h"

#include <optional>
#include <string>
#include <vector>

using GSResModule = int32_t;
constexpr GSResModule InvalidResModule = -1;

GSResModule RSInitModuleImageCache(win::HINSTANCE instance);
void RSRemoveModuleImageCache(GSResModule module);

// Item `index` (from 1) of string list `resID`; false, with `out` left empty, when the
// list or the item is absent.
bool RSGetIndString_ParamAdapter(GS::UniString* out, int16_t resID, int32_t index, GSResModule module);

namespace RS {
void ResModuleClosed(GSResModule module);

// For the host itself: the open module of an image path, and raw resource access.
std::optional<GSResModule> ModuleOfImage(const std::u16string& imagePath);
bool IsOpen(GSResModule module);
std::vector<std::string> StringList(GSResModule module, int16_t resID);
// The resource section of one type as JSON text ("null" when absent).
std::string ResourceJson(GSResModule module, const std::string& type);
} // namespace RS
