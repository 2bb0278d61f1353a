#pragma once
// The host's dialog library: modal dialogs built on an add-on's dialog resources (type
// "GSDG"), the items that bind to them, the item observers, and the standard alert.
// Every dialog run is answered by the simulated host's user (ScriptedUser.hpp) and
// journaled under "dialog" with its resource id, title, item texts and answer.
#include "FTM.hpp"
#include "GSRoot.hpp"
#include "IO.hpp"
#include "RS.hpp"
#include "win/gdi.h"

#include <memory>
#include <string>
#include <vector>

namespace DG {

class Item;

// What happened to an item: observers tell their items apart by the source.
class ItemEvent {
public:
    explicit ItemEvent(Item* source) : source_(source) {}
    Item* GetSource() const { return source_; }

private:
    Item* source_;
};

class ButtonClickEvent : public ItemEvent {
    using ItemEvent::ItemEvent;
};

class CheckItemChangeEvent : public ItemEvent {
    using ItemEvent::ItemEvent;
};

class ButtonItemObserver {
public:
    virtual ~ButtonItemObserver() = default;
    virtual void onButtonClick(const ButtonClickEvent&) {}
};

class CheckItemObserver {
public:
    virtual ~CheckItemObserver() = default;
    virtual void onCheckItemChange(const CheckItemChangeEvent&) {}
};

// Attached to all items of a dialog at once; receives the events of every observer base
// that the attached object also has.
class CompoundItemObserver {
public:
    virtual ~CompoundItemObserver() = default;
};

class Dialog {
public:
    Dialog(GSResModule resModule, short resID, GSResModule iconModule);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    short GetResourceId() const;
    void SetTitle(const GS::UniString& title);
    GS::UniString GetTitle() const;

    void AttachToAllItems(CompoundItemObserver& observer);
    void DetachFromAllItems(CompoundItemObserver& observer);

    struct Impl;
    Impl& GetImpl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// A panel's close box was clicked.
class PanelCloseRequestEvent {
public:
    explicit PanelCloseRequestEvent(Dialog* source) : source_(source) {}
    Dialog* GetSource() const { return source_; }

private:
    Dialog* source_;
};

class PanelObserver {
public:
    virtual ~PanelObserver() = default;
    // Set `accepted` to let the panel close; the panel itself decides what closing means.
    virtual void onCloseRequest(const PanelCloseRequestEvent&, bool* /*accepted*/) {}
};

// No list box of the stand-in sends events yet.
class ListBoxObserver {
public:
    virtual ~ListBoxObserver() = default;
};

// A panel that stays open while the user works elsewhere. It gets the user's clicks only
// between BeginEventProcessing and EndEventProcessing, and only while it is shown.
// The simulated host finds it by its resource id (ModelessPanels.hpp).
class ModelessBase : public Dialog {
public:
    ModelessBase(GSResModule resModule, short resID, GSResModule iconModule);
    ~ModelessBase() override;

    // `position` is the host's placement code; it is journaled, not interpreted.
    void Show(short position = 0);
    void Hide();
    bool IsVisible() const;
    void BeginEventProcessing();
    void EndEventProcessing();

    void Attach(PanelObserver& observer);
    void Detach(PanelObserver& observer);
};

// A floating tool palette; the host keeps its place on screen under its GUID.
class Palette : public ModelessBase {
public:
    Palette(GSResModule resModule, short resID, GSResModule iconModule, const GS::Guid& guid);
    GS::Guid GetGuid() const { return guid_; }

private:
    GS::Guid guid_;
};

class ModalDialog : public Dialog {
public:
    enum ModalResponse : short { Accept = 1, Cancel = 2 };

    using Dialog::Dialog;

