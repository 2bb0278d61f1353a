// The HTTPS POST component: verified peers only, status 0 without an HTTP answer.
#include "service/https_post.h"

#include "service_fixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <utility>
#include <vector>

namespace {

class HttpsPostTest : public ServiceTest {
protected:
    HttpsRequest To(const std::string& path, bool trustTheStandIn = true) {
        return HttpsRequest{service->BaseAddress() + path,
                            {{"X-Test", "1"}},
                            "body",
                            std::chrono::milliseconds(1000),
                            trustTheStandIn ? caFile.string() : std::string()};
    }
};

TEST_F(HttpsPostTest, PostsTheBodyAndHeadersAndReadsTheAnswer) {
    StartService();
    service->Script("/answer", services::ScriptedAnswer{201, "created", false, false});
    HttpResponse response = HttpsPost(To("/answer?x=1"));
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.text, "created");
    auto requests = service->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "x=1");
    EXPECT_EQ(requests[0].body, "body");
    EXPECT_EQ(requests[0].headers["x-test"], "1");
}

// Every request used to start a thread of its own, and each new thread could take a memory
// arena of its own that stayed after it: resident memory grew by half over a long live
// session of one usage post per pass. The requests now share a few reused workers.
TEST(RequestWorkerThreads, ALongRunOfRequestsSharesAFewThreads) {
    constexpr int kRequests = 40;
    std::atomic<int> threadsStarted{0};
    std::vector<std::future<void>> done;
    for (int i = 0; i < kRequests; ++i) {
        auto task = std::make_shared<std::packaged_task<void()>>([&] {
            thread_local bool counted = false;
            if (!std::exchange(counted, true))
                ++threadsStarted;
        });
        done.push_back(task->get_future());
        RunOnRequestWorker([task] { (*task)(); });
    }
    for (auto& request : done)
        request.wait();
    EXPECT_GE(threadsStarted.load(), 1);
    EXPECT_LE(threadsStarted.load(), 4);
}

// A long run keeps only the newest requests, while the wait still counts every one.
TEST_F(HttpsPostTest, TheStandInKeepsOnlyTheNewestRequestsWhenLimited) {
    StartService();
    service->SetRecordLimit(2);
    for (const char* path : {"/1", "/2", "/3"})
        HttpsPost(To(path));
    EXPECT_TRUE(service->WaitForRequests(3, std::chrono::milliseconds(0)));
    auto requests = service->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/2");
    EXPECT_EQ(requests[1].path, "/3");
}

// The extra authority only adds trust: without it the stand-in's certificate is refused.
struct PeerCase {
    const char* name;
    services::Presented presented;
    bool trust;
    friend void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }
};

class UnverifiedPeer : public HttpsPostTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(UnverifiedPeer, FailsTheHandshakeWithoutARequest) {
    StartService(GetParam().presented);
    HttpResponse response = HttpsPost(To("/mp/collect", GetParam().trust));
    EXPECT_EQ(response.status, 0);
    EXPECT_FALSE(response.error.empty());
    EXPECT_TRUE(service->WaitForFailedHandshakes(1));
    EXPECT_TRUE(service->Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Peers, UnverifiedPeer,
                         ::testing::Values(PeerCase{"OtherAuthority", services::Presented::OtherCa, true},
                                           PeerCase{"OtherName", services::Presented::OtherName, true},
                                           PeerCase{"AuthorityNotGiven", services::Presented::Trusted,
                                                    false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The system's own trust, wherever the TLS library finds it: a bundle file, or a folder of
// certificates named by their subject's hash. The locations are moved by the library's own
// environment variables, here to folders that hold the stand-in's authority. The trust is read
// once per process, so each case runs in a fresh start of this program: in one process a case
// would find the trust an earlier case left.
enum class SystemTrust { Bundle, HashedFolder };

class SystemTrustTest : public HttpsPostTest, public ::testing::WithParamInterface<SystemTrust> {
protected:
    // A folder holding the authority under "<subject hash>.0", as the system keeps them.
    hostsim::fs::path HashedFolder() {
        hostsim::fs::path folder = sandbox.root / "hashed";
        hostsim::fs::create_directory(folder);
        FILE* file = std::fopen(caFile.c_str(), "r");
        X509* authority = file ? PEM_read_X509(file, nullptr, nullptr, nullptr) : nullptr;
        if (file)
            std::fclose(file);
        if (authority) {
            hostsim::fs::copy_file(caFile,
                                   folder / fmt::format("{:08x}.0", X509_subject_name_hash(authority)));
            X509_free(authority);
        }
        return folder;
    }

    // Two posts without an extra authority, the second after the locations moved away; the
    // failures on the standard error stream.
    bool VerifiedThroughSystemTrust(bool bundle) {
        StartService();
        hostsim::fs::path empty = sandbox.root / "empty";
        hostsim::fs::create_directory(empty);
        setenv("SSL_CERT_FILE", bundle ? caFile.c_str() : (empty / "none.pem").c_str(), 1);
        setenv("SSL_CERT_DIR", bundle ? empty.c_str() : HashedFolder().c_str(), 1);
        HttpResponse first = HttpsPost(To("/mp/collect", false));
        // Read once per process: a later request does not look again.
        setenv("SSL_CERT_FILE", (empty / "none.pem").c_str(), 1);
        setenv("SSL_CERT_DIR", empty.c_str(), 1);
        HttpResponse second = HttpsPost(To("/mp/collect", false));
        const size_t received = service->Requests().size();
        std::fprintf(stderr, "statuses %d %d (%s), %zu requests\n", first.status, second.status,
                     first.error.c_str(), received);
        return first.status == 204 && second.status == 204 && received == 2;
    }
};

TEST_P(SystemTrustTest, VerifiesThePeerWithoutAnExtraAuthority) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool verified = VerifiedThroughSystemTrust(GetParam() == SystemTrust::Bundle);
            AwaitPendingPosts();
            service.reset();
            std::fflush(stderr);
            std::_Exit(verified ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Locations, SystemTrustTest,
                         ::testing::Values(SystemTrust::Bundle, SystemTrust::HashedFolder),
                         [](const auto& info) {
                             return info.param == SystemTrust::Bundle ? "Bundle" : "HashedFolder";
                         });

TEST_F(HttpsPostTest, OnlyHttpsAddressesAreAsked) {
    StartService();
    HttpsRequest request = To("/mp/collect");
    request.url.replace(0, 5, "http");
    EXPECT_EQ(HttpsPost(request).status, 0);
    EXPECT_EQ(service->FailedHandshakes() + service->Requests().size(), 0u);
}

TEST_F(HttpsPostTest, AClosedConnectionAnswersStatusZero) {
    StartService();
    service->Script("/closed", services::ScriptedAnswer{200, "", false, true});
    EXPECT_EQ(HttpsPost(To("/closed")).status, 0);
}

TEST_F(HttpsPostTest, AThrowingCallbackEndsOnlyItsOwnRequest) {
    StartService();
    auto failing =
        HttpsPostAsync<int>(To("/a"), [](HttpResponse) -> int { throw std::runtime_error("callback"); });
    auto working = HttpsPostAsync<int>(To("/b"), [](HttpResponse r) { return static_cast<int>(r.status); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_EQ(working.get(), 404);
}

} // namespace
