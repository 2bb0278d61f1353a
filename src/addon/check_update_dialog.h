#pragma once
// The About dialog and the update dialog: one dialog class on resource 32600, filled
// differently, working on a copy of the version record that the caller took.
#include "DG.hpp"
#include "GSRoot.hpp"
#include "service/version_keeper.h"

#include <functional>
#include <string>

class CheckUpdateDialog : public DG::ModalDialog,
                          public DG::ButtonItemObserver,
                          public DG::CompoundItemObserver {
public:
    using ClickHandler = std::function<void(const DG::ButtonClickEvent&)>;

    CheckUpdateDialog();
    ~CheckUpdateDialog() override;

    void onButtonClick(const DG::ButtonClickEvent& ev) override;
    void SetClickHandler(ClickHandler handler) { handler_ = std::move(handler); }

    // The message item becomes 500 wide and 80 high, for the update offer's two lines.
    static void SetMessageSize(CheckUpdateDialog& dialog);

    DG::Button firstButton;
    DG::Button secondButton;
    DG::LeftText message;
    DG::IconItem banner;

private:
    ClickHandler handler_;
};

void SetDialogItem1Text(CheckUpdateDialog& dialog, const GS::UniString& text);
void SetDialogItem2Text(CheckUpdateDialog& dialog, const GS::UniString& text);
void SetDialogItem3Text(CheckUpdateDialog& dialog, const GS::UniString& text);

// Fills the brace placeholders; host strings go in as 8-bit text of the default code.
GS::UniString FormatToUniString(const char* format, const std::string& a, const GS::UniString& b);
GS::UniString FormatToUniString(const char* format, const std::string& a, const GS::UniString& b,
                                const std::string& c, const GS::UniString& d);

// The About dialog: the current version, and a check that opens the update check.
void Do_AboutZORVIC(VersionKeeper keeper);
// The update offer when the record holds one; the up-to-date notice when asked for; the
// network error with the status for any answer but 200 (0: none yet). Always true.
bool Do_CheckUpdate(bool showIfLatest, VersionKeeper keeper);
