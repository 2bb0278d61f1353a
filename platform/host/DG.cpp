/*
 * Provides the host's dialog toolkit as plain in-memory state, driven by a scripted user instead
 * of real input. Each Dialog loads its items from the JSON layout resource "GSDG" under its
 * resource ID, and Item objects bind to that state by ID, so only the last-bound object changes
 * it. ModalDialog::Invoke journals what it shows, runs the actions the script holds for the
 * dialog, and answers whether they closed it with Accept. Modeless panels register in a
 * process-wide list, through which modeless_panels lets a test inspect and click them. Choosers
 * and alerts read their answers from the script too, and anything no real user could do is
 * recorded as unexpected.
 */
#include "DG.hpp"
#include "HostContract.hpp"

#include "ModelessPanels.hpp"
#include "ScriptedUser.hpp"
#include "win/journal.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace DG {

// bound is the Item object that answers for this state. Its observers see events carrying that
// object, and the pointer is null when no object is bound.
struct ItemState {
    std::string kind;
    GS::UniString text;
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    short width = 0;
    short height = 0;
    Item* bound = nullptr;
    std::vector<ButtonItemObserver*> buttonObservers;
    std::vector<CheckItemObserver*> checkObservers;
};

// found stays false when the resource holds no layout for the ID. response starts as Cancel, so a
// dialog that is closed without a choice is not accepted.
struct Dialog::Impl {
    short resID = 0;
    bool found = false;
    GS::UniString title;
    std::map<short, ItemState> items;
    std::vector<CompoundItemObserver*> compound;
    bool open = false;
    bool closeRequested = false;
    short response = ModalDialog::Cancel;
    // Modeless panels only.
    bool shown = false;
    // Scripted clicks and close boxes reach a panel only while it is shown and processing events.
    bool processingEvents = false;
    std::string guid;
    std::vector<PanelObserver*> panelObservers;

    // Answers null for an ID the layout did not list.
    ItemState* Find(short item) {
        auto it = items.find(item);
        return it == items.end() ? nullptr : &it->second;
    }
};

