#include "faults.h"
#include "menu_items.h"

#include "ScriptedUser.hpp"
#include "fault_files.h"
#include "hostsim/addon.h"
#include "hostsim/bridge.h"
#include "hostsim/gltf_reader.h"
#include "hostsim/host.h"
#include "hostsim/model_builder.h"
#include "hostsim/sandbox.h"
#include "main_job.h"
#include "pass_report.h"
#include "win/faults.h"
#include "win/guid.h"
#include "win/journal.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

namespace zorvic_host {
namespace {

namespace fs = std::filesystem;
namespace user = scripted_user;
namespace MD = ModelerAPI::Data;

constexpr int16_t kUpdateMessage = 32610;

// The host installation a fault runs in, with the places the add-on writes to.
struct Installation {
    Installation(const std::string& build, hostsim::GltfProject project);

    std::string build;
    hostsim::GltfProject project;
    hostsim::Sandbox sandbox;
    std::unique_ptr<hostsim::Host> host;
    std::unique_ptr<hostsim::Bridge> bridge;
    std::unique_ptr<hostsim::Addon> addon;
    FaultTargets targets;
    // The user quits the host after the job: a waiting self-update is swapped in.
    bool quitsAfterJob = false;
    // Undoes what a fault changed beyond the win layer's faults and the bridge's answers.
    std::function<void()> clear;
    // The fault strikes only the export: set just before it.
    std::function<void()> beforeExport;
    // The user exports with the layer structure.
    bool layeredExport = false;
};

Installation::Installation(const std::string& buildName, hostsim::GltfProject gltf)
    : build(buildName), project(std::move(gltf)) {
    const fs::path settings = sandbox.roamingAppData / "ZORVIC";
    targets = {sandbox.root / "Textures",
               sandbox.root / "Exports" / "house.zorvia",
               settings,
               settings / "zorvic_archicad_settings.xml",
               sandbox.dataDir / "zorvi_config.json",
               sandbox.InstallAddon(build)};
}

// What the user must see: a message by its key in the language file (its default when the
// file lacks it), or, with no key, a piece of an error line of the log or the error stream;
// neither: no message at all.
struct Expected {
    const char* key = nullptr;
    const char* text = nullptr;
};

struct FaultCase {
    std::string name;
    std::function<void(Installation&)> inject;
    Expected expected;
    unsigned struck = 0;        // the targets whose earlier files must stay as they were
    bool bridgeMissing = false; // the bridge library is not there when the add-on loads
};

void InjectFolderFault(win::Fault fault, const fs::path& folder) {
    win::InjectFault(fault, folder.string() + "/");
}

// A folder that cannot be written: nothing can be made or opened for writing inside it.
void MakeUnwritable(const fs::path& folder) {
    InjectFolderFault(win::Fault::OpenForWrite, folder);
    InjectFolderFault(win::Fault::CreateFolder, folder);
    win::InjectFault(win::Fault::CreateFolder, folder.string());
}

// The whole-file writers' temporary files in a folder cannot be renamed into place.
void FailRenamesIn(const fs::path& folder) {
    win::InjectFaultPattern(win::Fault::Rename, (folder / "~*.tmp").string());
}

// The host's copy of the model, edited; the add-on reads it from the next pass on.
void EditModel(hostsim::Host& host, const std::function<void(MD::Model&)>& edit) {
    auto model = std::make_shared<MD::Model>(*host.model);
    edit(*model);
    host.model = model;
}

void SetElementReadFault(MD::Model& model, bool fail) {
    model.elements[model.elements.size() / 2].failMeshRead = fail;
}

// Material 1's image cannot be read; its earlier "texture1.png" must stay.
void SetPixelFault(MD::Model& model, bool fail) {
    for (auto& material : model.materials) {
        if (material->index != 1 || !material->texture)
            continue;
        auto texture = std::make_shared<MD::Texture>(*material->texture);
        texture->failPixelRead = fail;
        auto edited = std::make_shared<MD::Material>(*material);
        edited->texture = texture;
        material = edited;
    }
}

// The fault is in the project before it opens; clearing it edits the host's model.
void InjectModelFault(Installation& i, void (*set)(MD::Model&, bool)) {
    set(*i.project.model, true);
    i.clear = [&i, set] { EditModel(*i.host, [set](MD::Model& model) { set(model, false); }); };
}

struct ResultMessage {
    int result;
    const char* key;
    const char* text;
};

// The start's connection results and the message each gives.
constexpr ResultMessage kStartResults[] = {
    {1, "kPleaseInstallLatestZorvi", "PleaseInstallLatestZorvi"},
    {2, "kQuitRenderModeOrRetryLater", "QuitRenderModeOrRetryLater"},
    {3, "kQuitRenderModeOrRetryLater", "QuitRenderModeOrRetryLater"},
    {4, "kQuitRenderModeOrRetryLater", "QuitRenderModeOrRetryLater"},
    {5, "kRenderUpdate", "RenderUpdate"},
    {6, "kUserOperCancelled", "UserOperCancelled"},
    {7, "kUnknownIssue", "UnknownIssue"},
    {8, "kNetworkFailureDesc", "NetworkError"},
    {9, "kUnknownIssue", "UnknownIssue"},
    {-1, "kUnknownIssue", "UnknownIssue"},
};

// A sync pass's connection results and the message each gives; 8 goes on without one.
constexpr ResultMessage kPassResults[] = {
    {1, "kPleaseInstallZorvi", "PleaseInstallZorvi"},
    {2, "kUserOperCancelled", "UserOperCancelled"},
    {3, "kPleaseInstallLatestZorvi", "PleaseInstallLatestZorvi"},
    {4, "kQuitRenderModeOrRetryLater_2", "QuitRenderModeOrRetryLater"},
    {5, "kRenderUpdate", "RenderUpdate"},
    {6, "kUserOperCancelled", "UserOperCancelled"},
    {7, "kUnknownIssue", "UnknownIssue"},
    {8, nullptr, nullptr},
    {9, "kOpenArchive", "OpenArchive"},
};

constexpr Expected kRendererInactive{"kPleaseRetry", "PleaseRetry"};
constexpr Expected kExportSucceeded{"kSucceedToExportZorvia", "SucceedToExportZorvia"};
constexpr Expected kExportFailed{"kUnknownIssue", "UnknownIssue"};
constexpr Expected kSettingsNotSaved{nullptr, "SettingMgr::setTextureFolder"};
constexpr Expected kSyncModeNotWritten{nullptr, "无法打开文件"};

void AddConnectionFaults(std::vector<FaultCase>& cases) {
    for (const auto& r : kStartResults)
        cases.push_back({fmt::format("start-result-{}", r.result),
                         [result = r.result](Installation& i) {
                             i.bridge->SetStartResults({result, 0});
                             // The renderer is not where the bridge looks, nor where the user says.
                             if (result == 3)
                                 i.bridge->SetRenderPathAccepted(false);
                             i.clear = [&i] { i.bridge->SetRenderPathAccepted(true); };
                         },
                         {r.key, r.text}});
    for (const auto& r : kPassResults)
        cases.push_back({fmt::format("connect-result-{}", r.result),
                         [result = r.result](Installation& i) {
                             i.bridge->SetConnectResults({result, 0});
                         },
                         {r.key, r.text}});
}

// The renderer goes away: at once, after the second material, after the twentieth node.
void AddRendererLostFaults(std::vector<FaultCase>& cases) {
    cases.push_back({"renderer-lost-at-start",
                     [](Installation& i) { i.bridge->FailAfterCalls(0); },
                     {"kUnknownIssue", "UnknownIssue"}});
    cases.push_back({"renderer-lost-in-material-pass",
                     [](Installation& i) { i.bridge->FailAfterCalls(2, "AddMaterial"); }, kRendererInactive});
    cases.push_back({"renderer-lost-in-element-pass",
                     [](Installation& i) { i.bridge->FailAfterCalls(20, "ZorviBeginNode"); },
                     kRendererInactive});
}

constexpr Expected kPleaseInstall{"kPleaseInstallZorvi", "PleaseInstallZorvi"};

// The bridge gives no session: to the start, or to the layered export after its first model.
void AddSessionFaults(std::vector<FaultCase>& cases) {
    cases.push_back({"create-session-refused",
                     [](Installation& i) {
                         i.bridge->RefuseSessionsAfter(0);
                         // Only the start's message counts: the export finds sessions again.
                         i.beforeExport = [&i] { i.bridge->RefuseSessionsAfter(-1); };
                     },
                     kPleaseInstall});
    cases.push_back({"create-session-refused-export",
                     [](Installation& i) {
                         i.layeredExport = true;
                         i.beforeExport = [&i] { i.bridge->RefuseSessionsAfter(1); };
                     },
                     kPleaseInstall, kArchive});
}

// No GUID can be made for the export's product id.
void AddGuidFaults(std::vector<FaultCase>& cases) {
    cases.push_back({"guid-failure",
                     [](Installation& i) {
                         i.beforeExport = [] { win::FailGuidsAfter(1); };
                         i.clear = [] { win::FailGuidsAfter(-1); };
                     },
                     kExportFailed, kArchive});
}

void AddFolderFaults(std::vector<FaultCase>& cases) {
    const auto textures = [](Installation& i) { return i.targets.textures; };
    const auto archives = [](Installation& i) { return i.targets.archive.parent_path(); };
    const auto settings = [](Installation& i) { return i.targets.settingsFolder; };
    const auto dataFolder = [](Installation& i) { return i.targets.syncModeFile.parent_path(); };
    // Images that cannot be written leave their materials without images, silently.
    cases.push_back(
        {"texture-folder-unwritable", [=](Installation& i) { MakeUnwritable(textures(i)); }, {}, kTextures});
    cases.push_back({"texture-folder-full",
                     [=](Installation& i) { InjectFolderFault(win::Fault::Write, textures(i)); },
                     {},
                     kTextures});
    cases.push_back({"texture-rename", [=](Installation& i) { FailRenamesIn(textures(i)); }, {}, kTextures});
    cases.push_back({"texture-folder-uncreatable",
                     [=](Installation& i) {
                         fs::remove_all(textures(i));
                         MakeUnwritable(textures(i));
                     },
                     {nullptr, "not existed and failed to create"}});
    cases.push_back({"archive-folder-unwritable", [=](Installation& i) { MakeUnwritable(archives(i)); },
                     kExportFailed, kArchive});
    cases.push_back({"archive-folder-full",
                     [=](Installation& i) { InjectFolderFault(win::Fault::Write, archives(i)); },
                     kExportFailed, kArchive});
    cases.push_back({"archive-rename",
                     [=](Installation& i) {
                         win::InjectFaultPattern(win::Fault::Rename,
                                                 (archives(i) / ".zorvia-*/archive.zorvia").string());
                     },
                     kExportFailed, kArchive});
    // The archive writer's part file cannot be made.
    cases.push_back({"archive-part-unwritable",
                     [=](Installation& i) {
                         win::InjectFaultPattern(win::Fault::OpenForWrite,
                                                 (archives(i) / ".zorvia-*/archive.zorvia.*").string());
                     },
                     kExportFailed, kArchive});
    cases.push_back({"settings-folder-unwritable",
                     [=](Installation& i) {
                         MakeUnwritable(settings(i));
                         InjectFolderFault(win::Fault::Access, settings(i));
                         win::InjectFault(win::Fault::Access, settings(i).string());
                     },
                     {"kRetryWithAdminPrivilegeOrUseDefaultTexturePath", "UseDefaultTexturePath"},
                     kSettings});
    cases.push_back({"settings-folder-full",
                     [=](Installation& i) { InjectFolderFault(win::Fault::Write, settings(i)); },
                     kSettingsNotSaved, kSettings});
    cases.push_back({"settings-rename", [=](Installation& i) { FailRenamesIn(settings(i)); },
                     kSettingsNotSaved, kSettings});
    cases.push_back({"sync-mode-unwritable",
                     [=](Installation& i) { InjectFolderFault(win::Fault::OpenForWrite, dataFolder(i)); },
                     kSyncModeNotWritten, kSyncMode});
    cases.push_back({"sync-mode-full",
                     [=](Installation& i) { InjectFolderFault(win::Fault::Write, dataFolder(i)); },
                     kSyncModeNotWritten, kSyncMode});
    cases.push_back({"sync-mode-rename", [=](Installation& i) { FailRenamesIn(dataFolder(i)); },
                     kSyncModeNotWritten, kSyncMode});
}

void AddHostFaults(std::vector<FaultCase>& cases) {
    cases.push_back({"host-read-raises",
                     [](Installation& i) { InjectModelFault(i, SetElementReadFault); },
                     {nullptr, "The sync pass failed"}});
    cases.push_back({"texture-pixels-unreadable",
                     [](Installation& i) { InjectModelFault(i, SetPixelFault); },
                     {nullptr, "the texture's pixels cannot be read"},
                     kTextures});
}

// An update of the add-on waits beside it: its file with one byte more, so that a swap shows.
void PlaceAddOnUpdate(Installation& i) {
    std::ofstream(i.targets.addOn.string() + ".new", std::ios::binary) << ReadBytes(i.targets.addOn) << '\n';
    i.quitsAfterJob = true;
}

// At the quit, either rename of the swap fails: the add-on's file stays as it was.
void AddSelfUpdateFaults(std::vector<FaultCase>& cases) {
    const Expected notRenamed{nullptr, "Self-update: cannot rename"};
    cases.push_back({"self-update-rename-add-on",
                     [](Installation& i) {
                         PlaceAddOnUpdate(i);
                         win::InjectFault(win::Fault::Rename, i.targets.addOn.string());
                     },
                     notRenamed, kAddOn});
    cases.push_back({"self-update-rename-update",
                     [](Installation& i) {
                         PlaceAddOnUpdate(i);
                         win::InjectFault(win::Fault::Rename, i.targets.addOn.string() + ".new");
                     },
                     notRenamed, kAddOn});
}

const std::vector<FaultCase>& Cases() {
    static const std::vector<FaultCase> cases = [] {
        std::vector<FaultCase> all;
        // Without its library the bridge's start answers no known result.
        all.push_back({"no-bridge", nullptr, {"kUnknownIssue", "UnknownIssue"}, 0, true});
        AddConnectionFaults(all);
        AddRendererLostFaults(all);
        AddSessionFaults(all);
        AddGuidFaults(all);
        AddFolderFaults(all);
        AddHostFaults(all);
        AddSelfUpdateFaults(all);
        return all;
    }();
    return cases;
}

const FaultCase* FindCase(const std::string& name) {
    for (const auto& c : Cases())
        if (c.name == name)
            return &c;
    return nullptr;
}

// The message's text as the installed language file gives it, else its default.
std::string MessageText(const Installation& i, const Expected& expected) {
    std::ifstream in(i.sandbox.dataDir / "USA.json");
    auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object() || !doc.contains(expected.key) || !doc[expected.key].is_object())
        return expected.text;
    const auto& entry = doc[expected.key];
    auto text = entry.find(expected.text);
    return text != entry.end() && text->is_string() ? text->get<std::string>() : expected.text;
}

// Every material gets a small image, so that the syncs and exports write texture files.
void GiveTextures(hostsim::GltfProject& project) {
    for (auto& material : project.model->materials) {
        auto textured = std::make_shared<MD::Material>(*material);
        textured->texture = hostsim::MakeTexture(fmt::format("image{}", material->index), 2, 2);
        material = textured;
    }
}

void StartUp(Installation& i) {
    i.host = std::make_unique<hostsim::Host>();
    i.addon = std::make_unique<hostsim::Addon>(i.targets.addOn);
    if (i.addon->StartUp(*i.host) != NoError)
        throw std::runtime_error(i.build + " did not start");
    i.host->activeWindowType = Host3DWindow;
}

void OpenBridgeControl(Installation& i, const fs::path& library) {
    i.bridge = std::make_unique<hostsim::Bridge>(library);
    i.bridge->SetLogDir((i.sandbox.root / "logs").u16string());
}

// The bridge lies beside the program folder, where the add-on does not look for it.
fs::path AwayBridge(const Installation& i) {
    return i.sandbox.root / "ZorviPlugin.so.away";
}

void Install(Installation& i, bool bridgeMissing) {
    fs::path library = i.sandbox.InstallBridge();
    if (bridgeMissing) {
        fs::rename(library, AwayBridge(i));
        library = AwayBridge(i);
    }
    fs::create_directories(i.sandbox.root / "logs");
    fs::create_directories(i.sandbox.root / "Projects");
    OpenBridgeControl(i, library);
    RememberLiveMode(i.sandbox);
    PlaceEarlierFiles(i.targets);
    StartUp(i);
}

// Messages shown from the journal record `first` on, but for those every run shows: the
// update message, the export and settings dialogs, the choosers and the export's success.
std::vector<std::string> MessagesShown(size_t first, const std::string& successText) {
    std::vector<std::string> shown;
    auto records = journal::Records();
    for (size_t r = first; r < records.size(); ++r) {
        const std::string& line = records[r].text;
        if (records[r].source != "dialog")
            continue;
        if (line.starts_with("alert -") && line.find(successText) == std::string::npos)
            shown.push_back(line);
        else if (line.starts_with("show 32") && !line.starts_with("show 32610") &&
                 !line.starts_with("show 32609") && !line.starts_with("show 32608"))
            shown.push_back(line);
    }
    return shown;
}

// The user exports the whole model over the earlier archive, flat unless the fault asks for
// the layer structure; true when the add-on said it succeeded.
bool ExportArchive(Installation& i, const std::string& successText) {
    user::Reset();
    // The build for host 22 has no export options: it asks for the archive at once.
    if (i.build.find("_22_") == std::string::npos)
        user::ExpectDialog(32609,
                           {user::SetCheck(1, false), user::SetCheck(2, i.layeredExport), user::Click(3)});
    user::ExpectFileChoice(GS::UniString(i.targets.archive.u16string()));
    user::ExpectAlert(1);
    const size_t mark = journal::Records().size();
    i.host->ChooseMenuItem(menu_item::Export);
    user::Reset();
    auto records = journal::Records();
    return std::any_of(records.begin() + static_cast<std::ptrdiff_t>(mark), records.end(),
                       [&](const auto& r) {
                           return r.source == "dialog" && r.text.starts_with("alert ") &&
                                  r.text.find(successText) != std::string::npos;
                       });
}

// The user stores another texture folder in the settings dialog; true when the file says so.
bool SaveTextureFolder(Installation& i, const fs::path& folder) {
    user::Reset();
    user::ExpectDialog(32608, {user::SetText(2, GS::UniString(folder.u16string())), user::Click(4)});
    i.host->ChooseMenuItem(menu_item::Settings);
    user::Reset();
    return ReadBytes(i.targets.settingsFile).find(folder.string()) != std::string::npos;
}

bool StartIsChecked(hostsim::Host& host) {
    auto* menu = host.Menu(menu_item::Start);
    return menu != nullptr && (menu->flags & HostMenuItemChecked) != 0;
}

// The newest session's element nodes against the project's elements; "yes" when a start
// made a new session that holds every element.
std::string NextStartSyncs(Installation& i, bool firstStartOfRun) {
    if (StartIsChecked(*i.host))
        i.host->ChooseMenuItem(menu_item::Start); // stop
    auto before = i.bridge->Sessions();
    user::Reset();
    if (firstStartOfRun)
        user::ExpectDialog(kUpdateMessage, {user::Click(1)});
    i.host->ChooseMenuItem(menu_item::Start);
    auto unexpected = user::Unexpected();
    user::Reset();
    auto after = i.bridge->Sessions();
    if (after.empty() || std::find(before.begin(), before.end(), after.back()) != before.end())
        return "no: the start made no session";
    auto scenes = SceneElementNodes(journal::Records());
    const auto& scene = scenes[after.back()];
    size_t received = 0;
    for (const auto& element : i.project.elements)
        received += scene.contains(element.guid.ToString()) ? 1 : 0;
    if (received != i.project.elements.size())
        return fmt::format("no: {} of {} elements", received, i.project.elements.size());
    if (!unexpected.empty())
        return "no: the start showed " + unexpected.front();
    return "yes";
}

// The host starts again and loads the add-on, with the bridge in place (as after the user
// installed it).
void Reload(Installation& i) {
    i.addon->ShutDown();
    i.addon.reset();
    i.host.reset();
    i.bridge.reset();
    const fs::path library = i.sandbox.programDir / "ZorviPlugin.so";
    if (fs::exists(AwayBridge(i)))
        fs::rename(AwayBridge(i), library);
    OpenBridgeControl(i, library);
    i.bridge->SetVersionText(u"2.7");
    StartUp(i);
    hostsim::OpenProject(*i.host, i.project);
    i.host->project.untitled = false;
    i.host->project.file = (i.sandbox.root / "Projects" / "fzk-haus.pln").u16string();
}

// Puts the standard error stream into a string while it lives: the add-on reports its
// sync-mode file there.
class ErrorStreamCapture {
public:
    ErrorStreamCapture() : previous_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~ErrorStreamCapture() { std::cerr.rdbuf(previous_); }
    ErrorStreamCapture(const ErrorStreamCapture&) = delete;
    ErrorStreamCapture& operator=(const ErrorStreamCapture&) = delete;
    std::string Text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* previous_;
};

// The main job, then an export and a change of the texture folder, all under the fault.
void RunFaultedJob(Installation& i, const std::string& successText) {
    std::ostringstream sink;
    MainJobOptions job{i.sandbox.root / "Projects" / "fzk-haus.pln", {}, {}};
    RunMainJob(*i.host, *i.bridge, i.project, job, sink, sink);
    user::Reset();
    if (i.beforeExport)
        i.beforeExport();
    ExportArchive(i, successText);
    SaveTextureFolder(i, i.sandbox.root / "Pictures");
    constexpr API_NotifyEventID kQuit = 0x40;
    if (i.quitsAfterJob)
        i.host->PostProjectEvent(kQuit);
}

void ClearFault(Installation& i) {
    win::ClearFaults();
    if (i.bridge) {
        i.bridge->FailAfterCalls(-1);
        i.bridge->RefuseSessionsAfter(-1);
        i.bridge->SetStartResults({0});
        i.bridge->SetConnectResults({0});
    }
    if (i.clear)
        i.clear();
}

// The quoted texts of a journal line, in order.
std::vector<std::string> QuotedTexts(const std::string& line) {
    std::vector<std::string> texts;
    for (size_t open = line.find('"'); open != std::string::npos; open = line.find('"', open + 1)) {
        size_t close = line.find('"', open + 1);
        if (close == std::string::npos)
            break;
        texts.push_back(line.substr(open + 1, close - open - 1));
        open = close;
    }
    return texts;
}

// A message as the user read it: `32611 "title: text"`, `alert "title: text"`; a log line
// without its source; the sandbox's folder as "...".
std::string ShortForm(const std::string& line, const std::string& root) {
    std::string shown = line;
    if (line.starts_with("show ") || line.starts_with("alert ")) {
        auto texts = QuotedTexts(line);
        std::string words;
        for (size_t k = 1; k < texts.size(); ++k)
            if (!texts[k].empty() && texts[k] != "OK")
                words += " " + texts[k];
        const std::string what = line.starts_with("alert ") ? "alert" : line.substr(5, line.find(' ', 5) - 5);
        shown = fmt::format("{} \"{}:{}\"", what, texts.empty() ? "" : texts.front(), words);
    } else if (line.starts_with("<") && line.find("> ") != std::string::npos) {
        shown = "log: " + line.substr(line.find("> ") + 2);
    }
    for (size_t at = shown.find(root); !root.empty() && at != std::string::npos; at = shown.find(root))
        shown.replace(at, root.size(), "...");
    return shown;
}

// Short forms of what the user saw, for the table.
std::string Summarize(const std::vector<std::string>& seen, const std::string& root) {
    if (seen.empty())
        return "nothing shown or logged";
    std::string text;
    for (size_t k = 0; k < seen.size() && k < 2; ++k) {
        std::string shown = ShortForm(seen[k], root);
        text += (k ? "; " : "") + (shown.size() > 80 ? shown.substr(0, 77) + "..." : shown);
    }
    if (seen.size() > 2)
        text += fmt::format(" (+{} more)", seen.size() - 2);
    return text;
}

void CheckSeen(const Installation& i, const FaultCase& c, const std::vector<std::string>& messages,
               const std::vector<std::string>& lines, FaultRow& row) {
    std::vector<std::string> seen = messages;
    seen.insert(seen.end(), lines.begin(), lines.end());
    row.saw = Summarize(seen, i.sandbox.root.string());
    const auto contains = [](const std::vector<std::string>& all, const std::string& piece) {
        return std::any_of(all.begin(), all.end(),
                           [&](const auto& s) { return s.find(piece) != std::string::npos; });
    };
    if (c.expected.key != nullptr) {
        const std::string text = MessageText(i, c.expected);
        if (!contains(messages, text))
            row.problems.push_back("the add-on did not show \"" + text + "\"");
    } else if (c.expected.text != nullptr) {
        if (!contains(lines, c.expected.text))
            row.problems.push_back(fmt::format("the add-on logged no line with \"{}\"", c.expected.text));
    } else if (!messages.empty()) {
        row.problems.push_back("the add-on showed " + messages.front());
    }
}

// Error and warning lines of every log the add-on wrote, and the error stream's lines.
std::vector<std::string> ErrorLines(const fs::path& root, const std::string& errorStream) {
    std::vector<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || !entry.path().filename().string().starts_with("ac"))
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (line.find("] [E] ") != std::string::npos || line.find("] [W] ") != std::string::npos) {
                size_t source = line.find(" <");
                lines.push_back(source == std::string::npos ? line : line.substr(source + 1));
            }
    }
    std::istringstream err(errorStream);
    for (std::string line; std::getline(err, line);)
        if (!line.starts_with("Failed to open file: "))
            lines.push_back(line);
    return lines;
}

