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

// The menu items by what they do.
namespace MenuId {
constexpr uint16_t Settings = 32501;
constexpr uint16_t Export = 32502;
constexpr uint16_t Help = 32503;
constexpr uint16_t SyncOnce = 32505;
constexpr uint16_t About = 32506;
constexpr uint16_t View = 32507;
constexpr uint16_t Start = 32509;
constexpr uint16_t Cameras = 32510;
constexpr uint16_t Palette = kPaletteMenuResID;
constexpr uint16_t Lights = 32514;
constexpr uint16_t Live = 32515;
} // namespace MenuId

const std::array<MenuEntry, 11>& MenuRegistrationTable();