    // Shows the dialog until it is closed; true when it was accepted.
    bool Invoke();
    void PostCloseRequest(ModalResponse response);
    // Closes the dialog at once, as cancelled.
    void Abort();
};

class Item {
public:
    Item(const Dialog& dialog, short item);
    virtual ~Item();
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    short GetId() const { return id_; }
    void Enable();
    void Disable();
    void SetStatus(bool enabled);
    bool IsEnabled() const;
    void Show();
    void Hide();
    bool IsVisible() const;
    // In the dialog library's item units; journaled as "size <dialog> <item> <width> <height>".
    void SetSize(short hSize, short vSize);
    short GetWidth() const;
    short GetHeight() const;

protected:
    // Binds to the item when the resource has it with this kind.
    Item(const Dialog& dialog, short item, const char* kind);
    Dialog::Impl* dialog_;
    short id_;
};

class TextItem : public Item {
public:
    using Item::Item;
    void SetText(const GS::UniString& text);
    GS::UniString GetText() const;
};

// An item that can be clicked, with or without a text.
template <class Base> class Clickable : public Base {
public:
    using Base::Base;
    void Attach(ButtonItemObserver& observer);
    void Detach(ButtonItemObserver& observer);
};

// An item with a check mark, with or without a text.
template <class Base> class Checkable : public Base {
public:
    using Base::Base;
    void Check() { SetState(true); }
    void Uncheck() { SetState(false); }
    void SetState(bool checked);
    bool IsChecked() const;
    void Attach(CheckItemObserver& observer);
    void Detach(CheckItemObserver& observer);
};

class Button : public Clickable<TextItem> {
public:
    Button(const Dialog& dialog, short item) : Clickable(dialog, item, "button") {}
};

class IconButton : public Clickable<Item> {
public:
    IconButton(const Dialog& dialog, short item) : Clickable(dialog, item, "iconButton") {}
};

class LeftText : public TextItem {
public:
    LeftText(const Dialog& dialog, short item) : TextItem(dialog, item, "leftText") {}
};

class TextEdit : public TextItem {
public:
    TextEdit(const Dialog& dialog, short item) : TextItem(dialog, item, "textEdit") {}
};

class IconItem : public Item {
public:
    IconItem(const Dialog& dialog, short item) : Item(dialog, item, "icon") {}
};

class CheckBox : public Checkable<TextItem> {
public:
    CheckBox(const Dialog& dialog, short item) : Checkable(dialog, item, "checkBox") {}
};

class IconPushCheck : public Checkable<Item> {
public:
    IconPushCheck(const Dialog& dialog, short item) : Checkable(dialog, item, "iconPushCheck") {}
};

// The system's choosers.
class SystemDialog {
public:
    virtual ~SystemDialog() = default;
    // Shows the chooser until the user closes it; true when something was chosen.
    virtual bool Invoke() = 0;
};

class FolderDialog : public SystemDialog {
public:
    bool Invoke() override;
    // The chosen folder; empty until one was chosen.
    IO::Location GetFolder() const { return folder_; }

private:
    IO::Location folder_;
};

// The file chooser, for opening files or saving one.
class FileDialog : public SystemDialog {
public:
    enum Type { OpenFile = 1, OpenMultiFile = 2, OpenFolder = 3, Save = 4 };

    explicit FileDialog(Type type) : type_(type) {}
    void SetTitle(const GS::UniString& title) { title_ = title; }
    // Offers files of a registered type; `option` is the host's extension handling code.
    bool AddFilter(FTM::TypeID type, UInt32 option = 0);
    bool Invoke() override;
    // The chosen file as the user named it; empty until one was chosen.
    const IO::Location& GetSelectedFile(UIndex index) const;

private:
    Type type_;
    GS::UniString title_;
    std::vector<std::string> filters_;
    IO::Location selected_;
};

} // namespace DG

// The host's standard alert; answers the number of the button clicked (1 to 3).
short DGAlert(short alertType, const GS::UniString& title, const GS::UniString& largeText,
              const GS::UniString& smallText, const GS::UniString& button1, const GS::UniString& button2,
              const GS::UniString& button3);

// The host's main frame window; null when it has none.
win::HWND DGGetFrameWindow();
// The host sets its frame window as it opens and closes it.
void DGSetFrameWindow(win::HWND window);
