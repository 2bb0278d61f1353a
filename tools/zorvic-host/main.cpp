// The command-line host: lays out a host installation, loads an add-on build with the
// stand-in bridge, plays the host's start-up and reports what happened.
#include "demo_update.h"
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
    "  --demo           load an add-on build with the stand-in bridge and play the host's start-up\n"
    "  --model FILE     read a glTF 2.0 project (.glb or .gltf) and print what it holds\n"
    "  --build NAME     the add-on build to load (default zorvic_29_en)\n"
    "  --language CODE  the host's user-interface language (default USA)\n"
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
        std::cout << fmt::format("  {} flags {}  {:<22}(registered as {})\n", menu.record.menuResID,
                                 menu.record.flags, menu.text, menu.itemText);
    std::cout << "Menu handlers installed:";
    for (int16_t id : host.handlerOrder)
        std::cout << ' ' << id;
    std::cout << fmt::format("\nProject events caught: {:#x}\n", host.projectEventMask);
    std::cout << "The renderer bridge was asked:\n";
    for (const auto& call : journal::Texts("bridge"))
        std::cout << "  " << call << '\n';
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
        } else {
            std::cerr << kUsage;
            return 2;
        }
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
        return RunUpdateDemo(build, language) == 0 ? result : 1;
    } catch (const std::exception& e) {
        std::cerr << "zorvic-host: " << e.what() << '\n';
        return 1;
    }
}
