/*
 * Runs each add-on menu command once in its own host run and prints one wrapped line per command
 * telling what it did. CommandRun owns the sandbox, services, host, add-on and bridge. Open starts
 * the add-on and opens the project as saved. Steps lists the commands with their scripted answers.
 * Take queues a step's answers, clears the journal, runs the command and compares the new State
 * with the one the previous step left. The effect is built from the journal's dialog, host, file
 * and win texts, the bridge's per-session reports, menu check marks, the palette and files written
 * under the sandbox root. Steps must be taken in list order, since each compares against the state
 * its predecessor saved.
 */
#include "demo_commands.h"
#include "menu_items.h"

#include "demo_usage.h"
#include "export_command.h"
#include "main_job.h"
#include "pass_report.h"

#include "ScriptedUser.hpp"
#include "hostsim/addon.h"
#include "hostsim/bridge.h"
#include "hostsim/gltf_reader.h"
#include "hostsim/host.h"
#include "hostsim/sandbox.h"
#include "win/codepage.h"
#include "win/journal.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace user = scripted_user;

// The palette that steps click and whose view is described.
constexpr short kPalette = 32625;
// The width Wrap breaks each step's line at.
constexpr size_t kLineWidth = 100;
// Version numbers in what a dialog shows: "1.2.0.0002".
const std::regex kVersion("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+");
// Ten spaces that begin each continuation line of Wrap.
constexpr const char* kIndent = "          ";

// The add-on's menu items, in the menu's order.
constexpr int16_t kMenus[] = {32509, 32505, 32515, 32507, 32510, 32514, 32502, 32501, 32506, 32503, 32513};

// What the user does: chooses a menu item, or clicks an item of the palette; `answers`
// scripts the replies to what the command shows.
struct Step {
    int16_t menu;
    const char* name;
    // Nonzero makes Take click this palette item instead of choosing the menu item; menu is then
    // only printed.
    short paletteItem;
    std::function<void()> answers;
};

// The text between the first pair of double quotes at or after `from`.
std::string QuotedAt(const std::string& text, size_t from = 0) {
    size_t open = text.find('"', from);
    // Yields an empty string when no opening or closing quote exists; for a "b" "c" it returns b.
    size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    return close == std::string::npos ? "" : text.substr(open + 1, close - open - 1);
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t end = text.find(separator, start);
        // When the separator is absent, end is npos and substr takes the rest. An empty text gives
        // one empty part, and a trailing separator gives a trailing empty part, as in "a | "
        // giving {"a", ""}.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + separator.size();
    }
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string all;
    for (const auto& part : parts)
        all += (all.empty() ? "" : separator) + part;
    return all;
}

// A dialog as the user met it: what showed, and what the user did in it.
struct MetDialog {
    std::string shown;                        // "dialog 32600 \"About\"", "save dialog", "alert \"...\""
    std::map<std::string, std::string> items; // item number to its text
    std::vector<std::string> done;            // the user's actions, as text
    std::string Text() const { return done.empty() ? shown : shown + " -> " + Join(done, ", "); }
};

// The dialogs of the journal since it was cleared, in the order they showed; a dialog
// shown from within another's button comes after it.
class DialogReader {
public:
    // Each call appends to met_, so a reader serves one step; Effect builds a new one each time.
    std::vector<std::string> Read() {
        for (const auto& line : journal::Texts("dialog"))
            Take(line);
        std::vector<std::string> texts;
        for (const auto& dialog : met_)
            texts.push_back(dialog.Text());
        return texts;
    }

private:
    void Take(const std::string& line) {
        // Specific prefixes are tested before general ones: file and folder dialogs before "show
        // ", and "alert answered " before "alert ". Dropping "show " keeps a folder dialog's text
        // from "folder dialog" on.
        if (line.starts_with("show file dialog") || line.starts_with("show folder dialog"))
            Open(line.starts_with("show file dialog save") ? "save dialog" : line.substr(5));
        else if (line.starts_with("show "))
            OpenModal(line);
        else if (line.starts_with("file chosen ") || line.starts_with("folder chosen "))
            Did(fs::path(QuotedAt(line)).filename().string());
        else if (line.starts_with("alert answered "))
            Did(Answered(line.substr(15)));
        else if (line.starts_with("alert "))
            OpenAlert(line);
        else if (line.starts_with("click "))
            Did(Clicked(line));
        else if (line.starts_with("set text "))
            Did("typed \"" + QuotedAt(line) + "\"");
        else if (line.starts_with("accept "))
            Did("Enter");
        else if (line.starts_with("cancel "))
            Did("close box");
        else if (line.starts_with("unexpected "))
            Did("no answer");
        // Closing is checked after the action is recorded, so an answer or a chosen file is
        // credited to the dialog before it leaves the open stack. A line ending in " cancelled"
        // closes whatever dialog is on top.
        if (line.starts_with("closed ") || line.starts_with("alert answered ") ||
            line.starts_with("file chosen ") || line.starts_with("folder chosen ") ||
            line.ends_with(" cancelled"))
            Close();
    }

