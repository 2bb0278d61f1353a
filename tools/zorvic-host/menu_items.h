#pragma once
// The add-on's menu items as the user finds them in the host's menu: the ids the command-line
// host chooses.
#include <cstdint>

namespace menu_item {
constexpr int16_t Settings = 32501;
constexpr int16_t Export = 32502;
constexpr int16_t Help = 32503;
constexpr int16_t SyncOnce = 32505;
constexpr int16_t About = 32506;
constexpr int16_t View = 32507;
constexpr int16_t Start = 32509;
constexpr int16_t Cameras = 32510;
constexpr int16_t Palette = 32513;
constexpr int16_t Lights = 32514;
constexpr int16_t Live = 32515;
} // namespace menu_item
