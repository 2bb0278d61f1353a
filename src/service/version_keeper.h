#pragma once
// The add-on's own version and what the update service answered.
#include <string>

class VersionKeeper {
public:
    VersionKeeper();

    std::string getCurrentVersion() const { return currentVersion_; }
    std::string getLatestVersion() const { return latestVersion_; }
    int getStatusCode() const { return statusCode_; }
    bool isUpdateAvailable() const { return updateAvailable_; }

private:
    std::string currentVersion_;
    std::string latestVersion_;
    std::string downloadAddress_;
    bool updateAvailable_ = false;
    int statusCode_ = 0;
};

extern VersionKeeper GlobalVersionKeeper;
