#pragma once
// The simulated host's user: answers dialogs and alerts from a script that a test or the
// command-line host sets up, one answer per dialog in the order the dialogs appear. A
// dialog the script does not expect is recorded here and closed as cancelled; scenario
// tests fail when anything was recorded.
#include "GSRoot.hpp"

#include <optional>
#include <string>
#include <vector>

namespace scripted_user {

struct Action {
    enum class Kind { Click, SetText, SetCheck, Accept, Cancel, Fail };
    Kind kind = Kind::Cancel;
    short item = 0;
    GS::UniString text;
    bool checked = false;
};

Action Click(short item);
Action SetText(short item, const GS::UniString& text);
Action SetCheck(short item, bool checked);
Action Accept(); // Enter: closes the dialog as accepted
Action Cancel(); // the close box: closes the dialog as cancelled

// The next dialog shown must be the modal dialog of resource `resID`; the user then does
// the actions in order.
void ExpectDialog(short resID, std::vector<Action> actions);
// The next dialog shown must be an alert; the user clicks button 1, 2 or 3.
void ExpectAlert(short button);
// The next dialog shown must be the folder chooser; the user picks this folder.
void ExpectFolderChoice(const GS::UniString& folder);
// The next dialog shown must be the folder chooser; the user closes it.
void ExpectFolderCancel();
// The next dialog shown must be the folder chooser, which fails: it raises the host's error.
void ExpectFolderChooserError();
// The next dialog shown must be the file chooser; the user names this file.
void ExpectFileChoice(const GS::UniString& file);
// The next dialog shown must be the file chooser; the user closes it.
void ExpectFileCancel();

// The names that script answers and shown dialogs are matched by.
std::string DialogKey(short resID); // "dialog 32611"
inline constexpr const char* kAlertKey = "alert";
inline constexpr const char* kFolderDialogKey = "folder dialog";
inline constexpr const char* kFileDialogKey = "file dialog";

// For the dialog library. `dialog` names what is shown (one of the names above); the
// answer's actions (a chosen folder or file: its text set on item 0, then Accept),
// or none when the script does not expect it (then it is recorded).
std::optional<std::vector<Action>> Take(const std::string& dialog);
void RecordUnexpected(const std::string& what);

std::vector<std::string> Unexpected();
size_t PendingAnswers();
void Reset();

} // namespace scripted_user
