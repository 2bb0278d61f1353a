#include "main_job.h"
#include "menu_items.h"

#include "ScriptedUser.hpp"
#include "arrivals.h"
#include "live_edits.h"
#include "pass_report.h"
#include "win/codepage.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <optional>

namespace zorvic_host {
namespace {

// A renderer recent enough for live sync.
constexpr const char16_t* kRendererVersion = u"2.7";

// A menu command as the user picks it; a failing one is named on `errors`.
bool Choose(hostsim::Host& host, int16_t menu, std::ostream& errors) {
    GSErrCode result = host.ChooseMenuItem(menu);
    if (result != NoError)
        errors << fmt::format("zorvic-host: menu command {} failed with {:#x}\n", menu,
                              static_cast<uint32_t>(result));
    return result == NoError;
}

// The add-on's log from where it stood when the job began: "ac.log" in the renderer's log
// folder, or in the current folder when the renderer names none. An error the add-on logs
// fails the job, whatever the menu command answered. The add-on's logger lives in the logging
// library this process shares with it and reaches the file only as that library flushes, so it
// is flushed before every read.
class AddOnLog {
public:
    explicit AddOnLog(const hostsim::Bridge& bridge)
        : file_(std::filesystem::path(bridge.LogDir()) / "ac.log") {
        Flush();
        std::error_code error;
        read_ = std::filesystem::file_size(file_, error);
        if (error)
            read_ = 0;
    }

    // True when the add-on logged no error since the last check; each error, or a log that
    // cannot be read (once), is named on `errors`.
    bool NoNewErrors(const std::string& during, std::ostream& errors) {
        auto logged = NewErrors();
        if (!logged) {
            if (!unreadableTold_)
                errors << fmt::format("zorvic-host: {}: the add-on's log cannot be read\n", file_.string());
            unreadableTold_ = true;
            return false;
        }
        for (const auto& message : *logged)
            errors << fmt::format("zorvic-host: the add-on logged an error during {}: {}\n", during, message);
        return logged->empty();
    }

private:
    // The messages of the error lines written since the last read; none when the log cannot
    // be read.
    std::optional<std::vector<std::string>> NewErrors() {
        Flush();
        std::ifstream in(file_, std::ios::binary);
        if (!in || !in.seekg(static_cast<std::streamoff>(read_)))
            return std::nullopt;
        std::vector<std::string> errors;
        for (std::string line; std::getline(in, line) && !in.eof(); read_ += line.size() + 1)
            if (auto message = ErrorMessage(line))
                errors.push_back(*message);
        return errors;
    }

    static void Flush() {
        spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    }

    // "[time] [E] [process] [thread] <place> message", or [C] for a critical one.
    static std::optional<std::string> ErrorMessage(const std::string& line) {
        size_t level = line.find("] [E] [");
        if (level == std::string::npos)
            level = line.find("] [C] [");
        const size_t place = level == std::string::npos ? level : line.find("> ", level);
        if (place == std::string::npos)
            return std::nullopt;
        std::string message = line.substr(place + 2);
        if (!message.empty() && message.back() == '\r')
            message.pop_back();
        return message;
    }

