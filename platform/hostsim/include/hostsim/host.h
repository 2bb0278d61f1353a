#pragma once
// The simulated host: implements the API function table over in-memory state and plays
// the user. One Host is current at a time; the table's slots act on it.
#include "HostAddOn.hpp"
#include "ModelessPanels.hpp"
#include "ModelerAPIData.hpp"
#include "RS.hpp"
#include "win/gdi.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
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

// A camera element of the project (type 26); the 3D model does not show it.
struct CameraElement {
    GS::Guid guid;
    std::string name;
    HostCameraPart values;
    bool failRecordRead = false; // the host cannot read its record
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
    // Answers of single cancel tests by their number (from 1, as cancelOnTest counts): the
    // host's own codes as well as 1; tests without an entry answer as above.
    std::map<int, int32_t> cancelAnswers;
};

// What an add-on holds of the host. Everything but the observed elements is 0 once it has let
// go of all it took; the host itself forgets the observed elements with the add-on.
struct AddOnHoldings {
    int memos = 0;            // element memos read and not disposed
    int blocks = 0;           // memory blocks and handles handed over and not killed
    int handedObjects = 0;    // objects handed over with records and not deleted
    int elementCallbacks = 0; // the new-element catcher, element observer and change hook installed
    int eventHandlers = 0;    // event handlers registered
    int sightObservers = 0;   // observers attached to the 3D window's sight
    size_t observedElements = 0;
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
    // The current host; null when there is none.
    static Host* CurrentOrNull();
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
    // The user at an add-on's palette: clicks one of its items, or its close box.
    void ClickPaletteItem(short paletteResID, short item) { modeless_panels::ClickItem(paletteResID, item); }
    void ClickPaletteCloseBox(short paletteResID) { modeless_panels::ClickCloseBox(paletteResID); }
    // What the palette shows; none while the add-on has not made it.
    std::optional<modeless_panels::PanelView> Palette(short paletteResID) const {
        return modeless_panels::Find(paletteResID);
    }

    std::vector<RegisteredMenu> menus;
    std::vector<int16_t> handlerOrder;
    std::map<int16_t, APIMenuCommandProc> menuHandlers;
    // The user-interface language the host reports ("" for none).
    std::u16string language = u"USA";
    uint32_t projectEventMask = 0;
    APIProjectEventHandlerProc projectEventHandler = nullptr;
    // The host tells the add-on of a project event when its mask asks for it (as
    // project_events::Post, whose answer this drops).
    void PostProjectEvent(API_NotifyEventID event);

    // The version this host plays (29, 26, 25 or 22): it lays out the element events.
    // Loading an add-on through Addon::StartUp sets it to the version the add-on was made for.
    int version = 29;

    // What the add-on installed to hear of edits; see events.cpp.
    APIElementEventHandlerProc newElementCatcher = nullptr;
    int32_t newElementFilter = 0; // the element type it wants; 0: every type
    APIElementEventHandlerProc elementObserver = nullptr;
    std::set<GS::Guid> observedElements;
    APIChangeHookProc changeHook = nullptr;
    // Event handlers by id; the host owns them.
    std::map<GS::Guid, std::unique_ptr<API_IEventHandler>> eventHandlers;
    // The host refuses every event-handler registration.
    bool refuseEventHandlers = false;
    // HostRebuild calls so far.
    int rebuilds = 0;
    // Drops every callback and handler the add-on installed, as the host does when it
    // unloads the add-on (their code goes with it).
    void ForgetAddOnCallbacks();

    // Edits of the project, as the user makes them; each tells the add-on what the host
    // tells it (see edits.cpp). An edited or added element gets a generation id above every
    // other in the model. False (or the null GUID) when there is no such element or material.
    bool MoveElement(const GS::Guid& guid, const ModelerAPI::Vector& offset);
    // A null GUID in the element is replaced by a fresh one; answers the element's GUID.
    GS::Guid AddElement(ModelerAPI::Data::Element element);
    bool DeleteElement(const GS::Guid& guid);
    bool ChangeMaterial(const GS::UniString& name, const ModelerAPI::Color& surfaceColor);
    // The user renames a folder of attributes: only attribute-folder handlers hear of it.
    void RenameAttributeFolder();
    // The names of the named commands the add-on ran, in order.
    std::vector<std::string> namedCommands;
    int32_t activeWindowType = HostFloorPlanWindow;
    ProjectState project;
    ProgressWindow progress;
    // The 3D window's sight; null when the host has none.
    std::unique_ptr<Modeler::Sight> sight = std::make_unique<Modeler::Sight>();
    // The 3D view's projection: perspective, or parallel.
    bool perspective = true;
    // The user moves the 3D camera (see view3d.h); the sight's observers hear of it at once.
    void MoveCamera(const Modeler::Camera& camera, bool inPerspective);

    // The project's elements: the element records and memos are read from it, and the 3D
    // model (Model3D) shows it.
    std::shared_ptr<const ModelerAPI::Data::Model> model;
    ModelerAPI::Model Model3D() const { return ModelerAPI::Model(model); }
    std::vector<CameraElement> cameras;
    // The attribute type code of layers in this host version (1; 2 in the older hosts).
    int32_t layerTypeCode = 1;
    // The host cannot list elements.
    bool failElementList = false;
    // The selected elements, in selection order; the count the selection reports may be
    // set apart from them.
    std::vector<GS::Guid> selection;
    std::optional<int32_t> selectionCountClaim;
    // Memos read and not yet disposed.
    static int LiveMemos();

    // HostRenderToFile fails instead of writing its image.
    bool failRender = false;
    // The main frame window (DGGetFrameWindow) and the colour its client area shows.
    static constexpr int32_t kFrameWidth = 40, kFrameHeight = 30;
    static constexpr uint32_t kFrameColor = 0xFF336699;
    // The colour of every image HostRenderToFile writes.
    static constexpr uint32_t kRenderColor = 0xFFCC8844;
    // Objects handed over with host records that are not deleted yet: more than zero
    // after a query is a leak, less than zero a double delete.
    static int LiveHandedObjects();
    // What the add-on holds now (see AddOnHoldings).
    AddOnHoldings Holdings() const;

private:
    HostApiTable table_{};
    // The generation id the edits gave out last.
    UInt32 lastGivenGenId_ = 0;
    win::HWND frameWindow_ = nullptr;
    GSResModule addonResources_ = InvalidResModule;
};

} // namespace hostsim
