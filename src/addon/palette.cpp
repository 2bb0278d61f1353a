#include "addon/palette.h"

#include "addon/menu_table.h"
#include "link/view_following.h"
#include "util/callback_guard.h"
#include "util/host_queries.h"
#include "util/res_module.h"

#include <array>

namespace {

constexpr short kPaletteResID = 32625;
constexpr short kItemCount = 8;

// Item i stands for the i-th registered menu item: its menu id is the one it mirrors and
// its handler the command it runs.
const MenuEntry& EntryOf(short item) {
    return MenuRegistrationTable()[item - 1];
}

// Refreshed in ascending order of the menu ids: the push checks, then the buttons but
// settings.
constexpr std::array<short, 3> kPushChecks{4, 1, 3};
constexpr std::array<short, 4> kRefreshedButtons{7, 2, 5, 6};
constexpr std::array<short, 5> kButtons{2, 5, 6, 7, 8};

// The place on screen the host keeps for the palette belongs to this identifier.
const GS::Guid& PaletteGuid() {
    static const GS::Guid guid("B69AED05-3C9F-5246-8598-3C5A4013FD45");
    return guid;
}

// The view following checks item 4 as it attaches and unchecks it as it detaches.
void MarkViewSyncItem(bool checked) {
    DG::IconPushCheck& item = ZORVICPalette::instance().viewSyncItem();
    if (checked)
        item.Check();
    else
        item.Uncheck();
}

} // namespace

ZORVICPalette& ZORVICPalette::instance() {
    static ZORVICPalette palette;
    return palette;
}

ZORVICPalette::ZORVICPalette()
    : DG::Palette(HostGetResModule(), kPaletteResID, HostGetResModule(), PaletteGuid()), start_(*this, 1),
      syncOnce_(*this, 2), liveMode_(*this, 3), sceneSync_(*this, 4), cameras_(*this, 5), lights_(*this, 6),
      export_(*this, 7), settings_(*this, 8) {
    Attach(static_cast<DG::PanelObserver&>(*this));
    AttachToAllItems(*this);
    BeginEventProcessing();
    SetViewSyncItemMarker(&MarkViewSyncItem);
}

ZORVICPalette::~ZORVICPalette() {
    SetViewSyncItemMarker(nullptr);
    EndEventProcessing();
    DetachFromAllItems(*this);
    Detach(static_cast<DG::PanelObserver&>(*this));
}

DG::Item* ZORVICPalette::ItemOf(short item) {
    DG::Item* items[] = {&start_,   &syncOnce_, &liveMode_, &sceneSync_,
                         &cameras_, &lights_,   &export_,   &settings_};
    return item >= 1 && item <= kItemCount ? items[item - 1] : nullptr;
}

void ZORVICPalette::refreshFromMenu() {
    for (short item : kPushChecks) {
        bool enabled = true, checked = false;
        GetMenuItemFlags(EntryOf(item).menuResID, 1, &enabled, &checked);
        auto* check = static_cast<DG::IconPushCheck*>(ItemOf(item));
        check->SetState(checked);
        check->SetStatus(enabled);
    }
    for (short item : kRefreshedButtons) {
        bool enabled = true;
        GetMenuItemFlags(EntryOf(item).menuResID, 1, &enabled, nullptr);
        ItemOf(item)->SetStatus(enabled);
    }
}

void ZORVICPalette::setItemStatus(uint16_t menuId, bool enabled) {
    for (short item = 1; item <= kItemCount; ++item)
        if (static_cast<uint16_t>(EntryOf(item).menuResID) == menuId)
            ItemOf(item)->SetStatus(enabled);
}

void ZORVICPalette::RunCommandOf(const DG::Item* source, std::span<const short> items) {
    for (short item : items) {
        if (ItemOf(item) != source)
            continue;
        API_MenuParams params{};
        params.menuItemRef.itemIndex = 1;
        EntryOf(item).handler(&params);
        return;
    }
}

void ZORVICPalette::onButtonClick(const DG::ButtonClickEvent& ev) {
    GuardCallback("ZORVICPalette::onButtonClick", [&] {
        RunCommandOf(ev.GetSource(), kButtons);
        return NoError;
    });
}

void ZORVICPalette::onCheckItemChange(const DG::CheckItemChangeEvent& ev) {
    GuardCallback("ZORVICPalette::onCheckItemChange", [&] {
        RunCommandOf(ev.GetSource(), kPushChecks);
        return NoError;
    });
}

// Closing only hides the palette; the menu's check mark follows.
void ZORVICPalette::onCloseRequest(const DG::PanelCloseRequestEvent&, bool* accepted) {
    GuardCallback("ZORVICPalette::onCloseRequest", [&] {
        Hide();
        SetMenuItemChecked(kPaletteMenuResID, 1, false);
        *accepted = true;
        return NoError;
    });
}

void RefreshPalette() {
    GuardCallback("RefreshPalette", [] {
        ZORVICPalette::instance().refreshFromMenu();
        return NoError;
    });
}
