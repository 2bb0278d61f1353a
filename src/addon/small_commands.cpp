/*
 * Implements three menu commands: the settings dialog, the online help page and the palette
 * toggle. Each runs through RunAsNamedCommand and acts only when IsAddOnMenuItem accepts the menu
 * parameters. Whether the palette is shown is kept in the check mark of its menu item, which
 * TogglePalette reads and then flips.
 */
#include "addon/small_commands.h"

#include "addon/menu_handlers.h"
#include "addon/menu_table.h"
#include "addon/named_command.h"
#include "addon/palette.h"
#include "addon/settings_dialog.h"
#include "build/build_values.h"
#include "service/analytics.h"
#include "util/host_queries.h"
#include "util/string_conv.h"
#include "win/shell.h"

namespace {

constexpr short kPaletteShowCode = -32768; // the host's placement code for a shown palette

} // namespace

void OpenHelpPage() {
    std::u16string address = Utf8ToWString(kBuild.helpPageAddress);
    // The address comes from the build values and is converted to UTF-16 for the shell. The result
    // of the call is not checked.
    win::ShellExecuteW(nullptr, u"open", address.c_str(), nullptr, nullptr, win::SW_SHOWNORMAL);
}

void TogglePalette() {
    bool checked = false;
    // The check mark, not the palette, tells whether the palette is shown. Passing nullptr skips
    // reading the enabled flag.
    GetMenuItemFlags(kPaletteMenuResID, 1, nullptr, &checked);
    ZORVICPalette& palette = ZORVICPalette::instance();
    if (checked) {
        palette.hide();
    } else {
        palette.refreshFromMenu();
        palette.Show(kPaletteShowCode);
    }
    // Flipped after either branch, so the mark matches the state just set.
    SetMenuItemChecked(kPaletteMenuResID, 1, !checked);
}

GSErrCode Settings(const API_MenuParams* params) {
    return RunAsNamedCommand("Settings", "Settings Function", [params] {
        if (IsAddOnMenuItem(params))
            Do_Settings();
        // Counted for every item index, as the menu was chosen either way.
        ReportGAEvent("P_ac_settings", false);
        return NoError;
    });
}

GSErrCode Online_Help(const API_MenuParams* params) {
    return RunAsNamedCommand("Online_Help", "Online Help Function", [params] {
        if (IsAddOnMenuItem(params))
            OpenHelpPage();
        return NoError;
    });
}

GSErrCode ShowZORVICPalette(const API_MenuParams* params) {
    return RunAsNamedCommand("ShowZORVICPalette", "Show ZORVIC Palette Function", [params] {
        if (IsAddOnMenuItem(params))
            TogglePalette();
        return NoError;
    });
}
