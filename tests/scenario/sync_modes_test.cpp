// Once and live mode through menus 32505 and 32515, the sync-mode file they keep, and the
// host's edit notifications that turn into live passes, on a loaded build.
#include "file_text.h"
#include "scenario/live_session_fixture.h"
#include "service_stand_in.h"

#include "hostsim/model_builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>

namespace {

namespace fs = std::filesystem;

constexpr int16_t kStart = 32509;
constexpr int16_t kOnce = 32505;
constexpr int16_t kLive = 32515;
constexpr API_NotifyEventID kProjectOpened = 0x4;

GS::Guid ElementGuid(int number) {
    // The number fills the last twelve digits, zero-padded: 3 gives
    // 00000000-0000-0000-0000-000000000003, the same GUIDs the square helpers use.
    return GS::Guid(fmt::format("00000000-0000-0000-0000-{:012}", number));
}

// Three square elements; the first two of "Brick", the third of "Glass".
std::shared_ptr<const ModelerAPI::Data::Model> ThreeElementModel() {
    hostsim::ModelBuilder builder;
    ModelerAPI::Data::Material brick, glass;
    brick.name = "Brick";
    brick.surfaceColor = {0.6, 0.3, 0.2};
    glass.name = "Glass";
    glass.surfaceColor = {0.8, 0.9, 1.0};
    const Int32 materials[] = {builder.AddMaterial(brick), builder.AddMaterial(glass)};
    for (int number : {1, 2, 3}) {
        hostsim::BodyBuilder body;
        for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
            body.AddVertex(x + 2 * number, y, 0);
        // Index 1 of materials is Glass, so only element 3 gets it.
        body.AddPolygon(materials[number == 3 ? 1 : 0], {{1, 2, 3, 4}});
        builder.AddElement({body.Build()}).guid = ElementGuid(number);
    }
    return builder.BuildData();
}

// The bridge calls since a mark, and what they carried.
struct BridgeCalls {
    std::vector<std::string> lines;

    std::vector<std::string> With(const std::string& call) const {
        std::vector<std::string> found;
        for (const auto& line : lines)
            if (line.starts_with(call + " "))
                found.push_back(line);
        return found;
    }
};

class SyncModes : public LiveSessionTest {
protected:
    // Loads the build, opens the project in a 3D window and writes the sync-mode file
    // (none: no file).
    void Open(const std::string& build, const std::optional<std::string>& config = std::nullopt) {
        if (config)
            std::ofstream(ConfigFile(), std::ios::binary) << *config;
        LoadForSync(build);
        host.model = ThreeElementModel();
        host.PostProjectEvent(kProjectOpened);
        // Every element is observed after the open event, so a move of any element reaches the
        // add-on.
        ObserveAllElements();
    }

    void Start() { ASSERT_EQ(host.ChooseMenuItem(kStart), NoError); }

    fs::path ConfigFile() const { return sandbox.dataDir / "zorvi_config.json"; }
    std::optional<std::string> Config() const {
        return fs::exists(ConfigFile()) ? std::optional(ReadFile(ConfigFile())) : std::nullopt;
    }
    bool Checked(int16_t menu) { return (host.Menu(menu)->flags & HostMenuItemChecked) != 0; }

    // The passes run so far: each asks the host for its 3D model once.
    static int Passes() {
        auto host = journal::Texts("host");
        // Only lines exactly equal to "GetModel3D" count; each pass makes one such call.
        return static_cast<int>(std::count(host.begin(), host.end(), "GetModel3D"));
    }
    // What the renderer was sent while `action` ran.
    template <class Action> static BridgeCalls SentDuring(Action&& action) {
        // Everything journalled for the bridge before the mark is skipped, so BridgeCalls holds
        // only the action's calls.
        const size_t mark = journal::Texts("bridge").size();
        action();
        auto all = journal::Texts("bridge");
        return {std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end())};
    }
};

// The byte layout the add-on writes: CRLF line ends and four-space indents.
const std::string kLiveBytes = "{\r\n    \"ZorviSync\": \"isVellio\"\r\n}";
const std::string kOnceBytes = "{\r\n    \"ZorviSync\": \"isOnceSync\"\r\n}";