std::string Recover(Installation& i, const FaultCase& c, const std::string& successText) {
    const bool reload = c.bridgeMissing || i.quitsAfterJob;
    if (reload)
        Reload(i);
    if (!SaveTextureFolder(i, i.targets.textures))
        return "no: the settings are not saved";
    std::string synced = NextStartSyncs(i, reload);
    if (synced != "yes")
        return synced;
    if (StartIsChecked(*i.host))
        i.host->ChooseMenuItem(menu_item::Start);
    return ExportArchive(i, successText) ? "yes" : "no: the export failed";
}

FaultRow Run(const FaultCase& c, const std::string& build, const std::string& model) {
    FaultRow row{c.name, "", "", "", {}};
    hostsim::GltfProject project = hostsim::ReadGltfProject(model);
    GiveTextures(project);
    Installation i(build, std::move(project));
    Install(i, c.bridgeMissing);
    // The language file stays as the installation placed it: its success text is read once.
    const std::string successText = MessageText(i, kExportSucceeded);
    if (c.inject)
        c.inject(i);
    const FileSnapshot before = TakeSnapshot(i.targets);
    const size_t mark = journal::Records().size();
    std::string errorStream;
    {
        ErrorStreamCapture capture;
        RunFaultedJob(i, successText);
        errorStream = capture.Text();
    }
    const auto messages = MessagesShown(mark, successText);
    ClearFault(i);
    row.files = CheckFiles(i.targets, before, c.struck, row.problems);
    row.recovered = Recover(i, c, successText);
    if (row.recovered != "yes")
        row.problems.push_back("recovery: " + row.recovered);
    i.addon->ShutDown();
    CheckSeen(i, c, messages, ErrorLines(i.sandbox.root, errorStream), row);
    // For a closer look at a fault: the whole journal.
    if (std::getenv("ZORVIC_FAULT_JOURNAL") != nullptr)
        for (const auto& record : journal::Records())
            std::cerr << record.source << ": " << record.text << '\n';
    return row;
}