namespace {

std::string Quoted(const GS::UniString& text) { return "\"" + text.ToCStr() + "\""; }

std::string DialogName(const Dialog::Impl& d) { return scripted_user::DialogKey(d.resID); }

bool HasText(const std::string& kind) {
    return kind == "button" || kind == "leftText" || kind == "textEdit" || kind == "checkBox";
}

bool IsCheckable(const std::string& kind) { return kind == "checkBox" || kind == "iconPushCheck"; }

bool IsButton(const std::string& kind) { return kind == "button" || kind == "iconButton"; }

void Load(Dialog::Impl& d, GSResModule module) {
    // Parsing runs with exceptions disabled, so bad JSON gives a discarded value. That value is
    // not an object, so the dialog stays not found.
    auto layouts = nlohmann::json::parse(RS::ResourceJson(module, "GSDG"), nullptr, false);
    std::string key = std::to_string(d.resID);
    if (!layouts.is_object() || !layouts.contains(key) || !layouts[key].is_object()) return;
    const auto& layout = layouts[key];
    d.found = true;
    d.title = GS::UniString(layout.value("title", "").c_str(), GS::CC_UTF8);
    auto items = layout.find("items");
    if (items == layout.end() || !items->is_object()) return;
    for (const auto& [id, item] : items->items()) {
        ItemState state;
        state.kind = item.value("type", "");
        state.text = GS::UniString(item.value("text", "").c_str(), GS::CC_UTF8);
        // A rect is [x, y, width, height], so [10, 20, 80, 24] gives a width of 80 and a height of
        // 24. A rect of any other shape leaves the size at 0.
        auto rect = item.value("rect", nlohmann::json::array());
        if (rect.is_array() && rect.size() == 4) {
            state.width = rect[2].get<short>();
            state.height = rect[3].get<short>();
        }
        // Item IDs are the layout's object keys, read as numbers.
        d.items[static_cast<short>(std::stoi(id))] = std::move(state);
    }
}

std::string ShownText(const Dialog::Impl& d) {
    std::string line = "show " + std::to_string(d.resID) + " " + Quoted(d.title);
    // The map orders items by ID. A dialog 100 titled "Name", with a button 1 "OK" and a text edit
    // 2 "x", shows as: show 100 "Name" | 1 "OK" | 2 "x".
    for (const auto& [id, item] : d.items)
        if (HasText(item.kind)) line += " | " + std::to_string(id) + " " + Quoted(item.text);
    return line;
}

template <class Observer> void Remove(std::vector<Observer*>& list, Observer* observer) {
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

// Adding an observer that is already listed does nothing, so each observer hears an event once.
template <class Observer> void Add(std::vector<Observer*>& list, Observer* observer) {
    if (std::find(list.begin(), list.end(), observer) == list.end()) list.push_back(observer);
}

// The observers of one item: its own, then those attached to all items that have the base.
template <class Observer>
std::vector<Observer*> ObserversOf(Dialog::Impl& d, const std::vector<Observer*>& own) {
    std::vector<Observer*> all = own;
    // dynamic_cast picks the compound observers that also implement this item's observer type. Any
    // that the item already lists are skipped.
    for (CompoundItemObserver* compound : d.compound)
        if (auto* o = dynamic_cast<Observer*>(compound)) Add(all, o);
    return all;
}

void Click(Dialog::Impl& d, ItemState& item) {
    // A button fires its click observers. A check box or icon check toggles first and then fires
    // its change observers. Any other kind does nothing.
    if (IsButton(item.kind)) {
        ButtonClickEvent event(item.bound);
        for (auto* o : ObserversOf(d, item.buttonObservers)) o->onButtonClick(event);
    } else if (IsCheckable(item.kind)) {
        item.checked = !item.checked;
        CheckItemChangeEvent event(item.bound);
        for (auto* o : ObserversOf(d, item.checkObservers)) o->onCheckItemChange(event);
    }
}

void Close(Dialog::Impl& d, short response) {
    // Closing only raises a flag. Invoke reads it after the script, and a request outside Invoke
    // is ignored.
    if (!d.open) return;
    d.closeRequested = true;
    d.response = response;
}

// One action of the user; a script that does what no user could is recorded.
void Perform(Dialog::Impl& d, const scripted_user::Action& action) {
    using Kind = scripted_user::Action::Kind;
    std::string id = std::to_string(d.resID);
    std::string item = std::to_string(action.item);
    // Accept and Cancel close the dialog whatever the item, so the lookup matters only to the item
    // actions.
    ItemState* state = d.Find(action.item);
    switch (action.kind) {
    // Each action is journaled before it is validated, so the journal also shows attempts that are
    // then refused.
    case Kind::Accept:
        journal::Append("dialog", "accept " + id);
        return Close(d, ModalDialog::Accept);
    case Kind::Cancel:
        journal::Append("dialog", "cancel " + id);
        return Close(d, ModalDialog::Cancel);
    case Kind::Click:
        journal::Append("dialog", "click " + id + " " + item);
        break;
    case Kind::SetText:
        journal::Append("dialog", "set text " + id + " " + item + " " + Quoted(action.text));
        break;
    case Kind::SetCheck:
        journal::Append("dialog", "set check " + id + " " + item + (action.checked ? " on" : " off"));
        break;
    case Kind::Fail:
        scripted_user::RecordUnexpected(DialogName(d) + ": only a chooser fails");
        return;
    }
    // Only an item that the layout lists, that is enabled and that is visible can be used. Unlike
    // a palette click, the item needs no bound object.
    if (state == nullptr || !state->enabled || !state->visible) {
        scripted_user::RecordUnexpected(DialogName(d) + ": item " + item + " cannot be used");
        return;
    }
    if (action.kind == Kind::Click) return Click(d, *state);
    if (action.kind == Kind::SetText && state->kind == "textEdit") {
        state->text = action.text;
        return;
    }
    // Setting a check box to the state it already has fires no observer. Otherwise the change goes
    // through Click, so observers see it.
    if (action.kind == Kind::SetCheck && IsCheckable(state->kind)) {
        if (state->checked != action.checked) Click(d, *state);
        return;
    }
    // The action does not fit the kind of item, for example text set on a button.
    scripted_user::RecordUnexpected(DialogName(d) + ": item " + item + " is a " + state->kind);
}

void RunScript(Dialog::Impl& d, const std::vector<scripted_user::Action>& actions) {
    for (size_t i = 0; i < actions.size(); ++i) {
        // Once the dialog has closed, the first remaining action is reported and the rest are
        // skipped.
        if (d.closeRequested) {
            scripted_user::RecordUnexpected(DialogName(d) + " closed before the script's action " +
                                            std::to_string(i + 1));
            return;
        }
        Perform(d, actions[i]);
    }
    if (!d.closeRequested) scripted_user::RecordUnexpected(DialogName(d) + " still open after the script");
}

} // namespace

Dialog::Dialog(GSResModule resModule, short resID, GSResModule) : impl_(std::make_unique<Impl>()) {
    impl_->resID = resID;
    Load(*impl_, resModule);
}

Dialog::~Dialog() {
    for (auto& [id, item] : impl_->items) item.bound = nullptr;
}

short Dialog::GetResourceId() const { return impl_->resID; }
void Dialog::SetTitle(const GS::UniString& title) { impl_->title = title; }
GS::UniString Dialog::GetTitle() const { return impl_->title; }
void Dialog::AttachToAllItems(CompoundItemObserver& observer) { Add(impl_->compound, &observer); }
void Dialog::DetachFromAllItems(CompoundItemObserver& observer) { Remove(impl_->compound, &observer); }

bool ModalDialog::Invoke() {
    host_contract::CheckUiCall("DG::ModalDialog::Invoke");
    Impl& d = GetImpl();
    if (!d.found) {
        journal::Append("dialog", "show " + std::to_string(d.resID) + " without a resource");
        scripted_user::RecordUnexpected(DialogName(d) + " has no resource");
        return false;
    }
    journal::Append("dialog", ShownText(d));
    // The flags are reset each time, so an earlier invocation's close does not carry over.
    d.open = true;
    d.closeRequested = false;
    d.response = Cancel;
    // Without a script for this dialog, the dialog stays open, which closeRequested being false
    // turns into a cancel.
    if (auto actions = scripted_user::Take(DialogName(d)))
        RunScript(d, *actions);
    else
        journal::Append("dialog", "unexpected " + std::to_string(d.resID));
    d.open = false;
    // The dialog is accepted only when it was closed and the last close chose Accept. A
    // PostCloseRequest with another response after an Accept replaces it.
    bool accepted = d.closeRequested && d.response == Accept;
    journal::Append("dialog", "closed " + std::to_string(d.resID) + (accepted ? " accept" : " cancel"));
    return accepted;
}

void ModalDialog::PostCloseRequest(ModalResponse response) { Close(GetImpl(), response); }
void ModalDialog::Abort() { Close(GetImpl(), Cancel); }

Item::Item(const Dialog& dialog, short item) : Item(dialog, item, nullptr) {}

Item::Item(const Dialog& dialog, short item, const char* kind) : dialog_(&dialog.GetImpl()), id_(item) {
    ItemState* state = dialog_->Find(item);
    // A wrong kind or an unknown ID leaves the object unbound, so all its later calls do nothing
    // and its getters answer false, 0 or empty.
    if (state == nullptr || (kind != nullptr && state->kind != kind)) {
        scripted_user::RecordUnexpected(DialogName(*dialog_) + ": item " + std::to_string(item) + " is no " +
                                        (kind ? kind : "item"));
        return;
    }
    // A later object for the same ID takes the binding from an earlier one.
    state->bound = this;
}

// The binding is cleared only while it is still this object's, so destroying a superseded object
// leaves its successor bound.
Item::~Item() {
    if (ItemState* state = dialog_->Find(id_); state && state->bound == this) state->bound = nullptr;
}

namespace {
// The item's state while this object is bound to it; null otherwise.
ItemState* Bound(Dialog::Impl* dialog, short id, const Item* item) {
    // Every Item call goes through this check, so a superseded or unbound object cannot touch the
    // state.
    ItemState* state = dialog->Find(id);
    return state && state->bound == item ? state : nullptr;
}
} // namespace

void Item::Enable() { SetStatus(true); }
void Item::Disable() { SetStatus(false); }
void Item::SetStatus(bool enabled) {
    if (ItemState* s = Bound(dialog_, id_, this)) s->enabled = enabled;
}
bool Item::IsEnabled() const {
    ItemState* s = Bound(dialog_, id_, this);
    return s && s->enabled;
}
void Item::Show() {
    if (ItemState* s = Bound(dialog_, id_, this)) s->visible = true;
}
void Item::Hide() {
    if (ItemState* s = Bound(dialog_, id_, this)) s->visible = false;
}
bool Item::IsVisible() const {
    ItemState* s = Bound(dialog_, id_, this);
    return s && s->visible;
}
// Of the item setters, only the size change is journaled.
void Item::SetSize(short hSize, short vSize) {
    ItemState* s = Bound(dialog_, id_, this);
    if (!s) return;
    s->width = hSize;
    s->height = vSize;
    journal::Append("dialog", "size " + std::to_string(dialog_->resID) + " " + std::to_string(id_) + " " +
                                  std::to_string(hSize) + " " + std::to_string(vSize));
}
short Item::GetWidth() const {
    ItemState* s = Bound(dialog_, id_, this);
    return s ? s->width : 0;
}
short Item::GetHeight() const {
    ItemState* s = Bound(dialog_, id_, this);
    return s ? s->height : 0;
}

void TextItem::SetText(const GS::UniString& text) {
    if (ItemState* s = Bound(dialog_, id_, this)) s->text = text;
}
GS::UniString TextItem::GetText() const {
    ItemState* s = Bound(dialog_, id_, this);
    return s ? s->text : GS::UniString();
}

template <class Base> void Clickable<Base>::Attach(ButtonItemObserver& o) {
    if (ItemState* s = Bound(this->dialog_, this->id_, this)) Add(s->buttonObservers, &o);
}
template <class Base> void Clickable<Base>::Detach(ButtonItemObserver& o) {
    if (ItemState* s = Bound(this->dialog_, this->id_, this)) Remove(s->buttonObservers, &o);
}
// The template members are defined in this source, so each base they are used with needs an
// explicit instantiation here.
template class Clickable<Item>;
template class Clickable<TextItem>;

// Unlike a scripted SetCheck, this changes the state without notifying any check observer.
template <class Base> void Checkable<Base>::SetState(bool checked) {
    if (ItemState* s = Bound(this->dialog_, this->id_, this)) s->checked = checked;
}
template <class Base> bool Checkable<Base>::IsChecked() const {
    ItemState* s = Bound(this->dialog_, this->id_, this);
    return s && s->checked;
}
template <class Base> void Checkable<Base>::Attach(CheckItemObserver& o) {
    if (ItemState* s = Bound(this->dialog_, this->id_, this)) Add(s->checkObservers, &o);
}
template <class Base> void Checkable<Base>::Detach(CheckItemObserver& o) {
    if (ItemState* s = Bound(this->dialog_, this->id_, this)) Remove(s->checkObservers, &o);
}
template class Checkable<Item>;
template class Checkable<TextItem>;

namespace {

// The path the scripted user gives a system chooser (its text set on item 0, then Accept);
// none when the user closed it or the script did not expect it.
std::optional<GS::UniString> ChosenPath(const std::string& key, const std::string& name) {
    auto actions = scripted_user::Take(key);
    if (!actions) {
        journal::Append("dialog", "unexpected " + name);
        return std::nullopt;
    }
    using Kind = scripted_user::Action::Kind;
    // The only accepted script shapes are a single Fail, which throws GS::Exception, and exactly
    // SetText followed by Accept. Any other shape, such as Cancel or a SetText alone, is journaled
    // as a cancel.
    if (actions->size() == 1 && (*actions)[0].kind == Kind::Fail) {
        journal::Append("dialog", name + " failed");
        throw GS::Exception("the " + name + " cannot be shown");
    }
    bool chosen =
        actions->size() == 2 && (*actions)[0].kind == Kind::SetText && (*actions)[1].kind == Kind::Accept;
    if (!chosen) {
        journal::Append("dialog", name + " cancelled");
        return std::nullopt;
    }
    // The SetText action's item number is not checked; only its text is used.
    return (*actions)[0].text;
}

} // namespace

bool FolderDialog::Invoke() {
    host_contract::CheckUiCall("DG::FolderDialog::Invoke");
    journal::Append("dialog", "show folder dialog");
    std::optional<GS::UniString> folder = ChosenPath(scripted_user::kFolderDialogKey, "folder dialog");
    if (!folder)
        return false;
    folder_ = IO::Location(*folder);
    journal::Append("dialog", "folder chosen " + Quoted(*folder));
    return true;
}

bool FileDialog::AddFilter(FTM::TypeID type, UInt32) {
    std::string extension = FTM::FileTypeManager::ExtensionOf(type);
    // A type without a known extension is refused and left out of the journaled list.
    if (extension.empty())
        return false;
    filters_.push_back(extension);
    return true;
}

bool FileDialog::Invoke() {
    host_contract::CheckUiCall("DG::FileDialog::Invoke");
    std::string shown = std::string("show file dialog ") + (type_ == Save ? "save " : "open ") + Quoted(title_);
    // Filters are journaled in the order they were added, for example | .ifc | .obj.
    for (const auto& extension : filters_) shown += " | ." + extension;
    journal::Append("dialog", shown);
    std::optional<GS::UniString> file = ChosenPath(scripted_user::kFileDialogKey, "file dialog");
    if (!file)
        return false;
    selected_ = IO::Location(*file);
    journal::Append("dialog", "file chosen " + Quoted(*file));
    return true;
}

const IO::Location& FileDialog::GetSelectedFile(UIndex) const { return selected_; }

namespace {

std::mutex& PanelsLock() {
    // The same reason applies to the panel list below.
    static auto* m = new std::mutex; // leaked: palettes are destroyed at the add-on's unload
    return *m;
}

// The live modeless panels, newest last.
std::vector<ModelessBase*>& Panels() {
    static auto* panels = new std::vector<ModelessBase*>;
    return *panels;
}

// The search runs from newest to oldest, so a later panel with the same resource ID hides an
// earlier one. The pointer is returned after the lock has been released.
ModelessBase* FindPanel(short resID) {
    std::lock_guard guard(PanelsLock());
    for (auto it = Panels().rbegin(); it != Panels().rend(); ++it)
        if ((*it)->GetResourceId() == resID)
            return *it;
    return nullptr;
}

std::string PanelName(const Dialog::Impl& d) {
    return "palette " + std::to_string(d.resID);
}

// The panel of this resource when the user can reach it; otherwise the attempt is recorded.
ModelessBase* Reachable(short resID, const std::string& what) {
    // The checks run in this order, and only the first failure is reported: existence, then being
    // shown, then processing events.
    ModelessBase* panel = FindPanel(resID);
    std::string problem = !panel                               ? "does not exist"
                          : !panel->GetImpl().shown            ? "is hidden"
                          : !panel->GetImpl().processingEvents ? "processes no events"
                                                               : "";
    if (problem.empty())
        return panel;
    scripted_user::RecordUnexpected(what + ": palette " + std::to_string(resID) + " " + problem);
    return nullptr;
}

} // namespace

// A panel is registered even without a layout, so it can still be found and reported.
ModelessBase::ModelessBase(GSResModule resModule, short resID, GSResModule iconModule)
    : Dialog(resModule, resID, iconModule) {
    if (!GetImpl().found)
        scripted_user::RecordUnexpected(PanelName(GetImpl()) + " has no resource");
    std::lock_guard guard(PanelsLock());
    Panels().push_back(this);
}

ModelessBase::~ModelessBase() {
    Impl& d = GetImpl();
    if (d.processingEvents)
        scripted_user::RecordUnexpected(PanelName(d) + " destroyed while processing events");
    journal::Append("dialog", PanelName(d) + " destroyed");
    // The panel is unregistered under the lock, so FindPanel can no longer return it.
    std::lock_guard guard(PanelsLock());
    Remove(Panels(), this);
}

void ModelessBase::Show(short position) {
    host_contract::CheckUiCall("DG::ModelessBase::Show");
    GetImpl().shown = true;
    journal::Append("dialog", PanelName(GetImpl()) + " show " + std::to_string(position));
}

void ModelessBase::Hide() {
    host_contract::CheckUiCall("DG::ModelessBase::Hide");
    GetImpl().shown = false;
    journal::Append("dialog", PanelName(GetImpl()) + " hide");
}

bool ModelessBase::IsVisible() const {
    return GetImpl().shown;
}
void ModelessBase::BeginEventProcessing() {
    GetImpl().processingEvents = true;
}
void ModelessBase::EndEventProcessing() {
    GetImpl().processingEvents = false;
}
void ModelessBase::Attach(PanelObserver& observer) {
    Add(GetImpl().panelObservers, &observer);
}
void ModelessBase::Detach(PanelObserver& observer) {
    Remove(GetImpl().panelObservers, &observer);
}

Palette::Palette(GSResModule resModule, short resID, GSResModule iconModule, const GS::Guid& guid)
    : ModelessBase(resModule, resID, iconModule), guid_(guid) {
    // The GUID is kept as text for PanelView.
    GetImpl().guid = guid.ToString();
    journal::Append("dialog", PanelName(GetImpl()) + " created " + GetImpl().guid);
}

} // namespace DG

