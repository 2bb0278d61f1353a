/*
 * Builds a modal message box from the add-on's resource module, binding its button and text by
 * item number, and passes the host's alerts through unchanged. The dialog observes its own items
 * from construction to destruction, so a click reaches onButtonClick, which calls Abort to end the
 * modal loop that Invoke runs.
 */
#include "util/message_dialogs.h"

#include "util/res_module.h"

namespace {
constexpr short kButtonItem = 1;
constexpr short kMessageItem = 2;
} // namespace

OKDialog::OKDialog(uint16_t resID)
    : DG::ModalDialog(HostGetResModule(), static_cast<short>(resID), HostGetResModule()),
      button_(*this, kButtonItem),
      message_(*this, kMessageItem) {
    AttachToAllItems(*this);
}

OKDialog::~OKDialog() { DetachFromAllItems(*this); }

void OKDialog::onButtonClick(const DG::ButtonClickEvent& ev) {
    if (ev.GetSource() == &button_) Abort();
}

int ShowOKDialog(uint16_t resID, const GS::UniString& title, const GS::UniString& message,
                 const GS::UniString& buttonText) {
    OKDialog dialog(resID);
    dialog.SetTitle(title);
    dialog.GetMessage().SetText(message);
    dialog.GetButton().SetText(buttonText);
    // Blocks until the button is clicked; the dialog's result is not read, so the caller gets 1
    // whatever happens.
    dialog.Invoke();
    return 1;
}

int ShowAlert(int16_t alertType, const GS::UniString& title, const GS::UniString& largeText,
              const GS::UniString& smallText, const GS::UniString& button1, const GS::UniString& button2,
              const GS::UniString& button3) {
    return DGAlert(alertType, title, largeText, smallText, button1, button2, button3);
}
