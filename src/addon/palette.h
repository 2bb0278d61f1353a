#pragma once
// The add-on's floating palette: eight of the menu commands as icon buttons and icon push
// checks, mirroring the menu items' enabled and checked state. One per process, made on
// first use and kept, shown or hidden, until the add-on unloads.
#include "DG.hpp"

#include <cstdint>
#include <span>

class ZORVICPalette : public DG::Palette,
                      public DG::PanelObserver,
                      public DG::ListBoxObserver,
                      public DG::ButtonItemObserver,
                      public DG::CompoundItemObserver,
                      public DG::CheckItemObserver {
public:
    static ZORVICPalette& instance();
    ~ZORVICPalette() override;

    // Brings the push checks (state and status) and the buttons (status) in line with the
    // menu items they mirror; the settings button stays as it is.
    void refreshFromMenu();
    // Enables or disables the item that mirrors this menu item; other ids are ignored.
    void setItemStatus(uint16_t menuId, bool enabled);
    void hide() { Hide(); }
    // Item 4, which the view following checks and unchecks as it attaches and detaches.
    DG::IconPushCheck& viewSyncItem() { return sceneSync_; }

    void onButtonClick(const DG::ButtonClickEvent& ev) override;
    void onCheckItemChange(const DG::CheckItemChangeEvent& ev) override;
    void onCloseRequest(const DG::PanelCloseRequestEvent& ev, bool* accepted) override;

private:
    ZORVICPalette();
    DG::Item* ItemOf(short item);
    // Runs the menu command of the item that sent the event when it is one of `items`.
    void RunCommandOf(const DG::Item* source, std::span<const short> items);

    DG::IconPushCheck start_;
    DG::IconButton syncOnce_;
    DG::IconPushCheck liveMode_;
    DG::IconPushCheck sceneSync_;
    DG::IconButton cameras_;
    DG::IconButton lights_;
    DG::IconButton export_;
    DG::IconButton settings_;
};

// Refreshes the palette from the menu (ZORVICPalette::refreshFromMenu), making it first
// if need be. For the commands that end by refreshing it, whichever way they end.
void RefreshPalette();