namespace modeless_panels {

// Answers a copy of the panel's state at this moment, so later changes do not show in it.
std::optional<PanelView> Find(short resID) {
    DG::ModelessBase* panel = DG::FindPanel(resID);
    if (!panel)
        return std::nullopt;
    const DG::Dialog::Impl& d = panel->GetImpl();
    PanelView view{d.resID, d.guid, d.title.ToCStr(), d.shown, d.processingEvents, {}};
    for (const auto& [id, item] : d.items)
        view.items[id] = {item.kind, item.enabled, item.visible, item.checked};
    return view;
}

void ClickItem(short resID, short item) {
    std::string what = "click palette " + std::to_string(resID) + " " + std::to_string(item);
    journal::Append("dialog", what);
    DG::ModelessBase* panel = DG::Reachable(resID, what);
    if (!panel)
        return;
    DG::ItemState* state = panel->GetImpl().Find(item);
    // A palette click also requires a bound object, because the click event carries it.
    if (state == nullptr || state->bound == nullptr || !state->enabled || !state->visible) {
        scripted_user::RecordUnexpected(what + ": the item cannot be used");
        return;
    }
    DG::Click(panel->GetImpl(), *state);
}

DG::Item* BoundItem(short resID, short item) {
    DG::ModelessBase* panel = DG::FindPanel(resID);
    DG::ItemState* state = panel ? panel->GetImpl().Find(item) : nullptr;
    // Answers null for an unknown panel or ID, and for an item no object is bound to.
    return state ? state->bound : nullptr;
}

void ClickCloseBox(short resID) {
    std::string what = "close box palette " + std::to_string(resID);
    journal::Append("dialog", what);
    DG::ModelessBase* panel = DG::Reachable(resID, what);
    if (!panel)
        return;
    bool accepted = false;
    DG::PanelCloseRequestEvent event(panel);
    // The observer list is iterated from a copy, so an observer may detach during the callback.
    // The request is accepted when any observer sets the flag, and refused otherwise.
    for (DG::PanelObserver* o : std::vector(panel->GetImpl().panelObservers))
        o->onCloseRequest(event, &accepted);
    journal::Append("dialog", what + (accepted ? " accepted" : " refused"));
}

} // namespace modeless_panels