std::string Cell(std::string text) {
    std::replace(text.begin(), text.end(), '\t', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

std::vector<std::string> FaultNames() {
    std::vector<std::string> names;
    for (const auto& c : Cases())
        names.push_back(c.name);
    return names;
}

FaultRow RunFault(const std::string& name, const std::string& build, const std::string& model) {
    const FaultCase* c = FindCase(name);
    if (c == nullptr)
        throw std::invalid_argument("no fault " + name);
    return Run(*c, build, model);
}

int FaultCommand(const std::string& name, bool list, const std::string& build, const std::string& model,
                 std::ostream& out) {
    if (list) {
        for (const auto& n : FaultNames())
            out << n << '\n';
        return 0;
    }
    if (FindCase(name) == nullptr) {
        std::cerr << "zorvic-host: no fault " << name << " (--list-faults names them)\n";
        return 2;
    }
    FaultRow row;
    try {
        row = RunFault(name, build, model);
    } catch (const std::exception& e) {
        row = {name, "", "", "no", {std::string("the run stopped: ") + e.what()}};
    }
    out << "ROW\t" << Cell(row.fault) << '\t' << Cell(row.saw) << '\t' << Cell(row.files) << '\t'
        << Cell(row.recovered) << '\t' << (row.problems.empty() ? "holds" : "FAILS") << '\n';
    for (const auto& problem : row.problems)
        out << "  " << name << ": " << problem << '\n';
    return row.problems.empty() ? 0 : 1;
}

} // namespace zorvic_host
