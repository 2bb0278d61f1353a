// Message boxes and alerts, answered by the simulated host's user.
#include "util/res_module.h"
#include "util/message_dialogs.h"
#include "ScriptedUser.hpp"
#include "dialog_script.h"
#include "win/journal.h"

#include <gtest/gtest.h>

namespace {

namespace user = scripted_user;
using Action = user::Action;

// Each test starts from an empty script and journal. TearDown fails on any unexpected dialog and
// on any scripted dialog that never appeared.
class MessageDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        user::Reset();
        journal::Clear();
    }
    void TearDown() override {
        ExpectNoUnexpectedDialogs();
        EXPECT_EQ(user::PendingAnswers(), 0u);
    }
};

// actions is what the scripted user does in the box; journal lists the lines expected after the
// show line.
struct CloseCase {
    const char* name;
    std::vector<Action> actions;
    std::vector<std::string> journal;
    friend void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
};

class ShowOKDialogClosed : public MessageDialogs, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ShowOKDialogClosed, AnswersOneAndJournalsTheTextsAsPassed) {
    user::ExpectDialog(32611, GetParam().actions);
    // The texts are journaled as passed, in UTF-8: the emoji becomes its four bytes and the
    // newline stays inside the message.
    EXPECT_EQ(ShowOKDialog(32611, u"连接错误 \U0001F3E0", u"Please retry.\nLine 2", u"OK"), 1);
    std::vector<std::string> expected = {"show 32611 \"连接错误 \xF0\x9F\x8F\xA0\" | 1 \"OK\" | 2 \"Please retry.\nLine 2\""};
    expected.insert(expected.end(), GetParam().journal.begin(), GetParam().journal.end());
    EXPECT_EQ(journal::Texts("dialog"), expected);
}

// ShowOKDialog answers 1 however the box closes. The button and the close box close it as cancel
// and Enter closes it as accept; clicks on items 2 and 3 leave it open until item 1 is clicked.
INSTANTIATE_TEST_SUITE_P(
    Ways, ShowOKDialogClosed,
    ::testing::Values(CloseCase{"button", {user::Click(1)}, {"click 32611 1", "closed 32611 cancel"}},
                      CloseCase{"close_box", {user::Cancel()}, {"cancel 32611", "closed 32611 cancel"}},
                      CloseCase{"enter", {user::Accept()}, {"accept 32611", "closed 32611 accept"}},
                      CloseCase{"other_items_first",
                                {user::Click(2), user::Click(3), user::Click(1)},
                                {"click 32611 2", "click 32611 3", "click 32611 1", "closed 32611 cancel"}}),
    [](const auto& info) { return info.param.name; });

// A click on the message item does not close the box; ShowOKDialog still answers 1 and the script
// records the box as left open. Reset drops that record before TearDown checks.
TEST_F(MessageDialogs, AClickBesideTheButtonLeavesTheBoxOpen) {
    user::ExpectDialog(32620, {user::Click(2)});
    EXPECT_EQ(ShowOKDialog(32620, u"Not 3D Window", u"Please change to the 3D window.", u"OK"), 1);
    EXPECT_EQ(user::Unexpected(), std::vector<std::string>{"dialog 32620 still open after the script"});
    user::Reset();
}

// Box 32611 is not the expected 32617, so it is recorded and cancelled while the 32617 answer
// stays pending until Reset.
TEST_F(MessageDialogs, ABoxTheScriptDoesNotExpectIsRecordedAndCancelled) {
    user::ExpectDialog(32617, {user::Click(1)});
    EXPECT_EQ(ShowOKDialog(32611, u"Connect Error", u"Please retry.", u"OK"), 1);
    EXPECT_EQ(journal::Texts("dialog").back(), "closed 32611 cancel");
    EXPECT_EQ(user::Unexpected(),
              std::vector<std::string>{"dialog 32611 shown while the script expected dialog 32617"});
    user::Reset();
}

// OKDialog with no texts set shows the title, the button text and the message stored in resource
// 32611.
TEST_F(MessageDialogs, TheResourceTextsShowWhereTheCallerSetsNone) {
    user::ExpectDialog(32611, {user::Click(1)});
    OKDialog dialog(32611);
    dialog.Invoke();
    EXPECT_EQ(journal::Texts("dialog").front(),
              "show 32611 \"Connect Error\" | 1 \"OK\" | 2 \"Please install the latest version of Zorvi Render.\"");
}

// Every resource the add-on shows as a message box has the box's shape.
class MessageResource : public MessageDialogs, public ::testing::WithParamInterface<uint16_t> {};

// For each resource, item 1 must take the button text and item 2 the message.
TEST_P(MessageResource, BindsTheButtonAndTheMessage) {
    user::ExpectDialog(static_cast<short>(GetParam()), {user::Click(1)});
    EXPECT_EQ(ShowOKDialog(GetParam(), u"Title", u"Message", u"Button"), 1);
    EXPECT_EQ(journal::Texts("dialog").front(),
              "show " + std::to_string(GetParam()) + " \"Title\" | 1 \"Button\" | 2 \"Message\"");
}

INSTANTIATE_TEST_SUITE_P(Resources, MessageResource,
                         ::testing::Values(32602, 32603, 32610, 32611, 32617, 32618, 32619, 32620, 32622, 32624));

