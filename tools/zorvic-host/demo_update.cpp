#include "demo_update.h"
#include "menu_items.h"

#include "demo_usage.h"

#include "ScriptedUser.hpp"
#include "hostsim/addon.h"
#include "hostsim/bridge.h"
#include "hostsim/host.h"
#include "hostsim/sandbox.h"
#include "main_job.h"
#include "win/codepage.h"
#include "win/journal.h"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace {

namespace user = scripted_user;

// The dialogs of the journal since it was cleared: what showed and what the user did.
void PrintDialogs() {
    // Line breaks inside a journal text are turned into spaces, so each entry prints on one line.
    for (std::string text : journal::Texts("dialog")) {
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::cout << "    " << text << '\n';
    }
    for (const auto& call : journal::Texts("win"))
        std::cout << "    the shell was asked: " << call << '\n';
    // Clearing here means the next call prints only what the next command caused.
    journal::Clear();
}

void PrintRequest(const services::HttpsStandIn& service) {
    // Only requests to the update path are printed; the usage requests are listed at the end.
    for (const auto& request : service.Requests())
        if (request.path == kUpdatePath)
            std::cout << fmt::format("  the add-on asked: {} {} {}\n", request.method, request.path,
                                     request.body);
}

} // namespace

int RunUpdateDemo(const std::string& build, const std::string& language) {
    std::cout << "\nUpdate check (a host run of its own, with the stand-in services):\n";
    hostsim::Sandbox sandbox;
    sandbox.InstallBridge();
    zorvic_host::RememberLiveMode(sandbox);
    DemoServices services(sandbox);
    const std::string offer = services.OfferUpdate();

    hostsim::Host host;
    host.language = win::Utf8ToUtf16(language);
    hostsim::Addon addon(sandbox.InstallAddon(build));
    const hostsim::fs::path logDir = sandbox.root / "Logs";
    hostsim::Bridge bridge(sandbox.programDir / "ZorviPlugin.so");
    bridge.SetLogDir(logDir.u16string());
    GSErrCode result = addon.StartUp(host);
    // Waits for the add-on's first request before releasing the held answer, so start-up is under
    // way when the answer arrives.
    services.Service().WaitForRequests(1);
    PrintRequest(services.Service());
    services.Service().ReleaseHeld();
    std::cout << fmt::format("  the service answered 200: {}\n", offer);
    const std::string stored = DemoServices::WaitForStoredAnswer(logDir / "ac.log");
    std::cout << "  the add-on stored it: " << (stored.empty() ? "nothing within 10 s" : stored) << '\n';
    // Clears the start-up entries, so that they are not printed with the first command's dialogs.
    journal::Clear();

    std::cout << fmt::format(
        "Menu {} (start) in the floor plan: the update offer, answered \"Remind later\":\n",
        menu_item::Start);
    // Both answers are queued before the command runs, in the order the dialogs are expected to
    // appear.
    user::ExpectDialog(32600, {user::Click(2)});
    user::ExpectDialog(32620, {user::Click(1)});
    // OR-ing keeps any failure code from start-up or either command in `result`.
    result |= host.ChooseMenuItem(menu_item::Start);
    PrintDialogs();

    std::cout << fmt::format("Menu {} (About): Check Update, answered \"Update now\":\n", menu_item::About);
    user::ExpectDialog(32600, {user::Click(1)});
    user::ExpectDialog(32600, {user::Click(1)});
    result |= host.ChooseMenuItem(menu_item::About);
    PrintDialogs();

    addon.ShutDown();
    services.PrintUsageRequests(std::cout);
    for (const auto& what : user::Unexpected())
        std::cout << "  unexpected: " << what << '\n';
    // Returns 0 only when no step failed and no dialog appeared that was not scripted.
    return result == NoError && user::Unexpected().empty() ? 0 : 1;
}
