#pragma once
// The Export command's dialog: two options (the selection only, one group per layer) and
// the Export button, which asks for the archive and runs the chosen archive export.
#include "DG.hpp"
#include "GSRoot.hpp"

#include <string>

// Shows ExportDialog once, with its texts localised.
void Do_Export();

// The archive's path from the host's save dialog; empty when the user cancelled or named
// no file (told to the user).
std::u16string AskExportPath();

// The export command of the builds without the options dialog: asks for the archive at
// once, checks that its folder can be written and exports the whole model, flat. Answers
// the host's cancel code or its general error when the export was cut short by one.
GSErrCode ExportWithoutOptions();

class ExportDialog : public DG::ModalDialog,
                     public DG::ButtonItemObserver,
                     public DG::CompoundItemObserver,
                     public DG::CheckItemObserver {
public:
    ExportDialog();
    ~ExportDialog() override;

    DG::CheckBox& GetSelectionBox() { return selectedOnly_; }
    DG::CheckBox& GetLayersBox() { return layers_; }
    DG::Button& GetExportButton() { return export_; }

    void onButtonClick(const DG::ButtonClickEvent& ev) override;

private:
    void ExportChosen();

    DG::CheckBox selectedOnly_;
    DG::CheckBox layers_;
    DG::Button export_;
};