    std::filesystem::path file_;
    std::uintmax_t read_ = 0;
    bool unreadableTold_ = false;
};

// Start, live edits, once mode and sync once, stop; each pass is recorded and fails the job
// when the add-on logged an error during it.
bool SyncThroughMenus(hostsim::Host& host, PassRecorder& recorder, AddOnLog& log, std::ostream& out,
                      std::ostream& errors) {
    bool ok = true;
    auto endPass = [&](const std::string& label) {
        recorder.End(label);
        ok = log.NoNewErrors("\"" + label + "\"", errors) && ok;
    };
    // Without an update service the first start of a host run says that the update check
    // failed; the user closes the message.
    scripted_user::ExpectDialog(32610, {scripted_user::Click(1)});
    recorder.Begin("the start");
    ok = Choose(host, menu_item::Start, errors) && ok;
    endPass("start");
    out << "Start (menu 32509), bridge calls:\n" << FormatCallNames(recorder.LastCalls(), "  ", 96) << '\n';
    recorder.Begin();
    RunLiveEdits(host, [&](const std::string& label) {
        endPass(label);
        recorder.Begin();
    });
    recorder.Begin("sync once");
    ok = Choose(host, menu_item::Live, errors) && ok;
    ok = Choose(host, menu_item::SyncOnce, errors) && ok;
    endPass("once mode, sync once");
    // Start again is stop, while a session runs; after a failed start it would start anew.
    if (host.Menu(menu_item::Start) && (host.Menu(menu_item::Start)->flags & HostMenuItemChecked) != 0)
        ok = Choose(host, menu_item::Start, errors) && ok;
    return log.NoNewErrors("the stop", errors) && ok;
}

// Messages the add-on showed on the way: no user is there to answer them.
bool NoMessagesShown(std::ostream& errors) {
    auto shown = scripted_user::Unexpected();
    for (const auto& what : shown)
        errors << "zorvic-host: the add-on showed " << what << '\n';
    return shown.empty();
}

// What the renderer holds at the end: the scene of the last session.
std::vector<hostsim::HeldNode> FinalScene(const hostsim::Bridge& bridge) {
    auto sessions = bridge.Sessions();
    return sessions.empty() ? std::vector<hostsim::HeldNode>() : bridge.HeldScene(sessions.back());
}

// Every element of the project drawn by the renderer's last scene, each counted by how it
// came; the first few that did not come are named on `errors`.
bool CheckElementsReceived(const hostsim::GltfProject& project, const hostsim::Bridge& bridge,
                           std::ostream& out, std::ostream& errors) {
    const Arrivals a = CountArrivals(ModelGeometry(*project.model), FinalScene(bridge));
    const size_t arrived = a.nodes + a.inCategoryNodes + a.copies;
    out << fmt::format("Elements that reached the renderer: {} of {} ({} as nodes, {} inside category nodes, "
                       "{} as copies)\n",
                       arrived, arrived + a.missing.size(), a.nodes, a.inCategoryNodes, a.copies);
    if (a.leftOutByRule > 0)
        out << fmt::format("Curtain walls left out by rule, their parts carry the geometry: {}\n",
                           a.leftOutByRule);
    if (a.missing.empty())
        return true;
    constexpr size_t kNamed = 5;
    errors << "zorvic-host: not every element reached the renderer\n";
    for (size_t i = 0; i < std::min(a.missing.size(), kNamed); ++i)
        errors << "  " << a.missing[i] << '\n';
    if (a.missing.size() > kNamed)
        errors << fmt::format("  and {} more\n", a.missing.size() - kNamed);
    return false;
}

bool WriteJson(const std::filesystem::path& file, const nlohmann::json& report, std::ostream& errors) {
    std::ofstream stream(file, std::ios::binary);
    stream << report.dump(2) << '\n';
    if (stream.flush())
        return true;
    errors << fmt::format("zorvic-host: {}: the report cannot be written\n", file.string());
    return false;
}

bool WriteReceived(const hostsim::Bridge& bridge, const std::filesystem::path& file, std::ostream& errors) {
    auto sessions = bridge.Sessions();
    if (!sessions.empty() && bridge.WriteReceivedGlb(sessions.back(), file))
        return true;
    errors << fmt::format("zorvic-host: {}: {}\n", file.string(),
                          sessions.empty() ? "the renderer received no scene"
                                           : "the received scene cannot be written");
    return false;
}

} // namespace

int RunMainJob(hostsim::Host& host, hostsim::Bridge& bridge, const hostsim::GltfProject& project,
               const MainJobOptions& options, std::ostream& out, std::ostream& errors) {
    bridge.SetVersionText(kRendererVersion);
    OpenAsSavedProject(host, project, options.projectFile, out);
    AddOnLog log(bridge);
    PassRecorder recorder(out);
    bool ok = SyncThroughMenus(host, recorder, log, out, errors);
    ok = NoMessagesShown(errors) && ok;
    PrintReport(out, recorder.Passes(), recorder.Totals());
    ok = CheckElementsReceived(project, bridge, out, errors) && ok;
    if (!options.jsonFile.empty())
        ok = WriteJson(options.jsonFile,
                       ReportJson(project.file.string(), recorder.Passes(), recorder.Totals()), errors) &&
             ok;
    if (!options.receivedFile.empty())
        ok = WriteReceived(bridge, options.receivedFile, errors) && ok;
    return ok ? 0 : 1;
}

void OpenAsSavedProject(hostsim::Host& host, const hostsim::GltfProject& project,
                        const std::filesystem::path& projectFile, std::ostream& out) {
    hostsim::OpenProject(host, project);
    host.project.untitled = false;
    host.project.file = win::Utf8ToUtf16(projectFile.string());
    host.activeWindowType = Host3DWindow;
    auto summary = hostsim::Summarize(*project.model);
    out << fmt::format("Model {}: {} elements, {} bodies, {} triangles, {} materials\n",
                       project.file.filename().string(), summary.elements, summary.bodies, summary.triangles,
                       summary.materials);
}

void RememberLiveMode(const hostsim::Sandbox& sandbox) {
    std::ofstream(sandbox.dataDir / "zorvi_config.json", std::ios::binary)
        << "{\r\n    \"ZorviSync\": \"isVellio\"\r\n}";
}

} // namespace zorvic_host
