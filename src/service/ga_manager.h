#pragma once
// The measurement-protocol client: posts usage events, each with its companion event, to
// the measurement service's "/mp/collect". Posting is fire and forget: no caller waits
// for a post and no answer is read.
#include <nlohmann/json.hpp>

#include <functional>
#include <future>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

using GAParams = std::unordered_map<std::string, std::string>;

struct HttpResponse;

struct EventParams {
    EventParams(std::string name, const std::optional<GAParams>& params);
    // {"name": name, "params": {...}} with blanks of the name and the values as '_'.
    nlohmann::json to_json();

    std::string name;
    std::optional<GAParams> params;
};

class GAManager {
public:
    // The one client. A non-empty measurement id replaces all three stored texts; throws
    // "measurement id is not initialized" while the client has none.
    static GAManager* get_instance(std::string apiSecret, std::string measurementId, std::string clientId);
    // Empties the queued batches and the stored ids; false when the client was not configured.
    static bool shutdown();
    static bool is_launch_event(const std::string& name);
    // "P_ac_settings" -> "P_ac_any_except_launch"; "S_start" -> "any_except_launch".
    static std::string companion_name(const std::string& name);

    bool report_event(std::string name, std::optional<GAParams> params, const std::string& measurementId);
    bool queue_event(std::string name, std::optional<GAParams> params, const std::string& measurementId);
    // Merged into every later report that has parameters.
    void set_common_params(GAParams params) { commonParams_ = std::move(params); }

    const std::string& client_id() const { return clientId_; }
    size_t queued_count() const;

private:
    friend struct GAManagerTestAccess;
    GAManager() = default;
    bool report_with_mid_and_event(const std::string& measurementId,
                                   const std::vector<std::shared_ptr<EventParams>>& events);

    std::string clientId_;
    std::string apiSecret_;
    std::string measurementId_;
    GAParams commonParams_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<EventParams>>> batches_;
};

// The posts still in flight; only the host's thread touches the list.
std::list<std::future<nlohmann::json>>& PendingGAPosts();
// Posts the JSON body to the URL on a task of its own; the future joins PendingGAPosts.
void PostJsonAsync(std::string url, std::function<nlohmann::json(HttpResponse)> callback, std::string body);
// Drops the futures of the posts that have ended, without waiting.
void ReapFinishedPosts();
// Waits for every post still in flight (each ends by its own time-out at the latest).
void AwaitPendingPosts();
