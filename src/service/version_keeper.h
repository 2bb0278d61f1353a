#pragma once
// The add-on's own version and what the update service answered. The service is asked
// once per process; its answer is written on the request's worker thread while the
// host's thread copies the record for the dialogs, so every access takes the record's lock.
#include <mutex>
#include <string>

class VersionKeeper {
public:
    VersionKeeper();
    VersionKeeper(const VersionKeeper& other);
    VersionKeeper& operator=(const VersionKeeper& other);
    ~VersionKeeper() = default;

    // This record's update flag now; the first call of the process also sends the request,
    // whose answer fills this record. Every call asks the bridge for the client id.
    bool ckeckUpdateByPost();
    // Hands the download address to the shell; false, without asking it, for anything but
    // an absolute https address that fits the shell's buffer.
    bool openDownloadAddress() const;

    // Stores what the update service answered (status 0: no HTTP answer). A malformed
    // answer throws from here, after what was read before the fault was stored.
    void HandleUpdateResponse(long status, const std::string& text);

    std::string getCurrentVersion() const;
    std::string getLatestVersion() const;
    std::string getDownloadAddress() const;
    int getStatusCode() const;
    bool isUpdateAvailable() const;

private:
    mutable std::mutex lock_;
    std::string currentVersion_;
    std::string latestVersion_;
    std::string downloadAddress_;
    bool updateAvailable_ = false;
    int statusCode_ = 0;
};

extern VersionKeeper GlobalVersionKeeper;

// Where the client id in the request comes from (the renderer's bridge); the add-on sets it
// at start-up. Without one the id is empty and the request still goes out.
using ClientIdReader = std::string (*)();
void SetUpdateClientIdReader(ClientIdReader reader);

// The request's body for this client id.
std::string UpdateRequestBody(const std::string& clientId);
// True for an absolute https address (the scheme in any case) of printable ASCII that fits 259
// characters.
bool IsOpenableDownloadAddress(const std::string& address);
// Waits until the update request of this process, if one was sent, has ended (its time-out
// at the latest), so that its handler never writes a record that is gone.
void AwaitUpdateRequest();
