#include "services/https_stand_in.h"

#include "certificates.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

namespace services {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct HttpsStandIn::State {
    asio::io_context ioc;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{ioc};
    std::thread thread;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<ReceivedRequest> requests;
    // received counts every request ever recorded, while requests keeps only the newest
    // recordLimit, so waiting by count is unaffected by trimming.
    size_t received = 0;
    size_t recordLimit = SIZE_MAX;
    size_t failedHandshakes = 0;
    std::map<std::string, ScriptedAnswer> script;

    // Touched only on the serving thread.
    std::vector<std::shared_ptr<asio::steady_timer>> held;
    // Once set, Hold returns at once, so answers that arrive after a release are not held.
    bool released = false;
};

namespace {

using State = HttpsStandIn::State;
constexpr auto kAwait = asio::use_awaitable;

void Present(asio::ssl::context& tls, const Identity& server) {
    SSL_CTX* ctx = tls.native_handle();
    if (SSL_CTX_use_certificate(ctx, server.cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, server.key.get()) != 1)
        throw std::runtime_error("stand-in service: certificate not accepted");
}

void SetUpCertificates(State& s, const std::filesystem::path& caFile, Presented presented) {
    Identity written = MakeAuthority("stand-in test authority");
    std::ofstream(caFile, std::ios::binary) << ToPem(written.cert.get());
    // The written file always holds the first authority; OtherCa signs the server certificate with
    // a second authority that the file lacks, and OtherName keeps the chain but names a different
    // host.
    if (presented == Presented::OtherCa) {
        Identity other = MakeAuthority("another test authority");
        Present(s.tls, MakeServerIdentity(other, "IP:127.0.0.1"));
    } else {
        Present(s.tls, MakeServerIdentity(written, presented == Presented::OtherName ? "DNS:other.invalid"
                                                                                     : "IP:127.0.0.1"));
    }
}

ReceivedRequest Describe(const http::request<http::string_body>& req) {
    ReceivedRequest r;
    r.method = std::string(req.method_string());
    std::string target(req.target());
    size_t query = target.find('?');
    // With no '?', find gives npos, substr takes the whole target and query is left unset.
    r.path = target.substr(0, query);
    if (query != std::string::npos)
        r.query = target.substr(query + 1);
    for (const auto& field : req) {
        std::string name(field.name_string());
        // Header names are lowercased, and a repeated header keeps only its last value.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        r.headers[name] = std::string(field.value());
    }
    r.body = req.body();
    return r;
}

ScriptedAnswer Record(State& s, ReceivedRequest request) {
    std::lock_guard guard(s.mutex);
    // Unscripted paths answer 404, except /mp/collect, which answers 204 with an empty body unless
    // a script entry covers it.
    ScriptedAnswer answer{404, "", false, false};
    if (auto it = s.script.find(request.path); it != s.script.end())
        answer = it->second;
    else if (request.path == "/mp/collect")
        answer = ScriptedAnswer{204, "", false, false};
    s.requests.push_back(std::move(request));
    ++s.received;
    // Dropping the oldest first keeps the newest recordLimit requests; the default of SIZE_MAX
    // never trims.
    while (s.requests.size() > s.recordLimit)
        s.requests.pop_front();
    s.changed.notify_all();
    return answer;
}

void CountFailedHandshake(State& s) {
    std::lock_guard guard(s.mutex);
    ++s.failedHandshakes;
    s.changed.notify_all();
}

asio::awaitable<void> Hold(State& s) {
    if (s.released)
        co_return;
    // A timer set to the largest time point never fires on its own; only a cancel in
    // ReleaseOnServingThread or stopping the context ends the wait, and its error is swallowed.
    auto timer = std::make_shared<asio::steady_timer>(s.ioc, asio::steady_timer::time_point::max());
    s.held.push_back(timer);
    beast::error_code ec;
    co_await timer->async_wait(asio::redirect_error(kAwait, ec));
}

asio::awaitable<void> Serve(State& s, tcp::socket socket) {
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), s.tls);
    beast::error_code ec;
    co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(kAwait, ec));
    if (ec) {
        CountFailedHandshake(s);
        co_return;
    }
    beast::flat_buffer buffer;
    // first is true only for the first read on a connection, so a later read error, such as a
    // client closing a kept-alive connection, is not counted.
    for (bool first = true;; first = false) {
        http::request<http::string_body> req;
        co_await http::async_read(stream, buffer, req, asio::redirect_error(kAwait, ec));
        // A client that checks the certificate's name does so after the handshake proper,
        // then hangs up before its request: that counts as a failed handshake too.
        if (ec && first)
            CountFailedHandshake(s);
        if (ec)
            break;
        ScriptedAnswer answer = Record(s, Describe(req));
        if (answer.hold)
            co_await Hold(s);
        // close ends the connection without writing any response.
        if (answer.close)
            break;
        http::response<http::string_body> res{static_cast<http::status>(answer.status), req.version()};
        res.body() = answer.body;
        // The response keeps the connection open only if the request asked for that, and the loop
        // ends after writing one that does not.
        res.keep_alive(req.keep_alive());
        res.prepare_payload();
        co_await http::async_write(stream, res, asio::redirect_error(kAwait, ec));
        if (ec || !res.keep_alive())
            break;
    }
    beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ec);
}

