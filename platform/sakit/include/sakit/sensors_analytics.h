#pragma once
// The second analytics kit's call surface. The stand-in sends nothing: it records what it
// is given in the journal ("sakit") and keeps tracked events staged until a flush.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sensors_analytics {

class PropertiesNode {
public:
    void SetString(const std::string& key, const std::string& value);
    void SetNumber(const std::string& key, int64_t value);
    void SetNumber(const std::string& key, double value);
    void SetBool(const std::string& key, bool value);
    void SetList(const std::string& key, const std::vector<std::string>& values);
    // Every property as "key=value", in key order.
    std::string Describe() const;

private:
    std::map<std::string, std::string> values_;
};

// Creates the one instance; false when the server address is empty.
bool Init(const std::string& stagingFilePath, const std::string& serverUrl, const std::string& distinctId,
          bool isLoginId, const std::map<std::string, std::string>& identities);
bool HasInstance();
void Destroy();
void RegisterSuperProperties(const PropertiesNode& properties);
void Track(const std::string& event, const PropertiesNode& properties);
// Hands one staged event on; false when there is no instance.
bool Flush();
bool StagingEmpty();

} // namespace sensors_analytics
