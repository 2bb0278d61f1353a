/*
 * Implements the four host callbacks. CheckEnvironment names the add-on, and RegisterInterface
 * registers every menu item. Initialize starts logging, hooks, analytics, project events and menu
 * handlers. FreeData stops the session's observers, reports and background work before the library
 * goes.
 */
#include "addon/lifecycle.h"

#include "addon/menu_handlers.h"
#include "addon/menu_table.h"
#include "addon/menu_texts.h"
#include "addon/renderer_info.h"
#include "addon/self_update.h"
#include "addon/small_commands.h"
#include "addon/sync_config.h"
#include "addon/sync_modes.h"
#include "addon/view_commands.h"
#include "build/build_values.h"
#include "export/zorvic_exporter.h"
#include "link/view_following.h"
#include "mesh/texture_images.h"
#include "service/analytics.h"
#include "service/ga_manager.h"
#include "service/statistics.h"
#include "service/usage_profile.h"
#include "service/version_keeper.h"
#include "util/data_folder.h"
#include "util/host_calls.h"
#include "util/logging.h"
#include "util/res_module.h"
#include "util/string_conv.h"
#include "util/thread_pool.h"
#include "win/files.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kAllProjectEvents = 0xFFFFFFFF;
constexpr GSErrCode kAddOnTypeCode = 2;

void RecordPngWritten() {
    RecordMapFormats({"png"});
}

void ReportExport(bool selectedOnly, const char* group) {
    TrackEvent("S_export", {{"if_select", selectedOnly}, {"group", std::string(group)}}, false);
}

} // namespace

GSErrCode CheckEnvironment(HostEnvironmentRecord* envir) {
    RSGetIndString_ParamAdapter(&envir->addOnName, kAddOnNameResID, 2, HostGetResModule());
    RSGetIndString_ParamAdapter(&envir->addOnDescription, kAddOnNameResID, 3, HostGetResModule());
    DeleteSelfUpdateLeftovers();
    // The add-on's type code goes back to the host in place of an error code.
    return kAddOnTypeCode;
}

GSErrCode RegisterInterface() {
    SetUpdateClientIdReader(ReadRendererClientId);
    GlobalVersionKeeper.ckeckUpdateByPost();
    GSErrCode result = NoError;
    for (const MenuEntry& entry : MenuRegistrationTable()) {
        HostMenuRegistration record;
        record.menuResID = entry.menuResID;
        // Each prompt id is the menu id plus kPromptOffset; for example, the start item gets 32509
        // + 30 = 32539.
        record.promptResID = static_cast<int16_t>(entry.menuResID + kPromptOffset);
        record.flags = entry.flags;
        // ORing the answers keeps the result nonzero once any registration fails, while every
        // registration is still attempted.
        result |= HostRegisterMenu(record);
    }
    return result;
}

GSErrCode Initialize() {
    // The logger comes first so that the trace line and everything after it can log.
    InitLogger(ReadRendererLogDir());
    LOG_ENTRY_TRACE();
    HoldThreadPool();
    InstallLinkHooks();
    InstallViewCommandHooks();
    MeshUtil::SetTextureWrittenHook(RecordPngWritten);
    KVN::SetExportUsageReporter(ReportExport);

    InitAnalytics(4, u"Archicad");
    ReportGAEventWithParams("P_ac_launch", LaunchParams(), false);
    std::string rendererVersion = ReadRendererVersion();
    TrackEvent("S_launch", {{"zorvi_version", rendererVersion}}, false);
    std::string clientId = ReadRendererClientId();
    SendUsageProfile(IsLiveSyncConfig(ReadSyncConfig()), clientId);

    // Subscribes to every project event bit, so NotificationHandler receives them all.
    GSErrCode result = HostCatchProjectEvents(kAllProjectEvents, NotificationHandler);

    // The registration table is const and in registration order, so a sorted copy is used to
    // install the handlers by ascending id: Settings (32501) first and Live (32515) last.
    std::vector<MenuEntry> byId(MenuRegistrationTable().begin(), MenuRegistrationTable().end());
    std::sort(byId.begin(), byId.end(),
              [](const auto& a, const auto& b) { return a.menuResID < b.menuResID; });
    for (const MenuEntry& entry : byId)
        result |= HostInstallMenuHandler(entry.menuResID, entry.handler);
    TogglePalette();

    // Menu texts are set last, after every item is registered and has its handler.
    LocalizeMenuItems();
    return result;
}

GSErrCode FreeData() {
    LOG_ENTRY_TRACE();
    // No camera may reach a session after the add-on has let go of it.
    DetachSightObserver();
    ReportStatistics();
    ShutdownAnalytics();
    // The posts and the update request end by their time-out at the latest; none may
    // outlive the library.
    AwaitPendingPosts();
    AwaitUpdateRequest();
    ReleaseThreadPool();
    return NoError;
}
