// The command-line host: lays out a host installation, loads an add-on build with the
// stand-in bridge, plays the host's start-up and reports what happened.
#include "hostsim/addon.h"
#include "hostsim/host.h"
#include "hostsim/sandbox.h"
#include "win/codepage.h"
#include "win/journal.h"

#include <fmt/format.h>

#include <cstring>
#include <iostream>
#include <string>

namespace {

void PrintUsage() {
    std::cout << "usage: zorvic-host --demo [--build zorvic_29_en] [--language USA]\n";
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
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--demo") == 0) {
            demo = true;
        } else if (std::strcmp(argv[i], "--build") == 0 && i + 1 < argc) {
            build = argv[++i];
        } else if (std::strcmp(argv[i], "--language") == 0 && i + 1 < argc) {
            language = argv[++i];
        } else {
            PrintUsage();
            return 2;
        }
    }
    if (!demo) {
        PrintUsage();
        return 2;
    }
    try {
        return RunDemo(build, language);
    } catch (const std::exception& e) {
        std::cerr << "zorvic-host: " << e.what() << '\n';
        return 1;
    }
}
