// The export dialog and the export command without it, played by the scripted user over
// the stand-in bridge and a small model.
#include "addon/export_dialog.h"
#include "unit/export/export_fixture.h"

#include <gmock/gmock.h>

namespace {

namespace user = scripted_user;
using Action = user::Action;

// The two result alerts as journalled: kSucceeded after a good export, kFailed after one that
// throws.
const std::string kSucceeded =
    "alert -3 \"Notice\" \"The model was exported to the ZORVIA file.\" \"\" | \"OK\" | \"\" | \"\"";
const std::string kFailed =
    "alert -3 \"Failed\" \"An unknown problem occurred. Please retry.\" \"\" | \"OK\" | \"\" | \"\"";

class ExportDialogTest : public ExportFixture {
protected:
    // Every test starts from one material, layer 1 named "Walls", and two elements "Wall 1" and
    // "Wall 2" on it, with only element 1 selected.
    ExportDialogTest() {
        AddMaterial("Plaster");
        builder.AddLayer(1, "Walls");
        for (int n : {1, 2}) {
            MD::Element& element = AddElement(n);
            element.title = GS::UniString(("Wall " + std::to_string(n)).c_str());
            element.layer = 1;
        }
        host.selection = {GuidOf(1)};
    }

    // The host's model; the element numbered `unreadable` (from 1) becomes a column whose
    // body the host cannot read. A column is gathered without a look at its body, so the
    // failure comes only once the export streams it.
    void SetUpModel(size_t unreadable = 0) {
        // Works on a copy of the builder's data, so the changes below touch only the copy.
        // unreadable counts from 1 and 0 leaves every element readable; SetUpModel(2) breaks
        // elements.at(1), the second wall.
        auto data = std::make_shared<MD::Model>(*builder.BuildData());
        if (unreadable > 0) {
            data->elements.at(unreadable - 1).failMeshRead = true;
            data->elements.at(unreadable - 1).typeCode = HostElemType::Column;
        }
        host.model = data;
    }

    // One opening of the dialog: the boxes as given, then Export, answered with the archive.
    void ExportWith(bool selectedOnly, bool layers, size_t unreadable = 0) {
        SetUpModel(unreadable);
        user::ExpectDialog(32609,
                           {user::SetCheck(1, selectedOnly), user::SetCheck(2, layers), user::Click(3)});
        user::ExpectFileChoice(GS::UniString(archive.u16string()));
    }

    // Only lines starting "alert -" count, so dialog show, click and close lines are left out.
    static std::vector<std::string> Alerts() {
        std::vector<std::string> alerts;
        for (const auto& text : journal::Texts("dialog"))
            if (text.starts_with("alert -"))
                alerts.push_back(text);
        return alerts;
    }

    // The SetSyncMode calls among the bridge calls, kept in order.
    std::vector<std::string> SyncModeCalls() const {
        std::vector<std::string> calls;
        for (const auto& call : BridgeCalls())
            if (call.starts_with("SetSyncMode"))
                calls.push_back(call);
        return calls;
    }

    static std::string LastDialogLine() { return journal::Texts("dialog").back(); }

    // The archive's entry names; the compression method is ignored.
    std::vector<std::string> EntryNames() const {
        std::vector<std::string> names;
        for (const auto& [name, method] : ZipEntries(archive))
            names.push_back(name);
        return names;
    }
};

struct BoxCase {
    const char* name;
    bool selectedOnly;
    bool layers;
    std::vector<std::string> entries; // beside the textures folder
    friend void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }
};

class ExportBoxes : public ExportDialogTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(ExportBoxes, RunTheExportOfTheTableAndTellOfItsSuccess) {
    // One alert answer is queued, for the success notice.
    ExportWith(GetParam().selectedOnly, GetParam().layers);
    user::ExpectAlert(1);
    Do_Export();
    EXPECT_EQ(Shown().front(), "show 32609 \"Export Settings\" | 1 \"Selected elements only\" | 2 \"Preserve "
                               "layer structure\" | 3 \"Export\"");
    EXPECT_THAT(EntryNames(), ::testing::IsSupersetOf(GetParam().entries));
    // The selection is read once only when "Selected elements only" is checked, and not at all
    // otherwise.
    EXPECT_EQ(HostCalls("GetSelection").size(), GetParam().selectedOnly ? 1u : 0u);
    EXPECT_EQ(Alerts(), std::vector<std::string>{kSucceeded});
    EXPECT_EQ(LastDialogLine(), "closed 32609 accept");
    EXPECT_EQ(bridge->SyncMode(), 1);
}

// A layered export puts each element's mesh in a folder named by its guid; these are the folders
// of elements 1 and 2.
const std::string kModel1 = GuidOf(1).ToString(), kModel2 = GuidOf(2).ToString();

