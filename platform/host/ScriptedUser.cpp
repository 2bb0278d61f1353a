/*
 * Scripts the simulated user's answers to dialogs as a FIFO queue that tests fill with the Expect
 * calls in the order the dialogs will appear. Take hands the front answer's actions to the dialog
 * being shown when its key matches. A dialog with no matching front answer is logged instead.
 * Tests then check Unexpected and PendingAnswers, and Reset clears both the queue and the log. All
 * state sits behind one mutex, so answers may be queued and taken from different threads.
 */
#include "ScriptedUser.hpp"

#include <deque>
#include <mutex>

namespace scripted_user {
namespace {

struct Answer {
    std::string dialog;
    std::vector<Action> actions;
};

struct Script {
    std::deque<Answer> answers;
    std::vector<std::string> unexpected;
};

std::mutex& Lock() {
    static auto* m = new std::mutex; // leaked: dialogs may run from unload code
    return *m;
}

// Leaked like the mutex, so the script stays usable from unload code.
Script& State() {
    static auto* script = new Script;
    return *script;
}

// Kinds that name no item, such as Accept and Cancel, keep item 0.
Action Make(Action::Kind kind, short item = 0) {
    Action a;
    a.kind = kind;
    a.item = item;
    return a;
}

} // namespace

Action Click(short item) { return Make(Action::Kind::Click, item); }

Action SetText(short item, const GS::UniString& text) {
    Action a = Make(Action::Kind::SetText, item);
    a.text = text;
    return a;
}

Action SetCheck(short item, bool checked) {
    Action a = Make(Action::Kind::SetCheck, item);
    a.checked = checked;
    return a;
}

Action Accept() { return Make(Action::Kind::Accept); }
Action Cancel() { return Make(Action::Kind::Cancel); }

// Gives the key that Take must be called with for a resource dialog; ExpectDialog(300, ...)
// matches only Take("dialog 300").
std::string DialogKey(short resID) { return "dialog " + std::to_string(resID); }

void ExpectDialog(short resID, std::vector<Action> actions) {
    std::lock_guard guard(Lock());
    State().answers.push_back({DialogKey(resID), std::move(actions)});
}

void ExpectAlert(short button) {
    std::lock_guard guard(Lock());
    State().answers.push_back({kAlertKey, {Click(button)}});
}

void ExpectFolderChoice(const GS::UniString& folder) {
    std::lock_guard guard(Lock());
    // Item 0 is the chooser's name field: the folder is typed into it, then the dialog is
    // accepted.
    State().answers.push_back({kFolderDialogKey, {SetText(0, folder), Accept()}});
}

void ExpectFolderCancel() {
    std::lock_guard guard(Lock());
    State().answers.push_back({kFolderDialogKey, {Cancel()}});
}

void ExpectFolderChooserError() {
    std::lock_guard guard(Lock());
    // A Fail action is meant to make the chooser report an error rather than an answer.
    State().answers.push_back({kFolderDialogKey, {Make(Action::Kind::Fail)}});
}

void ExpectFileChoice(const GS::UniString& file) {
    std::lock_guard guard(Lock());
    State().answers.push_back({kFileDialogKey, {SetText(0, file), Accept()}});
}

void ExpectFileCancel() {
    std::lock_guard guard(Lock());
    State().answers.push_back({kFileDialogKey, {Cancel()}});
}

std::optional<std::vector<Action>> Take(const std::string& dialog) {
    std::lock_guard guard(Lock());
    auto& answers = State().answers;
    // A mismatch leaves the queue untouched, so a later matching dialog can still take the answer.
    // For example, with dialog 300 queued, Take("dialog 301") logs "dialog 301 shown while the
    // script expected dialog 300" and returns nullopt.
    if (answers.empty() || answers.front().dialog != dialog) {
        std::string expected = answers.empty() ? "nothing" : answers.front().dialog;
        State().unexpected.push_back(dialog + " shown while the script expected " + expected);
        return std::nullopt;
    }
    std::vector<Action> actions = std::move(answers.front().actions);
    answers.pop_front();
    return actions;
}

void RecordUnexpected(const std::string& what) {
    std::lock_guard guard(Lock());
    State().unexpected.push_back(what);
}

std::vector<std::string> Unexpected() {
    std::lock_guard guard(Lock());
    // Returns a copy, so the caller can read it while other threads keep recording.
    return State().unexpected;
}

size_t PendingAnswers() {
    std::lock_guard guard(Lock());
    return State().answers.size();
}

void Reset() {
    std::lock_guard guard(Lock());
    // Clears both pending answers and the log of unexpected dialogs, so one test's leftovers do
    // not reach the next.
    State() = Script{};
}

} // namespace scripted_user
