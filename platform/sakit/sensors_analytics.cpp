/*
 * Keeps one process-wide instance behind a mutex: Init creates it, Destroy drops it, and without
 * it Track and RegisterSuperProperties do nothing while Flush answers false. Tracked events are
 * staged as text lines in a queue, and each Flush journals only the oldest one, so draining takes
 * repeated Flush calls until StagingEmpty. PropertiesNode turns every value into a string in a
 * sorted map, which is what Describe prints.
 */
#include "sakit/sensors_analytics.h"

#include "win/journal.h"

#include <deque>
#include <memory>
#include <mutex>

namespace sensors_analytics {
namespace {

struct Instance {
    std::deque<std::string> staged;
};

// Plain statics: only the add-on uses the kit, and it goes with the add-on.
std::mutex gLock;
std::unique_ptr<Instance> gInstance;

std::mutex& Lock() {
    return gLock;
}
std::unique_ptr<Instance>& TheInstance() {
    return gInstance;
}

} // namespace

void PropertiesNode::SetString(const std::string& key, const std::string& value) {
    values_[key] = value;
}
void PropertiesNode::SetNumber(const std::string& key, int64_t value) {
    values_[key] = std::to_string(value);
}
void PropertiesNode::SetNumber(const std::string& key, double value) {
    // std::to_string prints doubles with six decimals, so 1.5 becomes "1.500000".
    values_[key] = std::to_string(value);
}
void PropertiesNode::SetBool(const std::string& key, bool value) {
    values_[key] = value ? "true" : "false";
}
void PropertiesNode::SetList(const std::string& key, const std::vector<std::string>& values) {
    std::string joined;
    for (const auto& value : values)
        joined += (joined.empty() ? "" : ",") + value;
    values_[key] = "[" + joined + "]";
}

std::string PropertiesNode::Describe() const {
    std::string text;
    for (const auto& [key, value] : values_)
        text += (text.empty() ? "" : " ") + key + "=" + value;
    return text;
}

bool Init(const std::string&, const std::string& serverUrl, const std::string& distinctId, bool,
          const std::map<std::string, std::string>&) {
    std::lock_guard guard(Lock());
    if (serverUrl.empty())
        return false;
    // A second Init replaces the instance, dropping any events still staged.
    TheInstance() = std::make_unique<Instance>();
    journal::Append("sakit", "init " + distinctId);
    return true;
}

bool HasInstance() {
    std::lock_guard guard(Lock());
    return TheInstance() != nullptr;
}

void Destroy() {
    std::lock_guard guard(Lock());
    TheInstance().reset();
}

void RegisterSuperProperties(const PropertiesNode& properties) {
    std::lock_guard guard(Lock());
    if (TheInstance())
        journal::Append("sakit", "super " + properties.Describe());
}

void Track(const std::string& event, const PropertiesNode& properties) {
    std::lock_guard guard(Lock());
    if (TheInstance())
        TheInstance()->staged.push_back(event + " " + properties.Describe());
}

bool Flush() {
    std::lock_guard guard(Lock());
    if (!TheInstance())
        return false;
    if (!TheInstance()->staged.empty()) {
        journal::Append("sakit", "track " + TheInstance()->staged.front());
        TheInstance()->staged.pop_front();
    }
    return true;
}

bool StagingEmpty() {
    std::lock_guard guard(Lock());
    // Also true when there is no instance, so a caller's drain loop ends after Destroy.
    return !TheInstance() || TheInstance()->staged.empty();
}

} // namespace sensors_analytics
