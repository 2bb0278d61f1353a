#pragma once
// Small questions to the host and changes of the add-on's menu items.
#include "HostAddOn.hpp"

#include <cstdint>
#include <optional>
#include <string>

// Gives item 1 of the menu its text: the 8-bit text as it is, no host string.
void SetMenuItemText(uint16_t menuResID, const char* text);

// Whether the active window is the 3D window; otherwise, when asked to, tells the user.
// A failing host query answers false without a message.
bool Is3DWindowActive(bool showMessage);
// The same for a sync pass: only the first full pass (3) tells the user; the once and
// live passes fail silently.
bool Is3DWindowActiveForSync(bool showMessage, API_ElementDBEventID syncType);

// The 3D window's current sight, borrowed from the host (no reference is added); null
// when the host has none.
Modeler::Sight* GetCurrentSight();

// The item's state; a failing host query reads as enabled and not checked.
void GetMenuItemFlags(uint16_t menuResID, int16_t itemIndex, bool* enabled, bool* checked);
// Change one flag of the item and keep every other bit of its flag word.
void SetMenuItemChecked(uint16_t menuResID, int16_t itemIndex, bool checked);
void SetMenuItemEnabled(uint16_t menuResID, int16_t itemIndex, bool enabled);

// The project's file path, or the URL of a shared project (then `teamwork` is set). None
// for a project never saved (told to the user when asked) or without a usable location.
std::optional<GS::UniString> GetProjectPath(bool showMessage, bool* teamwork);
std::optional<std::u16string> GetProjectPathW(bool showMessage);