    void Open(std::string shown) {
        // open_ holds the met_ indexes of dialogs still showing, innermost last, while met_ keeps
        // showing order. A nested dialog is therefore listed after its parent, and actions go to
        // the innermost one.
        open_.push_back(met_.size());
        met_.push_back({std::move(shown), {}, {}});
    }

    // show ID "title" | N "text" | ...
    void OpenModal(const std::string& line) {
        std::vector<std::string> parts = Split(line.substr(5), " | ");
        // The id is the first word after "show ".
        const std::string id = parts[0].substr(0, parts[0].find(' '));
        std::vector<std::string> versions;
        std::map<std::string, std::string> items;
        for (size_t i = 1; i < parts.size(); ++i) {
            // Each item is keyed by its first word, its number, and mapped to its first quoted
            // text. Version numbers anywhere in the item join the shown text. For example, show
            // 32600 "About" | 3 "Version 1.2.0.0002" becomes dialog 32600 "About" (1.2.0.0002).
            items[parts[i].substr(0, parts[i].find(' '))] = QuotedAt(parts[i]);
            for (std::sregex_iterator it(parts[i].begin(), parts[i].end(), kVersion), end; it != end; ++it)
                versions.push_back(it->str());
        }
        Open(fmt::format("dialog {} \"{}\"{}", id, QuotedAt(parts[0]),
                         versions.empty() ? "" : " (" + Join(versions, ", ") + ")"));
        met_.back().items = std::move(items);
    }

    // alert TYPE "title" "large" "small" | "button" | ...
    void OpenAlert(const std::string& line) {
        std::vector<std::string> parts = Split(line, " | ");
        // In alert 2 "T" "L" "S", the match is the quote closing "T", and large + 2 is the opening
        // quote of "L", so the shown text is L. Without that pair, the first quoted text is used.
        size_t large = parts[0].find("\" \"");
        Open("alert \"" + QuotedAt(parts[0], large == std::string::npos ? 0 : large + 2) + "\"");
        for (size_t i = 1; i < parts.size(); ++i)
            met_.back().items[std::to_string(i)] = QuotedAt(parts[i]);
    }

    // The text of the item the user clicked; its number when it shows none.
    std::string Answered(const std::string& item) {
        // operator[] enters an unknown item as empty text, so an unknown item, or no open dialog
        // at all, gives "item N".
        const std::string text = open_.empty() ? "" : met_[open_.back()].items[item];
        return text.empty() ? "item " + item : "\"" + text + "\"";
    }
    // click ID N
    std::string Clicked(const std::string& line) { return Answered(line.substr(line.rfind(' ') + 1)); }

    void Did(const std::string& what) {
        // Actions that come with no dialog open are dropped.
        if (!open_.empty())
            met_[open_.back()].done.push_back(what);
    }
    void Close() {
        if (!open_.empty())
            open_.pop_back();
    }

    std::vector<MetDialog> met_;
    std::vector<size_t> open_;
};

// Files under the host run's folder by relative path, with their size and time of change;
// the logs are left out, they grow with every command.
using FileStates = std::map<std::string, std::pair<uintmax_t, fs::file_time_type>>;

FileStates FilesUnder(const fs::path& root) {
    FileStates files;
    std::error_code ec;
    // An error ends the walk silently and keeps what was gathered so far. Keys are paths relative
    // to root.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() != ".log")
            files[fs::relative(it->path(), root).string()] = {it->file_size(ec), it->last_write_time(ec)};
    return files;
}

std::string FileChanges(const FileStates& before, const FileStates& after) {
    std::vector<std::string> written;
    for (const auto& [path, state] : after) {
        auto old = before.find(path);
        // Only new or changed files are listed, by file name and their size after the step. Files
        // that disappeared are not reported.
        if (old == before.end() || old->second != state)
            written.push_back(fmt::format("{} ({} bytes)", fs::path(path).filename().string(), state.first));
    }
    return written.empty() ? "" : (written.size() == 1 ? "file " : "files ") + Join(written, ", ");
}

// What the renderer holds, by the stand-in bridge's session reports.
struct Received {
    size_t nodes = 0, scenes = 0, lightDocuments = 0, savedFiles = 0;
};

