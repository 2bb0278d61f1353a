/*
 * Sets every menu item's text from the localized text table, looked up by key with a default.
 */
#include "addon/menu_texts.h"

#include "util/host_queries.h"
#include "util/localized_text.h"

#include <array>
#include <cstdint>
#include <string>

namespace {

struct MenuText {
    uint16_t menuResID;
    const char* key;
    const char* defaultText;
};

// The ids are the numeric values of MenuId; for example, 32513 is the palette item.
constexpr std::array<MenuText, 11> kMenuTexts{{
    {32509, "kStartZorviRender", "StartZorviRender"},
    {32505, "kSyncModel", "SyncOnce"},
    {32515, "kVellio", "Vellio"},
    {32507, "kSyncView", "SyncView"},
    {32510, "kSyncScene", "SyncScene"},
    {32514, "kSyncLight", "SyncLight"},
    {32502, "kExport", "Export"},
    {32501, "kSetting", "Setting"},
    {32506, "kAbout2", "About"},
    {32503, "kHelp", "Help"},
    {32513, "kZorviToolbar", "ZorviToolbar"},
}};

} // namespace

void LocalizeMenuItems() {
    // All texts are looked up before any is set. The strings live until the function ends, so each
    // c_str() pointer stays valid during its call.
    std::array<std::string, kMenuTexts.size()> texts;
    for (size_t i = 0; i < kMenuTexts.size(); ++i)
        texts[i] = GetLocalizedText(kMenuTexts[i].key, kMenuTexts[i].defaultText);
    for (size_t i = 0; i < kMenuTexts.size(); ++i) SetMenuItemText(kMenuTexts[i].menuResID, texts[i].c_str());
}