// A flat export writes info.json, a mesh and an icon at the top level. A layered one writes
// per-element folders plus groupinfo.json, and the selected layered case has only element 1's
// folder.
INSTANTIATE_TEST_SUITE_P(
    Table, ExportBoxes,
    ::testing::Values(BoxCase{"whole_flat", false, false, {"info.json", "1.zorvimesh", "icon.png"}},
                      BoxCase{"selection_flat", true, false, {"info.json", "1.zorvimesh", "icon.png"}},
                      BoxCase{"whole_layers",
                              false,
                              true,
                              {kModel1 + "/1.zorvimesh", kModel2 + "/1.zorvimesh", "groupinfo.json"}},
                      BoxCase{"selection_layers", true, true, {kModel1 + "/1.zorvimesh", "groupinfo.json"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ExportDialogTest, TheSelectedLayerExportTakesOnlyTheSelection) {
    ExportWith(true, true);
    user::ExpectAlert(1);
    Do_Export();
    // Element 2 is not selected, so its folder is absent; IsSupersetOf in the table cannot show
    // this.
    EXPECT_THAT(EntryNames(), ::testing::Not(::testing::Contains(kModel2 + "/1.zorvimesh")));
}

struct NoPathCase {
    const char* name;
    const char16_t* file; // null: the user closes the save dialog
    bool refused;         // the name is refused with message 32622
    friend void PrintTo(const NoPathCase& c, std::ostream* os) { *os << c.name; }
};

class ExportWithoutPath : public ExportDialogTest, public ::testing::WithParamInterface<NoPathCase> {};

// The model is built first; without a usable name the dialog stays open for another try.
TEST_P(ExportWithoutPath, KeepsTheDialogOpenAndWritesNothing) {
    SetUpModel();
    // Export is clicked, and the dialog is cancelled after the save step, which proves it stayed
    // open for another try.
    user::ExpectDialog(32609, {user::Click(3), user::Cancel()});
    std::u16string folder = userFolder.u16string() + u"/";
    // A null file cancels the save dialog. Otherwise the name is chosen inside the user folder;
    // the bare-extension case gives "<folder>/.zorvia".
    if (GetParam().file == nullptr)
        user::ExpectFileCancel();
    else
        user::ExpectFileChoice(GS::UniString(folder + GetParam().file));
    if (GetParam().refused)
        user::ExpectDialog(32622, {user::Click(1)});
    Do_Export();
    EXPECT_EQ(LastDialogLine(), "closed 32609 cancel");
    EXPECT_EQ(FolderNames(userFolder), std::set<std::string>{});
    // The model is read exactly once, before the save dialog, whatever the answer.
    EXPECT_TRUE(HostCalls("GetModel3D").size() == 1u);
    std::vector<std::string> shown = Shown();
    // Two shown lines are the export dialog and the save dialog; a refused name adds the refusal
    // message as a third.
    EXPECT_EQ(shown.size(), GetParam().refused ? 3u : 2u);
    if (GetParam().refused)
        EXPECT_EQ(shown.back(), "show 32622 \"Failed\" | 1 \"OK\" | 2 \"Please enter a file name.\"");
    EXPECT_TRUE(Alerts().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, ExportWithoutPath,
                         ::testing::Values(NoPathCase{"cancelled", nullptr, false},
                                           NoPathCase{"bare_extension", u".zorvia", true},
                                           NoPathCase{"no_file_name", u"", true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ExportDialogTest, TheModelIsBuiltBeforeTheSaveDialogOpens) {
    SetUpModel();
    user::ExpectDialog(32609, {user::Click(3), user::Cancel()});
    user::ExpectFileCancel();
    Do_Export();
    std::vector<std::string> order;
    // Only the model read and the save dialog's show line are kept, so their order can be
    // compared.
    for (const auto& record : journal::Records())
        if (record.text == "GetModel3D" || record.text.starts_with("show file dialog"))
            order.push_back(record.text);
    EXPECT_EQ(order,
              (std::vector<std::string>{"GetModel3D", "show file dialog save \"Export as ...\" | .zorvia"}));
}

TEST_F(ExportDialogTest, AFalseExportClosesTheDialogWithoutTheNotice) {
    // With nothing selected but "Selected elements only" checked, the exporter answers false with
    // its own notice. The dialog still closes with accept, and no archive is written.
    host.selection.clear();
    ExportWith(true, false);
    user::ExpectAlert(1); // the exporter's own notice
    Do_Export();
    EXPECT_EQ(Alerts(),
              std::vector<std::string>{"alert -3 \"Notice\" \"Please select the elements to export.\" "
                                       "\"\" | \"OK\" | \"\" | \"\""});
    EXPECT_EQ(LastDialogLine(), "closed 32609 accept");
    EXPECT_FALSE(fs::exists(archive));
}

class ExportThrows : public ExportDialogTest, public ::testing::WithParamInterface<bool> {};

// A body the host cannot read throws out of the export: the dialog ends as a failed export
// and the bridge's process-wide mode is back at 1 for a live link.
TEST_P(ExportThrows, EndsTheDialogAsAFailedExport) {
    // Element 2 becomes an unreadable column; the parameter chooses the layered export.
    ExportWith(false, GetParam(), 2);
    user::ExpectAlert(1);
    Do_Export();
    EXPECT_EQ(Alerts(), std::vector<std::string>{kFailed});
    EXPECT_EQ(LastDialogLine(), "closed 32609 accept");
    if (GetParam()) {
        // For a layered export the mode is set to 0 and then back to 1, even though the export
        // threw.
        EXPECT_EQ(SyncModeCalls(), (std::vector<std::string>{"SetSyncMode 0", "SetSyncMode 1"}));
        EXPECT_EQ(bridge->SyncMode(), 1);
    }
    EXPECT_EQ(FolderNames(userFolder), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExportThrows, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "layers" : "flat"; });

TEST_F(ExportDialogTest, EachOpeningStartsWithBothBoxesUnchecked) {
    SetUpModel();
    // Both boxes are clicked and the dialog is cancelled, so nothing is exported by this opening.
    user::ExpectDialog(32609, {user::Click(1), user::Click(2), user::Cancel()});
    Do_Export();
    // A click now checks a box that was unchecked; Export then runs the whole, flat export.
    user::ExpectDialog(32609, {user::Click(1), user::Click(1), user::Click(3)});
    user::ExpectFileChoice(GS::UniString(archive.u16string()));
    user::ExpectAlert(1);
    Do_Export();
    // No selection read and no groupinfo.json: both boxes were unchecked at Export, so the first
    // opening's checks did not carry over.
    EXPECT_TRUE(HostCalls("GetSelection").empty());
    EXPECT_THAT(EntryNames(), ::testing::Contains("info.json"));
    EXPECT_THAT(EntryNames(), ::testing::Not(::testing::Contains("groupinfo.json")));
}

// The command of the builds without the dialog.
class ExportAtOnce : public ExportDialogTest {};

// Only the save dialog is shown, the whole model is exported flat without reading the selection,
// and an access check on the user folder is journalled.
TEST_F(ExportAtOnce, AsksForTheArchiveAndExportsTheWholeModelFlat) {
    SetUpModel();
    user::ExpectFileChoice(GS::UniString(archive.u16string()));
    user::ExpectAlert(1);
    EXPECT_EQ(ExportWithoutOptions(), NoError);
    EXPECT_EQ(Shown(), std::vector<std::string>{"show file dialog save \"Export as ...\" | .zorvia"});
    EXPECT_THAT(EntryNames(), ::testing::IsSupersetOf({"info.json", "1.zorvimesh"}));
    EXPECT_TRUE(HostCalls("GetSelection").empty());
    EXPECT_EQ(Alerts(), std::vector<std::string>{kSucceeded});
    EXPECT_TRUE(journal::Contains("file", "access 6 " + userFolder.string()));
}

TEST_F(ExportAtOnce, AFolderWithoutAccessExportsNothing) {
    SetUpModel();
    // The user folder is made to deny access, so the permission dialog follows the file choice and
    // the model is never read. The faults are cleared before the asserts.
    win::InjectFault(win::Fault::Access, userFolder.string());
    user::ExpectFileChoice(GS::UniString(archive.u16string()));
    user::ExpectDialog(32619, {user::Click(1)});
    EXPECT_EQ(ExportWithoutOptions(), NoError);
    win::ClearFaults();
    EXPECT_EQ(Shown().back(), std::string("show 32619 \"Read/Write Permission Denied\" | 1 \"OK\" | 2 "
                                          "\"Please restart the host application with administrative "
                                          "privileges, or choose a folder that does not need them.\""));
    EXPECT_TRUE(HostCalls("GetModel3D").empty());
    EXPECT_EQ(FolderNames(userFolder), std::set<std::string>{});
}

TEST_F(ExportAtOnce, AFalseExportShowsNoNotice) {
    // An empty builder leaves nothing to export, so the exporter's own notice replaces the success
    // notice.
    builder = hostsim::ModelBuilder();
    SetUpModel();
    user::ExpectFileChoice(GS::UniString(archive.u16string()));
    user::ExpectAlert(1); // the exporter's own notice
    EXPECT_EQ(ExportWithoutOptions(), NoError);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"alert -3 \"Notice\" \"There is nothing to export.\" \"\" | "
                                                 "\"OK\" | \"\" | \"\""});
}

// A cancelled save dialog and a bare ".zorvia" name both end the command with NoError before the
// model is read.
TEST_F(ExportAtOnce, ACancelledSaveDialogOrARefusedNameDoesNothing) {
    SetUpModel();
    user::ExpectFileCancel();
    EXPECT_EQ(ExportWithoutOptions(), NoError);
    user::ExpectFileChoice(GS::UniString(userFolder.u16string() + u"/.zorvia"));
    user::ExpectDialog(32622, {user::Click(1)});
    EXPECT_EQ(ExportWithoutOptions(), NoError);
    EXPECT_TRUE(HostCalls("GetModel3D").empty());
    EXPECT_EQ(FolderNames(userFolder), std::set<std::string>{});
}

TEST_F(ExportAtOnce, AnExceptionAnswersTheGeneralErrorWithoutAMessage) {
    // Element 1 is unreadable, so the throw turns into the general error, with no failure alert
    // and no file written.
    SetUpModel(1);
    user::ExpectFileChoice(GS::UniString(archive.u16string()));
    EXPECT_EQ(ExportWithoutOptions(), HostErrGeneral);
    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(FolderNames(userFolder), std::set<std::string>{});
}

} // namespace
