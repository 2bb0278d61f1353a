#include "service/version_keeper.h"

#include "service/https_post.h"
#include "service/service_settings.h"
#include "util/scope_exit.h"
#include "win/shell.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace {

constexpr char kAddOnVersion[] = "1.2.0.0002";
constexpr char kPluginType[] = "11";
constexpr char kUpdatePath[] = "/quandel-api/upgrade/pluginUpdateAvailable";
constexpr std::chrono::milliseconds kUpdateTimeout{2000};
constexpr size_t kShellBufferSize = 260; // wide characters, the terminating zero included
constexpr win::HINSTANCE_RESULT kShellSuccessAbove = 32;

std::atomic<ClientIdReader> gClientIdReader{nullptr};
// The request of this process once it was sent; only the host's thread touches it.
std::future<void>* gUpdateRequest = nullptr;

std::string ReadClientId() {
    ClientIdReader reader = gClientIdReader;
    return reader ? reader() : std::string();
}

// Sends the request when the settings name the update service; an invalid future otherwise.
std::future<void> SendUpdateRequest(VersionKeeper& keeper, std::string body) {
    const ServiceSettings& settings = GetServiceSettings();
    if (settings.updateAddress.empty()) {
        spdlog::debug("No update service is set up: the update check is skipped");
        return {};
    }
    HttpsRequest request{settings.updateAddress + kUpdatePath,
                         {{"Content-Type", "application/json"}},
                         std::move(body),
                         kUpdateTimeout,
                         settings.caFile};
    return HttpsPostAsync<void>(std::move(request), [&keeper](HttpResponse response) {
        keeper.HandleUpdateResponse(response.status, response.text);
    });
}

// A code out of int's range must not wrap to 0, and a garbled one must not read as 0: only an
// integer number equal to 0 offers an update.
bool IsZeroCode(const nlohmann::json& code) {
    return code.is_number_integer() && code == 0;
}

bool IsPrintableAscii(char c) {
    return c > ' ' && c < 0x7F;
}

} // namespace

VersionKeeper::VersionKeeper() : currentVersion_(kAddOnVersion) {}

VersionKeeper::VersionKeeper(const VersionKeeper& other) {
    std::lock_guard guard(other.lock_);
    currentVersion_ = other.currentVersion_;
    latestVersion_ = other.latestVersion_;
    downloadAddress_ = other.downloadAddress_;
    updateAvailable_ = other.updateAvailable_;
    statusCode_ = other.statusCode_;
}

VersionKeeper& VersionKeeper::operator=(const VersionKeeper& other) {
    if (this == &other)
        return *this;
    std::scoped_lock guard(lock_, other.lock_);
    currentVersion_ = other.currentVersion_;
    latestVersion_ = other.latestVersion_;
    downloadAddress_ = other.downloadAddress_;
    updateAvailable_ = other.updateAvailable_;
    statusCode_ = other.statusCode_;
    return *this;
}

bool VersionKeeper::ckeckUpdateByPost() {
    std::string body = UpdateRequestBody(ReadClientId());
    // The detach path waits on the request through gUpdateRequest; in a program that links the
    // add-on, the static is destroyed before that path runs, so it withdraws itself first, and
    // waits for the request, whose answer is written into a record that goes with the statics.
    struct HeldRequest {
        std::future<void> future;
        ~HeldRequest() {
            if (gUpdateRequest == &future)
                gUpdateRequest = nullptr;
            if (future.valid())
                future.wait();
        }
    };
    static HeldRequest request{SendUpdateRequest(*this, std::move(body))};
    if (request.future.valid())
        gUpdateRequest = &request.future;
    return isUpdateAvailable();
}

void VersionKeeper::HandleUpdateResponse(long status, const std::string& text) {
    // This runs on the request's worker while Initialize may replace the default logger; only
    // the library's locked accessor hands out a logger that stays valid through the swap.
    ScopeExit logAnswer([this] {
        std::shared_ptr<spdlog::logger> logger = spdlog::default_logger();
        logger->info("Update check answered {}, update available: {}", getStatusCode(), isUpdateAvailable());
        logger->flush();
    });
    {
        std::lock_guard guard(lock_);
        statusCode_ = static_cast<int>(status);
    }
    if (status != 200)
        return;
    const nlohmann::json root = nlohmann::json::parse(text);
    if (!IsZeroCode(root.at("code")))
        return;
    const nlohmann::json& data = root.at("data");
    if (!data.at("canUpgrade").get<bool>())
        return;
    std::string latest = data.at("latestVersion").get<std::string>();
    {
        std::lock_guard guard(lock_);
        latestVersion_ = std::move(latest);
    }
    std::string address = data.at("address").get<std::string>();
    std::lock_guard guard(lock_);
    downloadAddress_ = std::move(address);
    updateAvailable_ = true;
}

bool VersionKeeper::openDownloadAddress() const {
    const std::string address = getDownloadAddress();
    if (!IsOpenableDownloadAddress(address)) {
        spdlog::warn("The download address is no absolute https address; it is not opened");
        return false;
    }
    const std::u16string wide(address.begin(), address.end()); // printable ASCII only
    return win::ShellExecuteW(nullptr, u"open", wide.c_str(), nullptr, nullptr, win::SW_SHOWNORMAL) >
           kShellSuccessAbove;
}

std::string VersionKeeper::getCurrentVersion() const {
    std::lock_guard guard(lock_);
    return currentVersion_;
}
std::string VersionKeeper::getLatestVersion() const {
    std::lock_guard guard(lock_);
    return latestVersion_;
}
std::string VersionKeeper::getDownloadAddress() const {
    std::lock_guard guard(lock_);
    return downloadAddress_;
}
int VersionKeeper::getStatusCode() const {
    std::lock_guard guard(lock_);
    return statusCode_;
}
bool VersionKeeper::isUpdateAvailable() const {
    std::lock_guard guard(lock_);
    return updateAvailable_;
}

VersionKeeper GlobalVersionKeeper;

void SetUpdateClientIdReader(ClientIdReader reader) {
    gClientIdReader = reader;
}

std::string UpdateRequestBody(const std::string& clientId) {
    const nlohmann::json body = {{"cid", clientId}, {"pluginType", kPluginType}, {"version", kAddOnVersion}};
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool IsOpenableDownloadAddress(const std::string& address) {
    constexpr std::string_view kScheme = "https://";
    if (address.size() >= kShellBufferSize || !IsHttpsAddress(address))
        return false;
    for (char c : address)
        if (!IsPrintableAscii(c) || c == '\\')
            return false;
    const size_t hostEnd = address.find_first_of("/?#", kScheme.size());
    return (hostEnd == std::string::npos ? address.size() : hostEnd) > kScheme.size();
}

void AwaitUpdateRequest() {
    if (gUpdateRequest != nullptr && gUpdateRequest->valid())
        gUpdateRequest->wait();
}
