/*
 * Builds measurement-protocol event posts and sends them without waiting for any answer. Each
 * reported event except a launch event is paired with a companion event named after the event's
 * prefix. Both become EventParams, whose to_json output is packed into JSON bodies of at most 20
 * events each. GAManager is one static instance; the first get_instance call with a non-empty
 * measurement id stores the secret, id and client id. report_event posts at once, while
 * queue_event only collects events into batches keyed by measurement id. The future of every post
 * joins a heap-allocated list, which is pruned before each new post and awaited and freed by
 * AwaitPendingPosts.
 */
#include "service/ga_manager.h"

#include "service/https_post.h"
#include "service/service_settings.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

// A longer list is halved again and again until every post holds no more than this.
constexpr size_t kMaxEventsPerPost = 20;
// The time limit given to each post's request, so a post ends by then at the latest.
constexpr std::chrono::milliseconds kPostTimeout{1000};

using EventList = std::vector<std::shared_ptr<EventParams>>;

// Only ' ' is replaced, so "page view" becomes "page_view" while tabs and other blanks stay as
// they are.
std::string Underscored(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

// Index just past the '_' that ends the name's prefix, or npos when there is none.
size_t PrefixEnd(const std::string& name) {
    if (name.size() <= 2)
        return std::string::npos;
    // The search starts at index 2, which skips a '_' at index 1. So "P_ac_settings" gives 5
    // (prefix "P_ac_"), while "S_start" gives npos.
    size_t at = name.find('_', 2);
    return at == std::string::npos ? at : at + 1;
}

// The companion goes in first and carries no parameters; the event itself follows with its
// parameters.
void AppendWithCompanion(EventList& events, std::string name, const std::optional<GAParams>& params) {
    if (!GAManager::is_launch_event(name))
        events.push_back(std::make_shared<EventParams>(GAManager::companion_name(name), std::nullopt));
    events.push_back(std::make_shared<EventParams>(std::move(name), params));
}

// The settings keep the address without a trailing '/', so the path joins it with exactly one '/'.
// The id and secret are percent-encoded.
std::string CollectUrl(const std::string& measurementId, const std::string& apiSecret) {
    return fmt::format("{}/mp/collect?measurement_id={}&api_secret={}",
                       GetServiceSettings().measurementAddress, UrlEncode(measurementId),
                       UrlEncode(apiSecret));
}

} // namespace

EventParams::EventParams(std::string name, const std::optional<GAParams>& params)
    : name(std::move(name)), params(params) {}

// This also rewrites the stored name with underscores. A parameter named "engagement_time_msec"
// replaces the default 1, because parameters are written after it. Keys keep their blanks; only
// the values are underscored.
nlohmann::json EventParams::to_json() {
    name = Underscored(name);
    nlohmann::json object = {{"engagement_time_msec", 1}};
    if (params)
        for (const auto& [key, value] : *params)
            object[key] = Underscored(value);
    return {{"name", name}, {"params", object}};
}

// A call with an empty measurement id, such as shutdown's, only fetches the instance. The secret
// and client id are stored only together with a new id, even when they are empty.
GAManager* GAManager::get_instance(std::string apiSecret, std::string measurementId, std::string clientId) {
    static GAManager instance;
    if (!measurementId.empty()) {
        instance.apiSecret_ = std::move(apiSecret);
        instance.measurementId_ = std::move(measurementId);
        instance.clientId_ = std::move(clientId);
        SPDLOG_DEBUG("measurement client id {}", instance.clientId_);
    }
    // This also throws after shutdown has cleared the id.
    if (instance.measurementId_.empty())
        throw std::runtime_error("measurement id is not initialized");
    return &instance;
}

bool GAManager::is_launch_event(const std::string& name) {
    size_t end = PrefixEnd(name);
    // "P_ac_launch" yields "launch" and counts as a launch event. "S_launch" has no prefix by
    // PrefixEnd, so it is compared whole and does not count.
    return (end == std::string::npos ? name : name.substr(end)) == "launch";
}

std::string GAManager::companion_name(const std::string& name) {
    size_t end = PrefixEnd(name);
    return (end == std::string::npos ? std::string() : name.substr(0, end)) + "any_except_launch";
}

