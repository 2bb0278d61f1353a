// The command-line host: lays out a host installation, loads an add-on build with the
// stand-in bridge, opens a glTF model as the project and plays the user's commands.
#include "demo_cameras.h"
#include "demo_commands.h"
#include "demo_export.h"
#include "demo_large.h"
#include "demo_update.h"
#include "demo_usage.h"
#include "export_command.h"
#include "faults.h"
#include "hostsim/addon.h"
#include "hostsim/bridge.h"
#include "hostsim/gltf_reader.h"
#include "hostsim/host.h"
#include "hostsim/sandbox.h"
#include "long_session.h"
#include "main_job.h"
#include "win/codepage.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* const kUsage =
    "usage: zorvic-host [--demo] [--model FILE] [--json FILE] [--received FILE.glb] [--build NAME]\n"
    "                   [--language CODE] [--generate N] [--live-session EDITS]\n"
    "       zorvic-host --commands [--build NAME]\n"
    "       zorvic-host --export MODEL ARCHIVE [--layers] [--select GUID,...] [--build NAME]\n"
    "       zorvic-host --fault NAME [--model FILE] [--build NAME] | --list-faults\n"
    "  --demo             the demo: sync the default model (fzk-haus.glb) and report what the renderer\n"
    "                     received\n"
    "  --model FILE       the same on a glTF 2.0 model (.glb or .gltf)\n"
    "  --json FILE        also write the report as JSON\n"
    "  --received FILE    write the renderer's final scene as a glTF 2.0 binary\n"
    "  --build NAME       the add-on build to load (default zorvic_29_en)\n"
    "  --language CODE    the host's user-interface language (default USA)\n"
    "  --generate N       with --demo: sync a generated model of N elements and show its category pass\n"
    "  --commands         only the demo's part that takes every menu command once\n"
    "  --live-session EDITS\n"
    "                     sync a generated model (--generate N, default 2000) or --model FILE in live\n"
    "                     mode and make EDITS live edits in a row; checks that each reaches the renderer\n"
    "                     once, that memory stays level and that nothing is left after stop and unload\n"
    "  --export MODEL ARCHIVE\n"
    "                     open the model and export it through the Export command into ARCHIVE;\n"
    "                     exits 0 only when the add-on wrote the archive\n"
    "  --layers           with --export: preserve the layer structure\n"
    "  --select GUIDS     with --export: select these elements (comma-separated) and export only them\n"
    "  --fault NAME       run the main job under one fault and check what the add-on did; exits 0\n"
    "                     only when every check holds\n"
    "  --list-faults      the names of the faults\n"
    "  --help             this text\n";

// Filled by ParseOptions; main picks one mode from it in a fixed order: export, then fault or
// fault list, then commands, live session, generated model, and last the demo on a glTF model.
struct Options {
    bool demo = false;
    bool commands = false;
    std::string build = "zorvic_29_en";
    std::string language = "USA";
    fs::path model, json, received;
    int generate = 0;
    int liveSessionEdits = 0;
    zorvic_host::ExportRequest exportRequest;
    std::string fault;
    bool listFaults = false;
};

// Paths are made absolute at once: the host installation becomes the current folder.
// False on an option it does not know.
bool ParseOptions(int argc, char** argv, Options& o) {
    // Each argument is matched in turn; an argument that matches no branch ends parsing with
    // false, so main prints the usage on stderr and exits 2.
    for (int i = 1; i < argc; ++i) {
        // Matches only when a value follows. A trailing "--build" with nothing after it matches
        // nothing, reaches the final else and fails the parse.
        auto option = [&](const char* name) { return std::strcmp(argv[i], name) == 0 && i + 1 < argc; };
        // Bare flags are compared directly and take no value.
        if (std::strcmp(argv[i], "--demo") == 0)
            o.demo = true;
        else if (std::strcmp(argv[i], "--commands") == 0)
            o.commands = true;
        else if (option("--build"))
            o.build = argv[++i];
        else if (option("--language"))
            o.language = argv[++i];
        else if (option("--model"))
            o.model = fs::absolute(argv[++i]);
        else if (option("--json"))
            o.json = fs::absolute(argv[++i]);
        else if (option("--received"))
            o.received = fs::absolute(argv[++i]);
        else if (option("--generate"))
            o.generate = std::atoi(argv[++i]);
        else if (option("--live-session"))
            o.liveSessionEdits = std::atoi(argv[++i]);
        else if (option("--export") && i + 2 < argc) {
            // Both values are taken here, model first, then archive. When only one follows, this
            // branch is skipped and the argument fails the parse.
            o.exportRequest.model = fs::absolute(argv[++i]);
            o.exportRequest.archive = fs::absolute(argv[++i]);
        } else if (std::strcmp(argv[i], "--layers") == 0)
            o.exportRequest.layers = true;
        else if (option("--select"))
            o.exportRequest.select = zorvic_host::SplitGuids(argv[++i]);
        else if (option("--fault"))
            o.fault = argv[++i];
        else if (std::strcmp(argv[i], "--list-faults") == 0)
            o.listFaults = true;
        else
            return false;
    }
    // Copied after the loop, so "--build X" counts wherever it stands relative to "--export".
    o.exportRequest.build = o.build;
    o.exportRequest.language = o.language;
    // Also false when no mode is named. "--generate 500" alone, or "--build X" alone, sets no
    // mode, so the usage is printed and the exit code is 2; "--generate" needs "--demo" or
    // "--live-session".
    return o.demo || o.commands || !o.model.empty() || !o.exportRequest.model.empty() ||
           o.liveSessionEdits > 0 || !o.fault.empty() || o.listFaults;
}

