#include "util/logging.h"

#include "util/string_conv.h"
#include "win/known_folders.h"

#include <spdlog/cfg/helpers.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kLoggerName = "ACSync";
constexpr const char* kPattern = "[%C-%m-%d %H:%M:%S.%e] [%L] [%P] [%t] <%s:%##%!> %v";
constexpr size_t kMaxLogBytes = 52428800;
constexpr size_t kRotatedFiles = 3;

// The path in the code page of the file functions; none when it cannot be converted.
std::optional<std::string> NarrowPath(const std::u16string& path) {
    try {
        return std::filesystem::path(path).string();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::shared_ptr<spdlog::sinks::sink> OpenRotatingSink(const std::string& path) {
    return std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, kMaxLogBytes, kRotatedFiles, false);
}

std::shared_ptr<spdlog::sinks::sink> FallbackSink() {
    std::u16string folder = win::GetRoamingAppDataFolder();
    if (!folder.empty()) {
        if (auto path = NarrowPath(LogFilePath(folder + u"/ZORVIC"))) {
            try {
                return OpenRotatingSink(*path);
            } catch (const spdlog::spdlog_ex&) {
            }
        }
    }
    return std::make_shared<spdlog::sinks::null_sink_mt>();
}

// The logger and the flusher live in the logging library, which outlives this one: they
// must be gone before the add-on is unloaded, or the library would later call into code
// that is no longer mapped. Built after the library's registry, so that at process exit
// too it is destroyed before the registry.
struct LoggerRelease {
    ~LoggerRelease() {
        try {
            spdlog::flush_every(std::chrono::seconds(0));
            spdlog::drop(kLoggerName);
            if (!spdlog::default_logger_raw())
                spdlog::set_default_logger(spdlog::stdout_color_mt(""));
        } catch (...) {
        }
    }
};

std::mutex& PendingWarningsLock() {
    static std::mutex lock;
    return lock;
}

std::vector<std::string>& PendingWarnings() {
    static std::vector<std::string> warnings;
    return warnings;
}

void WritePendingWarnings() {
    std::lock_guard guard(PendingWarningsLock());
    for (const auto& message : PendingWarnings())
        spdlog::warn("{}", message);
    PendingWarnings().clear();
}

void InstallLogger(std::shared_ptr<spdlog::sinks::sink> sink) {
    auto logger = std::make_shared<spdlog::logger>(kLoggerName, std::move(sink));
    logger->set_pattern(kPattern, spdlog::pattern_time_type::local);
    // A request's worker may still be writing through the logger this one replaces. The last
    // reference to it is let go here, not inside the logging library, which is not built with
    // the thread sanitizer: there the hand-over from the worker would be invisible to it.
    std::shared_ptr<spdlog::logger> previous = spdlog::default_logger();
    spdlog::set_default_logger(std::move(logger));
    static const LoggerRelease release;
    spdlog::flush_every(std::chrono::seconds(3));
    // The library reads only its own environment variable; ours is handed to its parser.
    const char* levels = std::getenv("AC_LOG_LEVEL");
    if (levels != nullptr && *levels != '\0')
        spdlog::cfg::helpers::load_levels(levels);
    WritePendingWarnings();
}

void InstallFallbackLogger(const std::string& failedPath, const std::string& reason) {
    InstallLogger(FallbackSink());
    spdlog::warn("Log file \"{}\" cannot be used: {}", failedPath, reason);
}

} // namespace

std::u16string LogFilePath(const std::u16string& folder) {
    if (folder.empty())
        return u"ac.log";
    if (folder.back() == u'/' || folder.back() == u'\\')
        return folder + u"ac.log";
    return folder + u"/ac.log";
}

void InitLogger(const std::optional<std::u16string>& logFolder) {
    if (!logFolder) {
        // A folder that fills the bridge's buffer may have been cut, and a cut one names another folder.
        InstallFallbackLogger("", "the log folder does not fit");
        return;
    }
    std::u16string path = LogFilePath(*logFolder);
    if (auto narrow = NarrowPath(path))
        CreateLogger(*narrow);
    else
        InstallFallbackLogger(WStringToUtf8(path), "the path cannot be converted");
}

void CreateLogger(const std::string& path) {
    std::shared_ptr<spdlog::sinks::sink> sink;
    try {
        sink = OpenRotatingSink(path);
    } catch (const spdlog::spdlog_ex& e) {
        InstallFallbackLogger(path, e.what());
        return;
    }
    InstallLogger(std::move(sink));
}

TimedScope::TimedScope(std::string label) : label_(std::move(label)), start_(win::SteadyNow()) {}

TimedScope::~TimedScope() {
    try {
        std::chrono::duration<double> elapsed = win::SteadyNow() - start_;
        spdlog::info("{} Time eplased: {}", label_, elapsed.count());
    } catch (...) {
    }
}

void WarnOnceLogged(std::string message) {
    std::lock_guard guard(PendingWarningsLock());
    if (spdlog::get(kLoggerName))
        spdlog::warn("{}", message);
    else
        PendingWarnings().push_back(std::move(message));
}
