#pragma once
// The Settings command: the texture folder, viewed and changed in dialog 32608.
#include "DG.hpp"

// Makes sure the add-on's folder in the user's application data exists and is writable,
// then runs SettingDialog; otherwise tells the user (message 32618).
void Do_Settings();

class SettingDialog : public DG::ModalDialog,
                      public DG::ButtonItemObserver,
                      public DG::CompoundItemObserver,
                      public DG::CheckItemObserver {
public:
    // Built on resource 32608 with the stored texture folder in its edit field.
    SettingDialog();
    ~SettingDialog() override;

    DG::LeftText& GetLabel() { return label_; }
    DG::Button& GetSaveButton() { return save_; }
    DG::Button& GetCancelButton() { return cancel_; }

    void onButtonClick(const DG::ButtonClickEvent& ev) override;

private:
    void Browse();
    void Save();

    DG::LeftText label_;
    DG::TextEdit folder_;
    DG::IconButton browse_;
    DG::Button save_;
    DG::Button cancel_;
};