Received ReceivedBy(const hostsim::Bridge& bridge, int64_t session) {
    const nlohmann::json report = bridge.Session(session);
    // Counts the entries of each list in the session's report.
    return {report["nodes"].size(), report["scenes"].size(), report["lights"].size(),
            report["savedFiles"].size()};
}

// What the sessions that the journal's bridge calls name received since `before`.
Received ReceivedSince(const hostsim::Bridge& bridge, std::map<int64_t, Received>& before) {
    Received added;
    // Only sessions named by bridge calls since the journal was cleared are read. A session seen
    // for the first time starts from zeros in before. Its entry is then updated so the next step
    // counts only its own additions; for example, 3 nodes before and 5 now adds 2.
    for (int64_t session : zorvic_host::TallyBridgeCalls(journal::Records(), 0).sessions) {
        const Received was = before[session], is = ReceivedBy(bridge, session);
        added.nodes += is.nodes - was.nodes;
        added.scenes += is.scenes - was.scenes;
        added.lightDocuments += is.lightDocuments - was.lightDocuments;
        added.savedFiles += is.savedFiles - was.savedFiles;
        before[session] = is;
    }
    return added;
}

std::string Count(size_t n, const char* what) {
    // Count(1, "node") gives "1 node", and Count(2, "scene") gives "2 scenes".
    return fmt::format("{} {}{}", n, what, n == 1 ? "" : "s");
}

std::string ReceivedText(const Received& added) {
    std::vector<std::string> parts;
    auto add = [&](size_t count, const char* what) {
        if (count > 0)
            parts.push_back(Count(count, what));
    };
    add(added.nodes, "node");
    add(added.scenes, "scene");
    add(added.lightDocuments, "light document");
    add(added.savedFiles, "saved file");
    // Zero counts are left out, and nothing at all is said when every count is zero.
    return parts.empty() ? "" : "the renderer got " + Join(parts, ", ");
}

// The checked menu items, by menu id.
std::map<int16_t, bool> Checks(hostsim::Host& host) {
    std::map<int16_t, bool> checked;
    for (int16_t menu : kMenus)
        if (const hostsim::RegisteredMenu* item = host.Menu(menu))
            checked[menu] = (item->flags & HostMenuItemChecked) != 0;
    return checked;
}

// Lists each menu whose check mark differs from before, or that was not registered before, as
// "32507 checked". Menus no longer registered are not mentioned.
std::string CheckChanges(const std::map<int16_t, bool>& before, const std::map<int16_t, bool>& after) {
    std::vector<std::string> changed;
    for (const auto& [menu, checked] : after)
        if (auto old = before.find(menu); old == before.end() || old->second != checked)
            changed.push_back(fmt::format("{} {}", menu, checked ? "checked" : "unchecked"));
    return Join(changed, ", ");
}

std::string PaletteText(const std::optional<modeless_panels::PanelView>& view) {
    if (!view)
        return fmt::format("no palette {}", kPalette);
    std::vector<std::string> checked;
    for (const auto& [id, item] : view->items)
        if (item.checked)
            checked.push_back(std::to_string(id));
    // Gives, for example, "palette 32625 shown, items checked: 1 3".
    return fmt::format("palette {} {}, {}", kPalette, view->visible ? "shown" : "hidden",
                       checked.empty() ? "no item checked" : "items checked: " + Join(checked, " "));
}

std::string NamedCommands() {
    std::vector<std::string> names;
    for (const auto& text : journal::Texts("host"))
        if (text.starts_with("RunNamedCommand "))
            names.push_back(text.substr(16));
    return names.empty() ? "" : "named command " + Join(names, ", ");
}

std::string ShellCalls() {
    std::vector<std::string> calls;
    for (const auto& text : journal::Texts("win"))
        if (text.starts_with("ShellExecuteW "))
            calls.push_back(
                fmt::format("ShellExecuteW {} {}", text.substr(14, text.find(' ', 14) - 14), QuotedAt(text)));
    return Join(calls, ", ");
}

// The folders and files whose access the add-on tested, once each; "access 6 [denied ]PATH".
std::string AccessTests() {
    std::vector<std::string> tested;
    for (const auto& text : journal::Texts("file")) {
        if (!text.starts_with("access "))
            continue;
        // Skips "access " and the word after it, then keeps only the file name with " denied"
        // appended when denied. Repeats are dropped, so each name shows once.
        std::string rest = text.substr(text.find(' ', 7) + 1);
        const bool denied = rest.starts_with("denied ");
        std::string name =
            fs::path(denied ? rest.substr(7) : rest).filename().string() + (denied ? " denied" : "");
        if (std::find(tested.begin(), tested.end(), name) == tested.end())
            tested.push_back(name);
    }
    return tested.empty() ? "" : "access test " + Join(tested, ", ");
}