namespace DG {} // namespace DG

short DGAlert(short alertType, const GS::UniString& title, const GS::UniString& largeText,
              const GS::UniString& smallText, const GS::UniString& button1, const GS::UniString& button2,
              const GS::UniString& button3) {
    host_contract::CheckUiCall("DGAlert");
    // Buttons are numbered from 1, which is why an answer n refers to buttons[n - 1].
    const GS::UniString* buttons[] = {&button1, &button2, &button3};
    std::string shown = "alert " + std::to_string(alertType) + " " + DG::Quoted(title) + " " +
                        DG::Quoted(largeText) + " " + DG::Quoted(smallText);
    for (const GS::UniString* button : buttons) shown += " | " + DG::Quoted(*button);
    journal::Append("dialog", shown);
    auto actions = scripted_user::Take(scripted_user::kAlertKey);
    short answer = 0;
    // Only a script of exactly one Click gives an answer. With button2 "No", Click 2 answers 2,
    // while Click 3 with an empty button3 is recorded and answers 0.
    if (actions && actions->size() == 1 && (*actions)[0].kind == scripted_user::Action::Kind::Click)
        answer = (*actions)[0].item;
    // A script of any other shape leaves the answer at 0 and is recorded as button 0. Without a
    // script, the answer is 0 and nothing is recorded.
    if (actions && (answer < 1 || answer > 3 || buttons[answer - 1]->IsEmpty())) {
        scripted_user::RecordUnexpected("alert: button " + std::to_string(answer) + " is not shown");
        answer = 0;
    }
    journal::Append("dialog", actions ? "alert answered " + std::to_string(answer) : "unexpected alert");
    return answer;
}

namespace {
// The frame window may be set and read from different threads.
std::atomic<win::HWND> frameWindow{nullptr};
} // namespace

win::HWND DGGetFrameWindow() {
    return frameWindow;
}

void DGSetFrameWindow(win::HWND window) {
    frameWindow = window;
}
