// The command-line host: lays out a host installation, loads an add-on build with the
// stand-in bridge, plays the host's start-up and reports what happened.
#include "demo_export.h"
#include "export_command.h"
#include "hostsim/addon.h"
#include "hostsim/gltf_reader.h"
#include "hostsim/host.h"
#include "hostsim/sandbox.h"
#include "win/codepage.h"
#include "win/journal.h"

#include <fmt/format.h>

#include <cstring>
#include <iostream>
#include <string>

namespace {

const char* const kUsage =
    "usage: zorvic-host [--demo] [--model FILE] [--build NAME] [--language CODE]\n"
    "       zorvic-host --export MODEL ARCHIVE [--layers] [--select GUID,...] [--build NAME]\n"
    "  --demo           load an add-on build with the stand-in bridge and play the host's start-up\n"
    "  --model FILE     read a glTF 2.0 project (.glb or .gltf) and print what it holds\n"
    "  --build NAME     the add-on build to load (default zorvic_29_en)\n"
    "  --language CODE  the host's user-interface language (default USA)\n"
    "  --export MODEL ARCHIVE  open the model and export it through the Export command into ARCHIVE;\n"
    "                   exits 0 only when the add-on wrote the archive\n"
    "  --layers         with --export: preserve the layer structure\n"
    "  --select GUIDS   with --export: select these elements (comma-separated) and export only them\n"
    "  --help           this text\n";

// One line: elements, bodies, triangles, materials.
int LoadModel(const std::string& file) {
    try {
        hostsim::GltfProject project = hostsim::ReadGltfProject(file);
        auto summary = hostsim::Summarize(*project.model);
        std::cout << fmt::format("Model {}: {} elements, {} bodies, {} triangles, {} materials\n", file,
                                 summary.elements, summary.bodies, summary.triangles, summary.materials);
        return 0;
    } catch (const hostsim::GltfError& e) {
        std::cerr << "zorvic-host: " << e.what() << '\n';
        return 1;
    }
}

void PrintStartUp(const std::string& build, const hostsim::Host& host, const hostsim::Addon& addon) {
    std::cout << fmt::format("Add-on {}.apx loaded; the name it gives the host: \"{}\"\n", build,
                             addon.environment.addOnName.ToCStr());
    std::cout << fmt::format("Menu \"{}\":\n", host.menus.empty() ? "" : host.menus.front().title);
    for (const auto& menu : host.menus)
        std::cout << fmt::format("  {} flags {}  {:<22}(registered as {})\n", menu.record.menuResID, menu.record.flags,
                                 menu.text, menu.itemText);
    std::cout << "Menu handlers installed:";
    for (int16_t id : host.handlerOrder) std::cout << ' ' << id;
    std::cout << fmt::format("\nProject events caught: {:#x}\n", host.projectEventMask);
    std::cout << "The renderer bridge was asked:\n";
    for (const auto& call : journal::Texts("bridge")) std::cout << "  " << call << '\n';
}

int RunDemo(const std::string& build, const std::string& language) {
    hostsim::Sandbox sandbox;
    sandbox.InstallBridge();
    hostsim::Host host;
    host.language = win::Utf8ToUtf16(language);
    hostsim::Addon addon(sandbox.InstallAddon(build));
    GSErrCode result = addon.StartUp(host);
    PrintStartUp(build, host, addon);
    std::cout << fmt::format("Start-up result: {:#x}\n", static_cast<uint32_t>(result));
    addon.ShutDown();
    return result == NoError ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    bool demo = false;
    std::string build = "zorvic_29_en";
    std::string language = "USA";
    std::string model;
    zorvic_host::ExportRequest exportRequest;
    for (int i = 1; i < argc; ++i) {
        auto option = [&](const char* name) { return std::strcmp(argv[i], name) == 0 && i + 1 < argc; };
        if (std::strcmp(argv[i], "--help") == 0) {
            std::cout << kUsage;
            return 0;
        } else if (std::strcmp(argv[i], "--demo") == 0) {
            demo = true;
        } else if (option("--build")) {
            build = argv[++i];
        } else if (option("--language")) {
            language = argv[++i];
        } else if (option("--model")) {
            model = argv[++i];
        } else if (option("--export") && i + 2 < argc) {
            exportRequest.model = argv[++i];
            exportRequest.archive = argv[++i];
        } else if (std::strcmp(argv[i], "--layers") == 0) {
            exportRequest.layers = true;
        } else if (option("--select")) {
            exportRequest.select = zorvic_host::SplitGuids(argv[++i]);
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (!exportRequest.model.empty()) {
        exportRequest.build = build;
        exportRequest.language = language;
        return zorvic_host::ExportCommand(exportRequest);
    }
    if (!demo && model.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    if (!model.empty())
        if (int result = LoadModel(model); result != 0 || !demo)
            return result;
    try {
        int result = RunDemo(build, language);
        return zorvic_host::RunExportDemo(model.empty() ? ZORVIC_DEMO_MODEL : model, hostsim::BinDir() / "demo-exports",
                                          build, language) == 0 ? result : 1;
    } catch (const std::exception& e) {
        std::cerr << "zorvic-host: " << e.what() << '\n';
        return 1;
    }
}
