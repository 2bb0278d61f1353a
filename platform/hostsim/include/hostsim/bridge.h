#pragma once
// The test controls of the stand-in bridge: the library is opened by the same path the
// add-on loads it from, so both see one instance.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hostsim {

// What the renderer holds under one name (see bridge/control.h).
struct HeldNode {
    std::string name;
    std::string copyOf;         // a copy's prototype key; empty for a node
    bool whole = false;         // ended; for a copy, its prototype's node is there and ended
    std::vector<float> corners; // 9 floats per triangle, glTF's axes and metres
};

class Bridge {
public:
    explicit Bridge(const std::filesystem::path& library);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    void Reset();
    // Strict mode (see bridge/control.h); the violations seen so far.
    void SetStrict(bool strict);
    std::vector<std::string> StrictViolations() const;
    void SetRenderStatus(int status);
    void SetStartResults(const std::vector<int>& results);
    void SetConnectResults(const std::vector<int>& results);
    void SetStartLinkResult(int result);
    // The renderer goes away after `calls` more calls of `function` (any, when empty); -1:
    // it is back (see bridge/control.h).
    void FailAfterCalls(int calls, const std::string& function = "");
    // CreateSession answers 0 once `sessions` more sessions were made; -1: it gives them again.
    void RefuseSessionsAfter(int sessions);
    void SetRenderPathAccepted(bool accepted);
    // SetZorviRenderPath accepts exactly this folder and refuses every other.
    void SetRenderInstallFolder(const std::u16string& folder);
    void SetVersionText(const std::u16string& text);
    void SetClientId(const std::string& text);
    void SetLogDir(const std::u16string& folder);
    std::u16string LogDir() const;

    // Off for long runs: only the renderer's current state is kept (see bridge/control.h).
    void SetKeepHistory(bool keep);
    // Sessions created and not destroyed.
    int OpenSessionCount() const;
    int SyncMode() const;
    int LoadCount() const;
    std::vector<int64_t> Sessions() const;
    nlohmann::json Session(int64_t session) const; // what the session received
    // The session's final scene as a glTF 2.0 binary; false when it cannot be written.
    bool WriteReceivedGlb(int64_t session, const std::filesystem::path& file) const;
    // The session's scene at this moment: its element nodes and copies with what each draws.
    std::vector<HeldNode> HeldScene(int64_t session) const;

private:
    template <class Fn> Fn Get(const char* name) const;
    void* handle_ = nullptr;
};

} // namespace hostsim
