#include "addon/lifecycle.h"

#include "util/res_module.h"
#include "util/host_calls.h"
#include "addon/menu_handlers.h"
#include "addon/menu_table.h"
#include "addon/menu_texts.h"
#include "addon/renderer_info.h"
#include "addon/self_update.h"
#include "addon/small_commands.h"
#include "addon/sync_modes.h"
#include "build/build_values.h"
#include "util/data_folder.h"
#include "util/logging.h"
#include "util/string_conv.h"
#include "win/files.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kAllProjectEvents = 0xFFFFFFFF;
constexpr GSErrCode kAddOnTypeCode = 2;

} // namespace

GSErrCode CheckEnvironment(HostEnvironmentRecord* envir) {
    RSGetIndString_ParamAdapter(&envir->addOnName, kAddOnNameResID, 2, HostGetResModule());
    RSGetIndString_ParamAdapter(&envir->addOnDescription, kAddOnNameResID, 3, HostGetResModule());
    DeleteSelfUpdateLeftovers();
    return kAddOnTypeCode;
}

GSErrCode RegisterInterface() {
    GSErrCode result = NoError;
    for (const MenuEntry& entry : MenuRegistrationTable()) {
        HostMenuRegistration record;
        record.menuResID = entry.menuResID;
        record.promptResID = static_cast<int16_t>(entry.menuResID + kPromptOffset);
        record.flags = entry.flags;
        result |= HostRegisterMenu(record);
    }
    return result;
}

GSErrCode Initialize() {
    InitLogger(ReadRendererLogDir());
    LOG_ENTRY_TRACE();
    InstallLinkHooks();

    [[maybe_unused]] std::string rendererVersion = ReadRendererVersion();
    [[maybe_unused]] std::string clientId = ReadRendererClientId();

    GSErrCode result = HostCatchProjectEvents(kAllProjectEvents, NotificationHandler);

    std::vector<MenuEntry> byId(MenuRegistrationTable().begin(), MenuRegistrationTable().end());
    std::sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) { return a.menuResID < b.menuResID; });
    for (const MenuEntry& entry : byId) result |= HostInstallMenuHandler(entry.menuResID, entry.handler);
    TogglePalette();

    LocalizeMenuItems();
    return result;
}

GSErrCode FreeData() {
    LOG_ENTRY_TRACE();
    return NoError;
}
