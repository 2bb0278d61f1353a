#pragma once
// The simulated host: implements the API function table over in-memory state and plays
// the user. One Host is current at a time; the table's slots act on it.
#include "HostAddOn.hpp"
#include "RS.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hostsim {

struct RegisteredMenu {
    HostMenuRegistration record;
    std::string title;    // item 1 of the menu's string list
    std::string itemText; // item 2, as the add-on shipped it
    std::string text;     // what the menu shows: the visible part of itemText until the add-on sets it
    int32_t flags = 0;    // the item's flag word: HostMenuItemDisabled, HostMenuItemChecked and others
};

// The progress window of long work as the user sees it.
struct ProgressPhase {
    std::string text;
    int32_t maxValue = 0;
    bool showValue = false;
    std::vector<int32_t> values; // every value set during the phase, in order
};
struct ProgressWindow {
    bool open = false;
    std::string title;
    int32_t phaseCount = 0;
    std::vector<ProgressPhase> phases; // of the window opened last
    int opened = 0;                    // windows opened so far
    int closed = 0;                    // windows closed so far
    int misuses = 0;                   // calls while no window was open, a second open included
    // The user presses the window's cancel button just before this cancel test (counted from 1
    // over the host's life); 0: never.
    int cancelOnTest = 0;
    int cancelTests = 0;
    bool cancelPressed = false;
};

// The open project: untitled until it is saved as a file or shared on a server.
struct ProjectState {
    bool untitled = true;
    std::u16string file; // the project file; empty for none
    bool teamwork = false;
    std::u16string teamworkLocation; // the shared project's location on its server
};

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    static Host& Current();
    // The registered menu of a string-list id; null when there is none.
    RegisteredMenu* Menu(int16_t menuResID);

    // The full table of this host version (every slot the simulation implements).
    const HostApiTable& Table() const { return table_; }
    // Leaves one slot empty, as an older host would.
    void ClearSlot(int slot) { table_.slots[slot] = nullptr; }

    // The loaded add-on's resource module, for reading its menu texts.
    void SetAddonResources(GSResModule module) { addonResources_ = module; }
    GSResModule AddonResources() const { return addonResources_; }

    // The user picks a menu item: runs its installed handler.
    GSErrCode ChooseMenuItem(int16_t menuResID, int16_t itemIndex = 1);

    std::vector<RegisteredMenu> menus;
    std::vector<int16_t> handlerOrder;
    std::map<int16_t, APIMenuCommandProc> menuHandlers;
    // The user-interface language the host reports ("" for none).
    std::u16string language = u"USA";
    uint32_t projectEventMask = 0;
    APIProjectEventHandlerProc projectEventHandler = nullptr;
    int32_t activeWindowType = HostFloorPlanWindow;
    ProjectState project;
    ProgressWindow progress;
    // The 3D window's sight; null when the host has none.
    std::unique_ptr<Modeler::Sight> sight = std::make_unique<Modeler::Sight>();

    // Objects handed over with host records that are not deleted yet: more than zero
    // after a query is a leak, less than zero a double delete.
    static int LiveHandedObjects();

private:
    HostApiTable table_{};
    GSResModule addonResources_ = InvalidResModule;
};

} // namespace hostsim