// Scanned before parsing, so "--help" anywhere wins, even beside an unknown option or a missing
// value.
bool WantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0)
            return true;
    return false;
}

// The model used when "--model" is absent, for the demo and for "--fault".
fs::path DefaultModel() {
    return hostsim::BinDir() / "models" / "fzk-haus.glb";
}

// The menu title is empty when the add-on added no menu.
void PrintStartUp(const std::string& build, const hostsim::Host& host, GSErrCode result) {
    std::cout << fmt::format("Add-on {}.apx loaded: menu \"{}\" of {} items, start-up result {:#x}\n", build,
                             host.menus.empty() ? "" : host.menus.front().title, host.menus.size(),
                             static_cast<uint32_t>(result));
}

// The bridge is installed and the live-mode config is written into the sandbox before StartUp, so
// both are in place when the add-on starts.
int RunDemo(const Options& o, const hostsim::GltfProject& project) {
    hostsim::Sandbox sandbox;
    sandbox.InstallBridge();
    hostsim::Host host;
    host.language = win::Utf8ToUtf16(o.language);
    hostsim::Addon addon(sandbox.InstallAddon(o.build));
    zorvic_host::RememberLiveMode(sandbox);
    GSErrCode result = addon.StartUp(host);
    PrintStartUp(o.build, host, result);
    // A failed start-up still gets ShutDown, but no bridge is made and no job runs.
    if (result != NoError) {
        addon.ShutDown();
        return 1;
    }
    // The bridge is opened from the library that InstallBridge placed in the program folder.
    hostsim::Bridge bridge(sandbox.programDir / "ZorviPlugin.so");
    fs::create_directories(sandbox.root / "Projects");
    // The project is named after the model with a ".pln" extension. For example, fzk-haus.glb
    // becomes Projects/fzk-haus.pln under the sandbox root.
    zorvic_host::MainJobOptions job{
        sandbox.root / "Projects" / project.file.filename().replace_extension(".pln"), o.json, o.received};
    int status = zorvic_host::RunMainJob(host, bridge, project, job, std::cout, std::cerr);
    // The camera demo runs only on the default model, and only when the main job returned 0.
    if (status == 0 && o.model.empty() && !RunCameraDemo(host, sandbox, std::cout))
        status = 1;
    // Reached on every path after a successful start-up, whatever the status.
    addon.ShutDown();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::cout << kUsage;
        return 0;
    }
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::cerr << kUsage;
        return 2;
    }
    // The export and fault commands run before the try block, so an exception they throw is not
    // turned into exit 1 here.
    if (!options.exportRequest.model.empty())
        return zorvic_host::ExportCommand(options.exportRequest);
    // "--list-faults" alone also lands here, with an empty fault name.
    if (!options.fault.empty() || options.listFaults)
        return zorvic_host::FaultCommand(options.fault, options.listFaults, options.build,
                                         (options.model.empty() ? DefaultModel() : options.model).string(),
                                         std::cout);
    try {
        if (options.commands)
            return RunCommandDemo(ZORVIC_LIT_HOUSE, options.build, options.language, std::cout);
        if (options.liveSessionEdits > 0)
            return zorvic_host::RunLongSession({options.build, options.generate > 0 ? options.generate : 2000,
                                                options.liveSessionEdits, options.model},
                                               std::cout, std::cerr);
        // Reached only with "--demo", since "--generate" alone fails the parse. No glTF model is
        // read on this path.
        if (options.generate > 0)
            return RunLargeModelDemo(options.build, options.generate);
        // Read whole before anything is loaded: a model that cannot be read stops here.
        hostsim::GltfProject project =
            hostsim::ReadGltfProject(options.model.empty() ? DefaultModel() : options.model);
        int status = RunDemo(options, project);
        // The default-model demos form a chain. Each runs only while the status is still 0, so the
        // first nonzero result is what main returns.
        if (status == 0 && options.model.empty())
            status = zorvic_host::RunExportDemo(DefaultModel(), hostsim::BinDir() / "demo-exports",
                                                options.build, options.language);
        if (status == 0 && options.model.empty())
            status = RunUpdateDemo(options.build, options.language);
        if (status == 0 && options.model.empty())
            status = RunUsageDemo(DefaultModel(), options.build, options.language);
        if (status == 0 && options.model.empty())
            status = RunCommandDemo(ZORVIC_LIT_HOUSE, options.build, options.language, std::cout);
        return status;
    } catch (const std::exception& e) {
        std::cerr << "zorvic-host: " << e.what() << '\n';
        return 1;
    }
}