std::string BridgeCalls() {
    auto calls = zorvic_host::CallNames(journal::Records(), 0);
    return calls.empty() ? "" : "bridge " + zorvic_host::FormatCallNames(calls);
}

// Two spaces and the text, broken at spaces into lines of at most `width` characters; the
// lines after the first start with a deeper indent.
std::string Wrap(const std::string& text, size_t width) {
    std::string all, line = "  ";
    size_t indent = line.size();
    for (const auto& word : Split(text, " ")) {
        // A break happens only when the line holds at least one word, so a word longer than the
        // width stays on a line of its own. With width 100, a 97-character line and the word
        // "files" make 97 + 1 + 5 = 103, so "files" starts a new line indented by kIndent.
        if (line.size() > indent && line.size() + 1 + word.size() > width) {
            all += line + "\n";
            line = kIndent;
            indent = line.size();
        }
        line += (line.size() > indent ? " " : "") + word;
    }
    return all + line;
}

// The state a command's effect is read against.
struct State {
    FileStates files;
    std::map<int16_t, bool> checked;
    std::string palette;
};

// One host run of a build with the stand-in services, which offer a newer add-on.
class CommandRun {
public:
    // Members are built in declaration order, so sandbox_ exists before Prepared prepares it for
    // services_. InstallAddon and the bridge's program directory also rely on that order.
    CommandRun(const std::string& build, const std::string& language)
        : build_(build), services_(Prepared(sandbox_)), addon_(sandbox_.InstallAddon(build)),
          bridge_(sandbox_.programDir / "ZorviPlugin.so") {
        host_.language = win::Utf8ToUtf16(language);
        bridge_.SetLogDir((sandbox_.root / "Logs").u16string());
    }
    // Shutting down here covers a failed start or a failed step as well.
    ~CommandRun() { addon_.ShutDown(); }

    // Starts the add-on once the update service has answered, and opens the project.
    bool Open(const hostsim::GltfProject& project, std::ostream& out) {
        // The update is offered before StartUp. One request is awaited and released, and then
        // ac.log is polled for the stored answer, which only changes the printed text.
        services_.OfferUpdate();
        GSErrCode result = addon_.StartUp(host_);
        services_.Service().WaitForRequests(1);
        services_.Service().ReleaseHeld();
        const bool stored = !DemoServices::WaitForStoredAnswer(sandbox_.root / "Logs" / "ac.log").empty();
        out << fmt::format("{}.apx started ({:#x}); the update service {}\n", build_,
                           static_cast<uint32_t>(result),
                           stored ? "offers version 1.3.0.0001" : "did not answer within 10 s");
        // A failed start ends the run before any project is opened, and RunCommandDemo then
        // returns 1.
        if (result != NoError)
            return false;
        bridge_.SetVersionText(u"2.7");
        fs::create_directories(sandbox_.root / "Projects");
        // The project is saved under Projects with its extension replaced by .pln.
        zorvic_host::OpenAsSavedProject(
            host_, project, sandbox_.root / "Projects" / project.file.filename().replace_extension(".pln"),
            out);
        // Scripted answers are reset and the baseline captured after opening, so the first step's
        // diff leaves out the project's own files.
        user::Reset();
        state_ = Capture();
        return true;
    }

    // The user's steps, with the answers the commands' dialogs get.
    std::vector<Step> Steps(const std::string& modelName) {
        const fs::path archive = sandbox_.root / "Exports" / (modelName + ".zorvia");
        const fs::path textures = sandbox_.root / "Textures";
        // Both folders exist before the steps, so the file and folder choices can name them.
        fs::create_directories(archive.parent_path());
        fs::create_directories(textures);
        // Decides whether the export step expects dialog 32609.
        const bool options = zorvic_host::HasExportOptions(build_);
        // The palette item appears twice, so its second choice is compared with the state the
        // first left. The last step clicks palette item 1 instead of choosing a menu item; its
        // 32509 is only printed.
        return {
            // The update offer of the host run's first start: "Remind later".
            {32509, "start", 0, [] { user::ExpectDialog(32600, {user::Click(2)}); }},
            {32515, "live", 0, nullptr},
            {32505, "Sync Once", 0, nullptr},
            {32507, "view", 0, nullptr},
            {32510, "cameras", 0, nullptr},
            {32514, "lights", 0, nullptr},
            {32502, "export", 0,
             [=] {
                 // Only builds with export options show dialog 32609, answered with a click on
                 // item 3. The file choice then gets the archive path, and the next alert is
                 // answered with 1.
                 if (options)
                     user::ExpectDialog(32609, {user::Click(3)});
                 user::ExpectFileChoice(GS::UniString(archive.u16string()));
                 user::ExpectAlert(1);
             }},
            // Browse, pick the folder, Save.
            {32501, "settings", 0,
             [=] {
                 user::ExpectDialog(32608, {user::Click(3), user::Click(4)});
                 user::ExpectFolderChoice(GS::UniString(textures.u16string()));
             }},
            // Check for Updates, then "Update now".
            {32506, "About", 0,
             [] {
                 user::ExpectDialog(32600, {user::Click(1)});
                 user::ExpectDialog(32600, {user::Click(1)});
             }},
            {32503, "help", 0, nullptr},
            {menu_item::Palette, "palette", 0, nullptr},
            {menu_item::Palette, "palette", 0, nullptr},
            {32509, "stop", 1, nullptr},
        };
    }