bool GAManager::report_event(std::string name, std::optional<GAParams> params,
                             const std::string& measurementId) {
    // try_emplace adds a common parameter only where the event lacks that key, so the event's own
    // value wins. An event with no parameters gets none of the common ones.
    if (params)
        for (const auto& [key, value] : commonParams_)
            params->try_emplace(key, value);
    EventList events;
    AppendWithCompanion(events, std::move(name), params);
    // An empty measurement id means the stored one.
    return report_with_mid_and_event(measurementId.empty() ? measurementId_ : measurementId, events);
}

bool GAManager::queue_event(std::string name, std::optional<GAParams> params,
                            const std::string& measurementId) {
    // Unlike report_event, this does not merge the common parameters. The companion is queued too.
    AppendWithCompanion(batches_[measurementId.empty() ? measurementId_ : measurementId], std::move(name),
                        params);
    return true;
}

// Companions count as well, so one queued non-launch event adds 2.
size_t GAManager::queued_count() const {
    size_t count = 0;
    for (const auto& [id, batch] : batches_)
        count += batch.size();
    return count;
}

bool GAManager::report_with_mid_and_event(const std::string& measurementId, const EventList& events) {
    // For 45 events the split is at 22: the last 23 go first, as 11 and 12, and then the first 22,
    // as 11 and 11.
    if (events.size() > kMaxEventsPerPost) {
        auto middle = events.begin() + static_cast<std::ptrdiff_t>(events.size() / 2);
        bool second = report_with_mid_and_event(measurementId, EventList(middle, events.end()));
        bool first = report_with_mid_and_event(measurementId, EventList(events.begin(), middle));
        return first && second;
    }
    nlohmann::json body = {{"client_id", clientId_}, {"events", nlohmann::json::array()}};
    for (const auto& event : events)
        body["events"].push_back(event->to_json());
    // With the strict handler, a name or value that is not valid UTF-8 makes dump throw, so
    // nothing is posted and the exception leaves the caller.
    std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    // Ended posts are dropped first, so the list grows only by the posts still running.
    ReapFinishedPosts();
    // The callback ignores the response, and true is returned whatever the post's outcome.
    PostJsonAsync(
        CollectUrl(measurementId, apiSecret_), [](HttpResponse) { return nlohmann::json(""); },
        std::move(text));
    return true;
}

bool GAManager::shutdown() {
    try {
        // With no id stored, get_instance throws, and that becomes false. The api secret and the
        // common parameters are kept.
        GAManager* client = get_instance("", "", "");
        client->batches_.clear();
        client->measurementId_.clear();
        client->clientId_.clear();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {
// Made on the first post and freed once every post has ended, so that the library's unload
// finds nothing left to free.
std::list<std::future<nlohmann::json>>* gPendingGAPosts = nullptr;
} // namespace

// After AwaitPendingPosts has freed the list, the next call makes a new one.
std::list<std::future<nlohmann::json>>& PendingGAPosts() {
    if (gPendingGAPosts == nullptr)
        gPendingGAPosts = new std::list<std::future<nlohmann::json>>;
    return *gPendingGAPosts;
}

void PostJsonAsync(std::string url, std::function<nlohmann::json(HttpResponse)> callback, std::string body) {
    HttpsRequest request{std::move(url),
                         {{"content-type", "application/json"}},
                         std::move(body),
                         kPostTimeout,
                         GetServiceSettings().caFile};
    PendingGAPosts().push_back(HttpsPostAsync<nlohmann::json>(std::move(request), std::move(callback)));
}

// wait_for with zero seconds only polls, so this never blocks.
void ReapFinishedPosts() {
    PendingGAPosts().remove_if(
        [](const auto& post) { return post.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
}

// A null pointer means no post was made since the last wait.
void AwaitPendingPosts() {
    if (gPendingGAPosts == nullptr)
        return;
    for (auto& post : *gPendingGAPosts)
        post.wait();
    // The pointer is reset so that a later post starts a fresh list.
    delete gPendingGAPosts;
    gPendingGAPosts = nullptr;
}
