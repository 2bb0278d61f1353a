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

// True for an address that starts with "https://", in any case, and has more after it.
bool IsHttpsAddress(const std::string& url);

// Runs the request on the caller's thread.
HttpResponse HttpsPost(const HttpsRequest& request);

// Runs the task on one of the few worker threads kept for requests: started as needed and
// then reused, so that a long run of requests does not start a thread for each one (every
// new thread can bring a memory arena of its own, kept after the thread ends). The task must
// not throw.
void RunOnRequestWorker(std::function<void()> task);

// Runs the request and then the callback on a task of its own, on a request worker. An
// exception of the callback stays in that task's future and ends only this request. Unlike
// a future of std::async, the future's destruction does not wait for the request.
template <class Result>
std::future<Result> HttpsPostAsync(HttpsRequest request, std::function<Result(HttpResponse)> callback) {
    auto task = std::make_shared<std::packaged_task<Result()>>(
        [request = std::move(request), callback = std::move(callback)] {
            return callback(HttpsPost(request));
        });
    std::future<Result> result = task->get_future();
    RunOnRequestWorker([task] { (*task)(); });
    return result;
}

// Ends the request workers once their queued requests have run, then releases libcurl's
// process-wide state; only after every request has been sent.
void ShutdownHttps();