asio::awaitable<void> Accept(State& s) {
    for (;;) {
        beast::error_code ec;
        tcp::socket socket = co_await s.acceptor.async_accept(asio::redirect_error(kAwait, ec));
        if (ec)
            co_return;
        // Each connection runs detached, so the accept loop continues while others are served; the
        // loop ends once the acceptor reports an error, as it does after being closed.
        asio::co_spawn(s.ioc, Serve(s, std::move(socket)), asio::detached);
    }
}

void ReleaseOnServingThread(State& s) {
    s.released = true;
    for (auto& timer : s.held)
        timer->cancel();
    s.held.clear();
}

} // namespace

HttpsStandIn::HttpsStandIn(const std::filesystem::path& caFile, Presented presented)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    SetUpCertificates(s, caFile, presented);
    // Port 0 lets the system pick a free port, which Port reads back from the acceptor.
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    s.acceptor.open(endpoint.protocol());
    s.acceptor.bind(endpoint);
    s.acceptor.listen();
    asio::co_spawn(s.ioc, Accept(s), asio::detached);
    // The thread refers to the State owned by state_, which stays alive until the destructor has
    // joined the thread.
    s.thread = std::thread([&s] { s.ioc.run(); });
}

HttpsStandIn::~HttpsStandIn() {
    State& s = *state_;
    // Release and close run as posted work on the serving thread, because held and released are
    // touched only there.
    asio::post(s.ioc, [&s] {
        ReleaseOnServingThread(s);
        beast::error_code ec;
        s.acceptor.close(ec);
    });
    // Let released answers go out, then end whatever is still open.
    asio::post(s.ioc, [&s] { s.ioc.stop(); });
    s.thread.join();
}

std::string HttpsStandIn::BaseAddress() const {
    return "https://127.0.0.1:" + std::to_string(Port());
}

unsigned short HttpsStandIn::Port() const {
    return state_->acceptor.local_endpoint().port();
}

void HttpsStandIn::Script(const std::string& path, ScriptedAnswer answer) {
    std::lock_guard guard(state_->mutex);
    state_->script[path] = std::move(answer);
}

void HttpsStandIn::ReleaseHeld() {
    State& s = *state_;
    // Posted rather than run here, since the held timers belong to the serving thread.
    asio::post(s.ioc, [&s] { ReleaseOnServingThread(s); });
}

void HttpsStandIn::SetRecordLimit(size_t limit) {
    std::lock_guard guard(state_->mutex);
    state_->recordLimit = limit;
    while (state_->requests.size() > limit)
        state_->requests.pop_front();
}

bool HttpsStandIn::WaitForRequests(size_t n, std::chrono::milliseconds deadline) {
    std::unique_lock lock(state_->mutex);
    // Returns false when the deadline passes before n requests in total have been received.
    return state_->changed.wait_for(lock, deadline, [&] { return state_->received >= n; });
}

bool HttpsStandIn::WaitForFailedHandshakes(size_t n, std::chrono::milliseconds deadline) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, deadline, [&] { return state_->failedHandshakes >= n; });
}

std::vector<ReceivedRequest> HttpsStandIn::Requests() const {
    std::lock_guard guard(state_->mutex);
    return {state_->requests.begin(), state_->requests.end()};
}

size_t HttpsStandIn::FailedHandshakes() const {
    std::lock_guard guard(state_->mutex);
    return state_->failedHandshakes;
}

void BypassProxyForLoopback() {
    setenv("NO_PROXY", "127.0.0.1", 1);
    setenv("no_proxy", "127.0.0.1", 1);
}

} // namespace services
