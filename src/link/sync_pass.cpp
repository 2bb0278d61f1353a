// One sync pass of the live link: session set-up, the connection check, the material and
// element passes under the host's progress window, and the check afterwards.
#include "link/direct_linker.h"

#include "util/host_queries.h"
#include "util/localized_text.h"
#include "util/logging.h"
#include "util/message_dialogs.h"
#include "util/process_window.h"
#include "util/scope_exit.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint16_t kMessageDialog = 32611;
constexpr API_ElementDBEventID kFirstPass = 3;
constexpr int kRendererLinked = 4;

// A connection result that stops the pass, and whether it also ends syncing.
struct StoppingResult {
    int result;
    bool endsSyncing;
    const char* key;
    const char* text;
};

constexpr StoppingResult kStoppingResults[] = {
    {1, true, "kPleaseInstallZorvi", "PleaseInstallZorvi"},
    {2, true, "kUserOperCancelled", "UserOperCancelled"},
    {3, true, "kPleaseInstallLatestZorvi", "PleaseInstallLatestZorvi"},
    {4, false, "kQuitRenderModeOrRetryLater_2", "QuitRenderModeOrRetryLater"},
    {5, true, "kRenderUpdate", "RenderUpdate"},
    {6, true, "kUserOperCancelled", "UserOperCancelled"},
    {7, true, "kUnknownIssue", "UnknownIssue"},
    {9, true, "kOpenArchive", "OpenArchive"},
};

void ShowConnectionMessage(const char* title, const char* titleText, const char* key, const char* text) {
    ShowOKDialog(kMessageDialog, GetLocalizedUniString(title, titleText), GetLocalizedUniString(key, text),
                 GetLocalizedUniString("kOK", "OK"));
}

// The renderer's answer when it is not installed: the pass stops and syncing ends.
constexpr int kNotInstalled = 1;

int Connect(ZorviSession session) {
    // A bridge without the check can never confirm a link: it is told before anything is sent.
    return CallZorviOr(kNotInstalled, &ZorviPluginApi::ZorviProcessedSyncConnect, session);
}

int RenderStatus() {
    int scratch = 0;
    return CallZorviOr(0, &ZorviPluginApi::GetZorviRenderStatus, &scratch);
}

} // namespace

bool DirectLinker::link(API_ElementDBEventID event, API_Guid guid) {
    TimedScope timing("Sync scene");
    if (event == kFirstPass && !StartFirstPass())
        return false;
    if (session == 0) {
        // Sending now would name session 0; the next start opens a session.
        SPDLOG_WARN("A sync pass of type {} found no renderer session; nothing is sent", event);
        return false;
    }
    const ZorviSession connected = session;
    const int result = Connect(connected);
    // Only while the connected session still lives: Reset may have released it.
    ScopeExit disconnect([this, connected, armed = result == 0] {
        passTextureFolder.reset();
        if (armed && session == connected)
            CallZorvi(&ZorviPluginApi::DisConnect, connected);
    });
    if (ConnectionStops(result))
        return false;
    return SendPass(event, guid);
}

bool DirectLinker::StartFirstPass() {
    materialFingerprints.clear();
    std::optional<std::u16string> projectPath = GetProjectPathW(true);
    if (!projectPath)
        return false;
    if (session == 0)
        session = CallZorviOr<ZorviSession>(0, &ZorviPluginApi::CreateSession);
    if (session == 0) {
        // The bridge refused a session: nothing may go to session 0.
        ConnectionStops(kNotInstalled);
        return false;
    }
    CallZorvi(&ZorviPluginApi::ZorviSetSceneSettings, session, 100.0f, 3, 0);
    CallZorvi(&ZorviPluginApi::SetGenMatInstances, session, true);
    CallZorvi(&ZorviPluginApi::SetModelFilePath, session, projectPath->c_str());
    return true;
}

bool DirectLinker::ConnectionStops(int result) {
    auto row = std::find_if(std::begin(kStoppingResults), std::end(kStoppingResults),
                            [result](const StoppingResult& r) { return r.result == result; });
    if (row == std::end(kStoppingResults))
        return false;
    if (row->endsSyncing) {
        Reset();
        AbortSync();
    }
    ShowConnectionMessage("kConnectError", "ConnectError", row->key, row->text);
    return true;
}

// False when nothing was sent or the renderer was gone afterwards.
bool DirectLinker::SendPass(API_ElementDBEventID event, API_Guid guid) {
    ProcessWindow window(GetLocalizedUniString("kSendingdata", "Sendingdata"), 3);
    if (RenderStatus() != kRendererLinked) {
        window.Close();
        return false;
    }
    ExportAllMaterial(event);
    ExportElements(event, guid);
    const int after = Connect(session);
    RenderStatus();
    if (after == 0) {
        window.Close();
        return true;
    }
    Reset();
    AbortSync();
    window.Close();
    ShowOKDialog(kMessageDialog, GetLocalizedUniString("kZorviInactive", "ZorviInactive3"),
                 GetLocalizedUniString("kPleaseRetry", "PleaseRetry"), GetLocalizedUniString("kOK", "OK"));
    return false;
}
