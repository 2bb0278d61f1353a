#pragma once
// HTTPS POST over libcurl: one request per call, run on its own asynchronous task, with
// the peer always verified. A request that gets no HTTP answer (refused, failed handshake,
// time-out) answers status 0.
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

struct HttpsRequest {
    std::string url; // "https://" only; anything else is refused without a request
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds timeout{1000};
    // A PEM file of further trusted certificate authorities, added to the system's.
    std::string extraCaFile;
};

struct HttpResponse {
    long status = 0;
    std::string text;
    std::string error; // why there was no HTTP answer
};

// Runs the request on the caller's thread.
HttpResponse HttpsPost(const HttpsRequest& request);

// Runs the request and then the callback on a task of its own. An exception of the
// callback stays in that task's future and ends only this request.
template <class Result>
std::future<Result> HttpsPostAsync(HttpsRequest request, std::function<Result(HttpResponse)> callback) {
    return std::async(std::launch::async, [request = std::move(request), callback = std::move(callback)] {
        return callback(HttpsPost(request));
    });
}

// Releases libcurl's process-wide state; only after every request has ended.
void ShutdownHttps();
