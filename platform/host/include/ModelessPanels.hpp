#pragma once
// The simulated host's view of the open modeless panels (palettes): what they show, and
// the user's clicks on their items and close boxes. A click that no user could make (on a
// hidden panel, a panel not processing events, a disabled or missing item) is recorded
// with the scripted user and has no effect.
#include <map>
#include <optional>
#include <string>

namespace DG {
class Item;
}

namespace modeless_panels {

struct ItemView {
    std::string kind;
    bool enabled = true;
    bool visible = true;
    bool checked = false;
};

struct PanelView {
    short resID = 0;
    std::string guid; // empty for a panel without one
    std::string title;
    bool visible = false;
    bool processingEvents = false;
    std::map<short, ItemView> items;
};

// The live panel of this resource; none when there is none.
std::optional<PanelView> Find(short resID);
void ClickItem(short resID, short item);
void ClickCloseBox(short resID);
// The add-on's item object bound to an item of the live panel, as the events the host sends
// name it; null when there is none.
DG::Item* BoundItem(short resID, short item);

} // namespace modeless_panels
