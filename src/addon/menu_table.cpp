/*
 * Pairs each menu id with its registration flags and its handler in one table, built once on first
 * use and kept for the life of the process.
 */
#include "addon/menu_table.h"

#include "addon/menu_handlers.h"

const std::array<MenuEntry, 11>& MenuRegistrationTable() {
    // The palette maps its item i to entry i-1, so the first eight rows also decide which command
    // each palette item runs.
    static const std::array<MenuEntry, 11> table{{
        {MenuId::Start, 1, StartZorvi},
        {MenuId::SyncOnce, 0, SyncOnce},
        {MenuId::Live, 0, ToggleLiveMode},
        {MenuId::View, 1, SceneSync},
        {MenuId::Cameras, 0, SyncCameras},
        {MenuId::Lights, 0, SyncLights},
        {MenuId::Export, 1, ExportModel},
        {MenuId::Settings, 1, Settings},
        {MenuId::About, 0, AboutZORVIC},
        {MenuId::Help, 0, Online_Help},
        {MenuId::Palette, 0, ShowZORVICPalette},
    }};
    return table;
}
