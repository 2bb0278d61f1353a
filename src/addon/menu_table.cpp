#include "addon/menu_table.h"

#include "addon/menu_handlers.h"

const std::array<MenuEntry, 11>& MenuRegistrationTable() {
    static const std::array<MenuEntry, 11> table{{
        {32509, 1, StartZorvi},
        {32505, 0, SyncOnce},
        {32515, 0, ToggleLiveMode},
        {32507, 1, SceneSync},
        {32510, 0, SyncCameras},
        {32514, 0, SyncLights},
        {32502, 1, ExportModel},
        {32501, 1, Settings},
        {32506, 0, AboutZORVIC},
        {32503, 0, Online_Help},
        {32513, 0, ShowZORVICPalette},
    }};
    return table;
}
