#pragma once
// The eleven menu items: registered in this order, handlers installed by ascending id.
#include "HostAddOn.hpp"

#include <array>

struct MenuEntry {
    int16_t menuResID;
    int32_t flags; // 1 on the start, view, export and settings items
    APIMenuCommandProc handler;
};

constexpr int16_t kPromptOffset = 30; // no prompt string list is shipped
constexpr int16_t kAddOnNameResID = 32500;
constexpr int16_t kPaletteMenuResID = 32513;

const std::array<MenuEntry, 11>& MenuRegistrationTable();
