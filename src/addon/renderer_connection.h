#pragma once
// Starting or reaching the renderer, linking it to the project, and asking whether it is
// new enough and still running.
#include "DG.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// Has the bridge start or reach the renderer for the project file and open its mesh-sync
// client; false after a message has told the user why not.
bool ConnectRenderer(const char16_t* projectFilePath);

// The first line of "installation.cfg" without its line end, which other programs may have
// written. None when the line is longer than the line buffer: its cut text would name
// another folder.
std::optional<std::u16string> ReadInstallFolder(FILE* file);

// Asks the user for the renderer's installation folder; only a folder the bridge accepts
// closes it as accepted.
class Install_Dialog : public DG::ModalDialog,
                       public DG::ButtonItemObserver,
                       public DG::CompoundItemObserver {
public:
    explicit Install_Dialog(uint16_t resID);
    ~Install_Dialog() override;

    std::u16string getPath() const { return path_; }
    void onButtonClick(const DG::ButtonClickEvent& ev) override;

private:
    void ChooseFolder();

    DG::Button okButton_;
    DG::Button chooseButton_;
    DG::LeftText message_;
    std::u16string path_;
};

// True from version 2.7 on. A text that is empty, not numeric or out of range is not
// supported.
bool IsRendererVersionSupported(const std::string& version);

// True when the renderer runs and is linked; otherwise tells the user and answers false.
bool CheckRendererActive();