// ShowAlert takes three text lines and three button labels; it answers the clicked button's
// number, here 2 for Later.
TEST_F(MessageDialogs, AnAlertAnswersTheButtonClicked) {
    user::ExpectAlert(2);
    EXPECT_EQ(ShowAlert(-3, u"Notice", u"Exported.", u"", u"OK", u"Later", u""), 2);
    EXPECT_EQ(journal::Texts("dialog"),
              (std::vector<std::string>{"alert -3 \"Notice\" \"Exported.\" \"\" | \"OK\" | \"Later\" | \"\"",
                                        "alert answered 2"}));
}

// An empty second label means there is no second button, so the scripted answer 2 is refused and
// ShowAlert answers 0.
TEST_F(MessageDialogs, AnAlertWithOneButtonCannotBeAnsweredWithAnother) {
    user::ExpectAlert(2);
    EXPECT_EQ(ShowAlert(-3, u"Notice", u"Exported.", u"", u"OK", u"", u""), 0);
    EXPECT_EQ(user::Unexpected(), std::vector<std::string>{"alert: button 2 is not shown"});
    user::Reset();
}

// A dialog of the kind the settings dialog is: the user edits a text and saves it.
class EditDialog : public DG::ModalDialog, public DG::ButtonItemObserver, public DG::CompoundItemObserver {
public:
    // Items 2, 4 and 5 of resource 32608 are the edit field, save and cancel. The dialog observes
    // all its items and detaches from them in its destructor.
    EditDialog()
        : DG::ModalDialog(HostGetResModule(), 32608, HostGetResModule()), edit(*this, 2), save(*this, 4),
          cancel(*this, 5) {
        AttachToAllItems(*this);
    }
    ~EditDialog() override { DetachFromAllItems(*this); }

    // Save copies the field's text before asking to close as accept; cancel closes as cancel and
    // leaves saved empty. By these tests, Invoke answers true after accept and false after cancel.
    void onButtonClick(const DG::ButtonClickEvent& ev) override {
        if (ev.GetSource() == &save) {
            saved = edit.GetText();
            PostCloseRequest(Accept);
        } else if (ev.GetSource() == &cancel) {
            PostCloseRequest(Cancel);
        }
    }

    DG::TextEdit edit;
    DG::Button save;
    DG::Button cancel;
    GS::UniString saved;
};

// The scripted text replaces the one set before Invoke; its journal entry comes right after the
// show line.
TEST_F(MessageDialogs, TheUserTypesIntoAnEditFieldAndSaves) {
    user::ExpectDialog(32608, {user::SetText(2, u"D:/纹理"), user::Click(4)});
    EditDialog dialog;
    dialog.edit.SetText(u"C:/pics");
    EXPECT_TRUE(dialog.Invoke());
    EXPECT_EQ(dialog.saved, GS::UniString(u"D:/纹理"));
    EXPECT_EQ(journal::Texts("dialog")[1], "set text 32608 2 \"D:/纹理\"");
    EXPECT_EQ(journal::Texts("dialog").back(), "closed 32608 accept");
}

// Cancel closes the dialog, so the later save click is recorded as coming after the close and
// saved stays empty.
TEST_F(MessageDialogs, ActionsAfterTheDialogClosedAreRecorded) {
    user::ExpectDialog(32608, {user::Click(5), user::Click(4)});
    EditDialog dialog;
    EXPECT_FALSE(dialog.Invoke());
    EXPECT_EQ(dialog.saved, GS::UniString());
    EXPECT_EQ(user::Unexpected(), std::vector<std::string>{"dialog 32608 closed before the script's action 2"});
    user::Reset();
}

// The click on the disabled save button is refused and recorded; the cancel click after it then
// closes the dialog.
TEST_F(MessageDialogs, ADisabledItemCannotBeClicked) {
    user::ExpectDialog(32608, {user::Click(4), user::Click(5)});
    EditDialog dialog;
    dialog.save.Disable();
    EXPECT_FALSE(dialog.Invoke());
    EXPECT_EQ(user::Unexpected(), std::vector<std::string>{"dialog 32608: item 4 cannot be used"});
    user::Reset();
}

TEST_F(MessageDialogs, ACheckBoxTogglesAndTellsItsObserver) {
    struct Options : DG::ModalDialog, DG::CheckItemObserver, DG::ButtonItemObserver, DG::CompoundItemObserver {
        Options() : DG::ModalDialog(HostGetResModule(), 32609, HostGetResModule()), box(*this, 1), button(*this, 3) {
            AttachToAllItems(*this);
        }
        ~Options() override { DetachFromAllItems(*this); }
        void onCheckItemChange(const DG::CheckItemChangeEvent& ev) override { changes += ev.GetSource() == &box; }
        void onButtonClick(const DG::ButtonClickEvent&) override { PostCloseRequest(Accept); }
        DG::CheckBox box;
        DG::Button button;
        int changes = 0;
    } dialog;
    // changes counts only events whose source is the box. Across the click and the SetCheck to
    // true, the box must notify exactly once and end up checked.
    user::ExpectDialog(32609, {user::Click(1), user::SetCheck(1, true), user::Click(3)});
    EXPECT_TRUE(dialog.Invoke());
    EXPECT_TRUE(dialog.box.IsChecked());
    EXPECT_EQ(dialog.changes, 1);
}

} // namespace
