#pragma once
// Message boxes on the add-on's own dialog resources, and the host's standard alert.
// Callers pass finished (localised) texts.
#include "DG.hpp"
#include "GSRoot.hpp"

#include <cstdint>

// A message box: item 1 its only button, item 2 the message. The button ends it.
class OKDialog : public DG::ModalDialog, public DG::ButtonItemObserver, public DG::CompoundItemObserver {
public:
    explicit OKDialog(uint16_t resID);
    ~OKDialog() override;

    DG::Button& GetButton() { return button_; }
    DG::LeftText& GetMessage() { return message_; }

    void onButtonClick(const DG::ButtonClickEvent& ev) override;

private:
    DG::Button button_;
    DG::LeftText message_;
};

// Shows an OKDialog with these texts until the user closes it; always 1.
int ShowOKDialog(uint16_t resID, const GS::UniString& title, const GS::UniString& message,
                 const GS::UniString& buttonText);

// The host's alert; answers the button the user clicked.
int ShowAlert(int16_t alertType, const GS::UniString& title, const GS::UniString& largeText,
              const GS::UniString& smallText, const GS::UniString& button1, const GS::UniString& button2,
              const GS::UniString& button3);
