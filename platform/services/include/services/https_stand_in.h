#pragma once
// A stand-in HTTPS service on 127.0.0.1 at a free port, served on its own thread. At start
// it makes a fresh certificate authority and a certificate for IP 127.0.0.1 and writes the
// authority's PEM file, which the client is told to trust. It records every request and
// every failed handshake; "/mp/collect" answers 204, other paths answer from a script.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace services {

struct ReceivedRequest {
    std::string method;
    std::string path;                           // the target without its query
    std::string query;                          // after '?', empty for none
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// What a scripted path answers.
struct ScriptedAnswer {
    int status = 200;
    std::string body;
    bool hold = false;  // answer only after ReleaseHeld (or the stand-in's end)
    bool close = false; // close the connection without an answer
};

// Which certificate the stand-in presents.
enum class Presented {
    Trusted,   // signed by the authority written to caFile, for IP 127.0.0.1
    OtherCa,   // for IP 127.0.0.1, but signed by another, unwritten authority
    OtherName, // signed by the written authority, but for another name
};

class HttpsStandIn {
public:
    // Writes the authority's PEM file to caFile and starts serving.
    explicit HttpsStandIn(const std::filesystem::path& caFile, Presented presented = Presented::Trusted);
    // Releases held requests and joins the serving thread.
    ~HttpsStandIn();
    HttpsStandIn(const HttpsStandIn&) = delete;
    HttpsStandIn& operator=(const HttpsStandIn&) = delete;

    // "https://127.0.0.1:<port>"
    std::string BaseAddress() const;
    unsigned short Port() const;

    void Script(const std::string& path, ScriptedAnswer answer);
    void ReleaseHeld();

    // Keeps only the newest `limit` requests, for long runs; Requests() then answers those,
    // while WaitForRequests still counts every request that arrived.
    void SetRecordLimit(size_t limit);

    // Waits until at least n requests have arrived; false at the deadline.
    bool WaitForRequests(size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    bool WaitForFailedHandshakes(size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    std::vector<ReceivedRequest> Requests() const;
    size_t FailedHandshakes() const;

    struct State; // what the serving thread works on

private:
    std::unique_ptr<State> state_;
};

// Lets the client reach the loopback stand-in directly, whatever proxy the environment names.
void BypassProxyForLoopback();

} // namespace services