struct ModeCase {
    const char* name;
    std::optional<std::string> fileBefore; // none: no file
    // Each character is one command: "TT" toggles live mode twice, and "TS" toggles and then syncs
    // once.
    const char* commands;                  // after the start: T toggles live mode, S syncs once
    std::optional<std::string> fileAfter;
    bool live;      // the mode afterwards: menu mark and whether an edit starts a pass
    int oncePasses; // passes the commands ran
};

class ModeTable : public SyncModes, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTable, CommandsKeepTheFileTheMarkAndTheMode) {
    const ModeCase& c = GetParam();
    Open("zorvic_29_en", c.fileBefore);
    Start();
    ::testing::internal::CaptureStderr();
    const int before = Passes();
    for (const char* command = c.commands; *command; ++command)
        ASSERT_EQ(host.ChooseMenuItem(*command == 'T' ? kLive : kOnce), NoError);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Passes() - before, c.oncePasses);
    // The table shows that having no file means live mode. Toggling to once writes nothing;
    // toggling back creates kLiveBytes. "{}" and unparsable text are left untouched by a switch to
    // once, while "[]" becomes an object.
    EXPECT_EQ(Config(), c.fileAfter);
    EXPECT_EQ(Checked(kLive), c.live);

    const int beforeEdit = Passes();
    ASSERT_TRUE(host.MoveElement(ElementGuid(1), {0.5, 0, 0}));
    // After the commands, the mode decides whether an edit runs a pass: one in live mode, none in
    // once mode.
    EXPECT_EQ(Passes() - beforeEdit, c.live ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModeTable,
    ::testing::Values(
        ModeCase{"noFile_toOnce_writesNothing", std::nullopt, "T", std::nullopt, false, 0},
        ModeCase{"noFile_toOnceAndBack_createsTheFile", std::nullopt, "TT", kLiveBytes, true, 0},
        ModeCase{"noFile_syncOnceInLive_doesNothing", std::nullopt, "S", std::nullopt, true, 0},
        ModeCase{"noFile_syncOnceInOnce_passesWithoutAFile", std::nullopt, "TS", std::nullopt, false, 1},
        ModeCase{"emptyObject_toOnce_leftAlone", "{}", "T", "{}", false, 0},
        ModeCase{"emptyArray_toOnceAndBack_becomesAnObject", "[]", "TT", kLiveBytes, true, 0},
        ModeCase{"liveFile_toOnce", R"({"ZorviSync":"isVellio"})", "T", kOnceBytes, false, 0},
        ModeCase{"onceFile_syncOnceTwice_rewrites", R"({"ZorviSync":"isOnceSync"})", "SS", kOnceBytes, false,
                 2},
        ModeCase{"onceFile_toLive_keepsOtherMembersSorted", R"({"b":[1],"ZorviSync":"isOnceSync"})", "T",
                 "{\r\n    \"ZorviSync\": \"isVellio\",\r\n    \"b\": [\r\n        1\r\n    ]\r\n}", true, 0},
        ModeCase{"notJson_readsAsEmpty_toOnce_leftAlone", "{\"ZorviSync\":", "T", "{\"ZorviSync\":", false,
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncModes, SyncOnceTwiceRegistersEachAttributeHandlerOnceAndStopRemovesThem) {
    Open("zorvic_29_en", R"({"ZorviSync":"isOnceSync"})");
    Start();
    ASSERT_EQ(host.ChooseMenuItem(kOnce), NoError);
    ASSERT_EQ(host.ChooseMenuItem(kOnce), NoError);
    std::vector<std::string> names;
    for (const auto& [id, handler] : host.eventHandlers)
        names.push_back(handler->GetName().ToCStr());
    std::sort(names.begin(), names.end());
    // Two once-syncs still leave exactly one handler of each kind registered.
    EXPECT_EQ(names, (std::vector<std::string>{"AttributeEventHandler", "AttributeFolderEventHandler"}));
    EXPECT_NE(host.elementObserver, nullptr);
    EXPECT_NE(host.changeHook, nullptr);

    // Choosing start while a session runs stops it. Stopping removes the handlers, the observer,
    // the new-element catcher and the hook.
    Start(); // stops
    EXPECT_TRUE(host.eventHandlers.empty());
    EXPECT_EQ(host.elementObserver, nullptr);
    EXPECT_EQ(host.newElementCatcher, nullptr);
    EXPECT_EQ(host.changeHook, nullptr);
}

TEST_F(SyncModes, ARefusedAttributeHandlerLeavesTheFolderHandlerAloneUntilTheNextInstall) {
    host.refuseEventHandlers = true;
    Open("zorvic_29_en");
    Start();
    EXPECT_TRUE(host.eventHandlers.empty());
    auto host29 = journal::Texts("host");
    // One registration attempt only: after the attribute handler is refused, the folder handler is
    // not tried.
    EXPECT_EQ(std::count_if(host29.begin(), host29.end(),
                            [](const auto& line) { return line.starts_with("RegisterEventHandler"); }),
              1);
    host.refuseEventHandlers = false;
    // The mode command installs the handlers again; with the host no longer refusing, both are
    // registered.
    ASSERT_EQ(host.ChooseMenuItem(kLive), NoError);
    EXPECT_EQ(host.eventHandlers.size(), 2u);
}

enum class Edit { Move, Add, Delete, Material, Folder };

struct TriggerCase {
    const char* name;
    const char* build;
    bool live;
    Edit edit;
    int passes;
};

class TriggerTable : public SyncModes, public ::testing::WithParamInterface<TriggerCase> {
protected:
    void Apply(Edit edit) {
        switch (edit) {
        case Edit::Move:
            ASSERT_TRUE(host.MoveElement(ElementGuid(2), {0, 1, 0}));
            break;
        case Edit::Add: {
            // The copy takes element 1's geometry but gets GUID 4, so it is a new element to the
            // add-on.
            ModelerAPI::Data::Element element = host.model->elements[0];
            element.guid = ElementGuid(4);
            host.AddElement(element);
            break;
        }
        case Edit::Delete:
            ASSERT_TRUE(host.DeleteElement(ElementGuid(3)));
            break;
        case Edit::Material:
            ASSERT_TRUE(host.ChangeMaterial("Glass", {0.1, 0.2, 0.3}));
            break;
        case Edit::Folder:
            host.RenameAttributeFolder();
            break;
        }
    }
};

TEST_P(TriggerTable, EditsStartLivePassesOnly) {
    const TriggerCase& c = GetParam();
    Open(c.build, c.live ? std::nullopt : std::optional<std::string>(R"({"ZorviSync":"isOnceSync"})"));
    Start();
    const int before = Passes();
    Apply(c.edit);
    // In once mode no edit runs a pass. With the 22 build, material and folder edits run none even
    // in live mode.
    EXPECT_EQ(Passes() - before, c.passes);
    // A new element is observed in either mode, so that its later changes are heard.
    if (c.edit == Edit::Add)
        EXPECT_TRUE(host.observedElements.contains(ElementGuid(4)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerTable,
    ::testing::Values(TriggerCase{"host29_live_move", "zorvic_29_en", true, Edit::Move, 1},
                      TriggerCase{"host29_live_add", "zorvic_29_en", true, Edit::Add, 1},
                      TriggerCase{"host29_live_delete", "zorvic_29_en", true, Edit::Delete, 1},
                      TriggerCase{"host29_live_material", "zorvic_29_en", true, Edit::Material, 1},
                      TriggerCase{"host29_live_folder", "zorvic_29_en", true, Edit::Folder, 1},
                      TriggerCase{"host29_once_move", "zorvic_29_en", false, Edit::Move, 0},
                      TriggerCase{"host29_once_add", "zorvic_29_en", false, Edit::Add, 0},
                      TriggerCase{"host29_once_delete", "zorvic_29_en", false, Edit::Delete, 0},
                      TriggerCase{"host29_once_material", "zorvic_29_en", false, Edit::Material, 0},
                      TriggerCase{"host22_live_move", "zorvic_22_ch", true, Edit::Move, 1},
                      TriggerCase{"host22_live_add", "zorvic_22_ch", true, Edit::Add, 1},
                      TriggerCase{"host22_live_delete", "zorvic_22_ch", true, Edit::Delete, 1},
                      TriggerCase{"host22_live_material", "zorvic_22_ch", true, Edit::Material, 0},
                      TriggerCase{"host22_live_folder", "zorvic_22_ch", true, Edit::Folder, 0},
                      TriggerCase{"host22_once_add", "zorvic_22_ch", false, Edit::Add, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncModes, AnAttributeEditOutsideA3DWindowOrWithoutTheRendererDoesNothing) {
    Open("zorvic_29_en");
    Start();
    const int before = Passes();
    host.activeWindowType = HostFloorPlanWindow;
    // In a plan window the material edit is ignored. Below, so is one made after the renderer
    // status becomes 2.
    ASSERT_TRUE(host.ChangeMaterial("Glass", {0.1, 0.2, 0.3}));
    host.activeWindowType = Host3DWindow;
    BridgeControl().SetRenderStatus(2);
    ASSERT_TRUE(host.ChangeMaterial("Glass", {0.3, 0.2, 0.1}));
    EXPECT_EQ(Passes(), before);
    // rebuilds counts host model rebuilds; neither edit asks for one.
    EXPECT_EQ(host.rebuilds, 0);
    // No message either: the fixture fails on any dialog the script does not expect.
}

TEST_F(SyncModes, AMovedElementReachesTheRendererAloneAndSoDoesAChangedMaterial) {
    Open("zorvic_29_en");
    Start();
    const std::string moved = ElementGuid(2).ToString();

    BridgeCalls move = SentDuring([&] { ASSERT_TRUE(host.MoveElement(ElementGuid(2), {0, 3, 0})); });
    ASSERT_EQ(move.With("ZorviBeginNode").size(), 1u) << ::testing::PrintToString(move.lines);
    // Only the moved element is sent again: one begin-node and one delete-node, both carrying its
    // GUID.
    EXPECT_NE(move.With("ZorviBeginNode")[0].find(moved), std::string::npos);
    ASSERT_EQ(move.With("MaxDeleteNode").size(), 1u);
    EXPECT_NE(move.With("MaxDeleteNode")[0].find(moved), std::string::npos);
    EXPECT_TRUE(move.With("AddMaterial").empty());

    BridgeCalls material = SentDuring([&] { ASSERT_TRUE(host.ChangeMaterial("Brick", {0.9, 0.1, 0.1})); });
    ASSERT_EQ(material.With("AddMaterial").size(), 1u) << ::testing::PrintToString(material.lines);
    EXPECT_NE(material.With("AddMaterial")[0].find("Brick"), std::string::npos);
    EXPECT_TRUE(material.With("ZorviBeginNode").empty());
    EXPECT_TRUE(material.With("MaxDeleteNode").empty());
    // A material change sends only AddMaterial for that material and makes the host rebuild once.
    EXPECT_EQ(host.rebuilds, 1);

    BridgeCalls deleted = SentDuring([&] { ASSERT_TRUE(host.DeleteElement(ElementGuid(1))); });
    ASSERT_EQ(deleted.With("MaxDeleteNode").size(), 1u) << ::testing::PrintToString(deleted.lines);
    EXPECT_NE(deleted.With("MaxDeleteNode")[0].find(ElementGuid(1).ToString()), std::string::npos);
    // A deletion sends only the delete-node for that element; nothing is begun again.
    EXPECT_TRUE(deleted.With("ZorviBeginNode").empty());
}

class SyncModeUsage : public SyncModes {
protected:
    void SetUp() override {
        SyncModes::SetUp();
        services::BypassProxyForLoopback();
        WriteServiceSettings(sandbox.dataDir, ServiceSettingsFor(service, caFile));
    }

    // caFile is declared before service, so it is initialized first; service is built from it.
    fs::path caFile = sandbox.root / "stand-in-ca.pem";
    services::HttpsStandIn service{caFile};
};

TEST_F(SyncModeUsage, TheModeCommandsReportTheSwitchAndTheModeInTheProfile) {
    Open("zorvic_29_en");
    Start();
    for (int16_t menu : {kLive, kOnce, kLive})
        ASSERT_EQ(host.ChooseMenuItem(menu), NoError);
    // ShutDown waits for every post, so all usage reports are in before the bodies are read.
    addon->ShutDown(); // waits for every post
    std::multiset<std::string> seen;
    for (const auto& body : ReceivedBodies(service))
        for (const auto& event : body["events"])
            if (event["name"] == "S_sync_live" || event["name"] == "S_sync_once")
                seen.insert(fmt::format("{} operation={} if_live={}", event["name"].get<std::string>(),
                                        event["params"].value("operation", "?"),
                                        event["params"].value("if_live", "?")));
    // The switch to once mode sends no profile: the launch's live one still holds.
    EXPECT_EQ(seen, (std::multiset<std::string>{"S_sync_live operation=stop if_live=1",
                                                "S_sync_once operation= if_live=0",
                                                "S_sync_live operation=start if_live=1"}));
}

} // namespace