    // Takes the step and prints its line; false when the command failed.
    bool Take(const Step& step, std::ostream& out) {
        // Answers are queued before the command runs, since its dialogs show while it runs.
        if (step.answers)
            step.answers();
        journal::Clear();
        GSErrCode result = NoError;
        if (step.paletteItem != 0)
            host_.ClickPaletteItem(kPalette, step.paletteItem);
        else
            result = host_.ChooseMenuItem(step.menu);
        State now = Capture();
        std::vector<std::string> parts = Effect(step, now);
        if (result != NoError)
            parts.push_back(fmt::format("failed with {:#x}", static_cast<uint32_t>(result)));
        const std::string from =
            step.paletteItem != 0 ? fmt::format(" (palette item {})", step.paletteItem) : std::string();
        out << Wrap(fmt::format("{} {}{}: {}", step.menu, step.name, from,
                                parts.empty() ? "nothing" : Join(parts, "; ")),
                    kLineWidth)
            << '\n';
        // The next step compares against this state.
        state_ = std::move(now);
        return result == NoError;
    }

private:
    // Runs inside the member initializer list, so the bridge is installed and live mode remembered
    // before DemoServices is built.
    static const hostsim::Sandbox& Prepared(hostsim::Sandbox& sandbox) {
        sandbox.InstallBridge();
        zorvic_host::RememberLiveMode(sandbox);
        return sandbox;
    }

    // What the step did, from the journal since it began and the state before and after it.
    std::vector<std::string> Effect(const Step& step, const State& now) {
        // Named commands come first, then dialogs in showing order, then the other sources.
        // Sources with nothing to report give empty texts, which are erased at the end.
        std::vector<std::string> parts = DialogReader().Read();
        parts.insert(parts.begin(), NamedCommands());
        parts.push_back(AccessTests());
        parts.push_back(BridgeCalls());
        // Also moves received_ forward to what the sessions hold now.
        parts.push_back(ReceivedText(ReceivedSince(bridge_, received_)));
        parts.push_back(ShellCalls());
        parts.push_back(CheckChanges(state_.checked, now.checked));
        // The palette text is added only for palette steps.
        if (step.menu == menu_item::Palette || step.paletteItem != 0)
            parts.push_back(now.palette);
        parts.push_back(FileChanges(state_.files, now.files));
        std::erase(parts, std::string());
        return parts;
    }

    State Capture() {
        return {FilesUnder(sandbox_.root), Checks(host_), PaletteText(host_.Palette(kPalette))};
    }

    std::string build_;
    hostsim::Sandbox sandbox_;
    DemoServices services_;
    hostsim::Host host_;
    hostsim::Addon addon_;
    hostsim::Bridge bridge_;
    State state_;
    std::map<int64_t, Received> received_; // by session, as the last step left it
};

} // namespace

int RunCommandDemo(const fs::path& model, const std::string& build, const std::string& language,
                   std::ostream& out) {
    out << fmt::format("\nEvery menu command once ({}), then stop from the palette:\n", build);
    const hostsim::GltfProject project = hostsim::ReadGltfProject(model);
    CommandRun run(build, language);
    if (!run.Open(project, out))
        return 1;
    bool ok = true;
    for (const Step& step : run.Steps(model.stem().string()))
        ok = run.Take(step, out) && ok;
    for (const auto& what : user::Unexpected())
        out << "  unexpected: " << what << '\n';
    // The run also fails when a dialog met no scripted answer or a scripted answer was left
    // unused.
    ok = ok && user::Unexpected().empty() && user::PendingAnswers() == 0;
    // Clears the script so a later run starts without leftovers.
    user::Reset();
    return ok ? 0 : 1;
}
