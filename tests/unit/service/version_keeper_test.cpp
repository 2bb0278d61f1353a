// The update request through the stand-in update service, the answer's handling and the
// download address that the shell may open.
#include "service/version_keeper.h"

#include "service_fixture.h"
#include "win/journal.h"
#include "win/shell.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>

namespace {

// Path the update request posts to, under the configured update address.
constexpr char kUpdatePath[] = "/quandel-api/upgrade/pluginUpdateAvailable";
// An answer that offers an update: integer code 0, canUpgrade true, a latest version and an https
// address.
constexpr char kOffer[] =
    R"({"code":0,"data":{"canUpgrade":true,"latestVersion":"1.3.0.0001","address":"https://dl.example.test/zorvic.exe"}})";

// Counts calls of the client id reader, checked by the request test.
std::atomic<int> gClientIdReads{0};

std::string MadeUpClientId() {
    ++gClientIdReads;
    return "0123456789abcdef0123456789abcdef";
}

class UpdateRequest : public ServiceTest {
protected:
    // Starts the stand-in with its answer to the update path and points the settings at it.
    void StartUpdateService(services::ScriptedAnswer answer,
                            services::Presented presented = services::Presented::Trusted) {
        StartService(presented);
        service->Script(kUpdatePath, std::move(answer));
        nlohmann::json settings = GoodSettings();
        // Replaces the update section with the running service's base address, while the
        // measurement section stays as GoodSettings wrote it.
        settings["update"] = {{"address", service->BaseAddress()}};
        WriteSettings(settings);
        // Installs the reader that counts its calls and returns a fixed id.
        SetUpdateClientIdReader(MadeUpClientId);
    }

    // Sends the request of this process and waits for its end.
    void Ask(VersionKeeper& keeper) {
        // The call only starts the request and answers false, as no answer has arrived.
        // AwaitUpdateRequest then waits for the request to end so the record is filled.
        EXPECT_FALSE(keeper.ckeckUpdateByPost()) << "nobody waits for the answer";
        AwaitUpdateRequest();
    }
};

// Expected outcome per scripted answer: status code, update flag, latest version and download
// address.
struct ResponseCase {
    const char* name;
    services::ScriptedAnswer answer;
    int status;
    bool update;
    const char* latest;
    const char* address;
    friend void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }
};

class UpdateResponse : public UpdateRequest, public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(UpdateResponse, FillsTheRecordAsTheServiceDecides) {
    StartUpdateService(GetParam().answer);
    VersionKeeper keeper;
    Ask(keeper);
    EXPECT_EQ(keeper.getStatusCode(), GetParam().status);
    EXPECT_EQ(keeper.isUpdateAvailable(), GetParam().update);
    EXPECT_EQ(keeper.getLatestVersion(), GetParam().latest);
    EXPECT_EQ(keeper.getDownloadAddress(), GetParam().address);
    // The current version does not come from the answer: every case expects the same one.
    EXPECT_EQ(keeper.getCurrentVersion(), "1.2.0.0002");
    EXPECT_EQ(service->Requests().size(), 1u);
}

services::ScriptedAnswer Answer(int status, std::string body) {
    return {status, std::move(body), false, false};
}

// A non-zero or text code, a missing address, a non-200 status or broken JSON each leave no
// update. NoAddress still keeps the latest version, ServerError keeps status 500 and InvalidJson
// keeps 200. A held answer yields no HTTP status, so 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateResponse,
    ::testing::Values(
        ResponseCase{"Offer", Answer(200, kOffer), 200, true, "1.3.0.0001",
                     "https://dl.example.test/zorvic.exe"},
        ResponseCase{"UpToDate", Answer(200, R"({"code":0,"data":{"canUpgrade":false}})"), 200, false, "",
                     ""},
        ResponseCase{
            "CodeOne",
            Answer(200,
                   R"({"code":1,"data":{"canUpgrade":true,"latestVersion":"9","address":"https://x.test"}})"),
            200, false, "", ""},
        ResponseCase{
            "CodeAsText",
            Answer(
                200,
                R"({"code":"0","data":{"canUpgrade":true,"latestVersion":"9","address":"https://x.test"}})"),
            200, false, "", ""},
        ResponseCase{"NoAddress",
                     Answer(200, R"({"code":0,"data":{"canUpgrade":true,"latestVersion":"1.3.0.0001"}})"),
                     200, false, "1.3.0.0001", ""},
        ResponseCase{"ServerError", Answer(500, kOffer), 500, false, "", ""},
        ResponseCase{"InvalidJson", Answer(200, "{\"code\":0,"), 200, false, "", ""},
        ResponseCase{"NoAnswerInTime", services::ScriptedAnswer{200, kOffer, true, false}, 0, false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRequest, SendsItsBodyOnceAndAsksTheBridgeOnEveryCall) {
    StartUpdateService(Answer(200, kOffer));
    VersionKeeper first;
    Ask(first);
    auto requests = service->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, kUpdatePath);
    EXPECT_EQ(requests[0].headers["content-type"], "application/json");
    // The body carries the id from the reader, plugin type "11" and the current version.
    EXPECT_EQ(requests[0].body,
              R"({"cid":"0123456789abcdef0123456789abcdef","pluginType":"11","version":"1.2.0.0002"})");

    VersionKeeper second;
    // A second record does not send again. The request goes out once per process and this record
    // was never filled, so false and status 0.
    EXPECT_FALSE(second.ckeckUpdateByPost());
    // The first record now holds the offer, so its call answers true.
    EXPECT_TRUE(first.ckeckUpdateByPost()) << "the flag of the record the answer filled";
    // Three reads, one for each of the three ckeckUpdateByPost calls, though only the first sent a
    // request.
    EXPECT_EQ(gClientIdReads, 3);
    EXPECT_EQ(service->Requests().size(), 1u);
    EXPECT_EQ(second.getStatusCode(), 0);
}

TEST_F(UpdateRequest, WithoutAClientIdTheRequestStillGoesOut) {
    StartUpdateService(Answer(200, kOffer));
    // With no reader, cid is sent as an empty string.
    SetUpdateClientIdReader(nullptr);
    VersionKeeper keeper;
    Ask(keeper);
    ASSERT_EQ(service->Requests().size(), 1u);
    EXPECT_EQ(service->Requests()[0].body, R"({"cid":"","pluginType":"11","version":"1.2.0.0002"})");
}

TEST_F(UpdateRequest, AnUntrustedCertificateGivesStatusZeroAndNoRequest) {
    // OtherCa presents a certificate the configured authority does not verify, so the handshake
    // fails before any request and the status stays 0.
    StartUpdateService(Answer(200, kOffer), services::Presented::OtherCa);
    VersionKeeper keeper;
    Ask(keeper);
    EXPECT_EQ(keeper.getStatusCode(), 0);
    EXPECT_FALSE(keeper.isUpdateAvailable());
    EXPECT_TRUE(service->WaitForFailedHandshakes(1));
    EXPECT_TRUE(service->Requests().empty());
}

TEST_F(UpdateRequest, WithoutAnUpdateAddressNothingIsSent) {
    // These settings have no update section, so there is no update address and the request is
    // never sent.
    StartConfigured(); // the measurement service only
    SetUpdateClientIdReader(MadeUpClientId);
    VersionKeeper keeper;
    Ask(keeper);
    EXPECT_FALSE(keeper.ckeckUpdateByPost());
    EXPECT_EQ(keeper.getStatusCode(), 0);
    EXPECT_TRUE(service->Requests().empty());
}

// Only an integer number equal to 0 offers an update: no conversion may turn a fraction, a
// boolean or a number out of int's range (4294967296 would wrap) into 0.
TEST(UpdateAnswer, OnlyAnIntegerZeroCodeOffersTheUpdate) {
    // Doubled braces are literal braces in fmt, and the single {} takes the code text.
    // fmt::runtime is needed because this format string is not a compile-time constant.
    const char* offerWithCode =
        R"({{"code":{},"data":{{"canUpgrade":true,"latestVersion":"2","address":"https://x.test"}}}})";
    // Only "0" and "-0" count as integer zero. 4294967296 is 2^32, which would wrap to 0 in 32
    // bits, and 18446744073709551616 and the last value exceed the 64-bit range. Fractions,
    // booleans, null, text and arrays are refused even where a conversion would give 0.
    for (auto [code, offered] : {std::pair{"0", true},
                                 {"-0", true},
                                 {"0.0", false},
                                 {"0.9", false},
                                 {"false", false},
                                 {"true", false},
                                 {"null", false},
                                 {"\"0\"", false},
                                 {"[0]", false},
                                 {"4294967296", false},
                                 {"-4294967296", false},
                                 {"18446744073709551616", false},
                                 {"44444444444644444444", false}}) {
        VersionKeeper keeper;
        EXPECT_NO_THROW(keeper.HandleUpdateResponse(200, fmt::format(fmt::runtime(offerWithCode), code)))
            << code;
        EXPECT_EQ(keeper.isUpdateAvailable(), offered) << code;
    }
    VersionKeeper keeper;
    // Called directly, HandleUpdateResponse lets the parse error out to the caller.
    EXPECT_ANY_THROW(keeper.HandleUpdateResponse(200, "[")) << "a parse error ends the handler";
}

struct AddressCase {
    const char* name;
    std::string address;
    bool opened;
    friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
};

class DownloadAddress : public ::testing::TestWithParam<AddressCase> {
protected:
    // Clears the journal so the comparison sees only this case's shell call.
    void SetUp() override { journal::Clear(); }
};

TEST_P(DownloadAddress, OnlyAnAbsoluteHttpsAddressReachesTheShell) {
    VersionKeeper keeper;
    nlohmann::json answer = {
        {"code", 0},
        {"data", {{"canUpgrade", true}, {"latestVersion", "2"}, {"address", GetParam().address}}}};
    // Feeds the answer straight to the handler, so no request or service is needed.
    keeper.HandleUpdateResponse(200, answer.dump());
    ASSERT_TRUE(keeper.isUpdateAvailable());
    EXPECT_EQ(keeper.openDownloadAddress(), GetParam().opened);
    std::vector<std::string> expected;
    if (GetParam().opened)
        expected.push_back("ShellExecuteW open \"" + GetParam().address + "\" 1");
    EXPECT_EQ(journal::Texts("win"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, DownloadAddress,
    ::testing::Values(AddressCase{"Https", "https://dl.example.test/zorvic/setup.exe?v=1.3", true},
                      AddressCase{"HttpsWithPort", "https://127.0.0.1:8443/setup.exe", true},
                      AddressCase{"UpperCaseScheme", "HTTPS://dl.example.test/setup.exe", true},
                      AddressCase{"MixedCaseScheme", "hTtPs://dl.example.test/setup.exe", true},
                      AddressCase{"UpperCaseNoHost", "HTTPS:///setup.exe", false},
                      AddressCase{"Longest", "https://x.test/" + std::string(259 - 15, 'a'), true},
                      AddressCase{"TooLong", "https://x.test/" + std::string(300, 'a'), false},
                      AddressCase{"JustOverTheBuffer", "https://x.test/" + std::string(260 - 15, 'a'), false},
                      AddressCase{"Http", "http://dl.example.test/setup.exe", false},
                      AddressCase{"File", "file:///C:/Windows/System32/calc.exe", false},
                      AddressCase{"Unc", "\\\\server\\share\\setup.exe", false},
                      AddressCase{"LocalPath", "C:\\Temp\\setup.exe", false}, AddressCase{"Empty", "", false},
                      AddressCase{"NoHost", "https:///setup.exe", false},
                      AddressCase{"Blank", "https://dl.example.test/set up.exe", false},
                      AddressCase{"LineBreak", "https://dl.example.test/\nsetup.exe", false},
                      AddressCase{"Backslash", "https://dl.example.test\\..\\setup.exe", false},
                      AddressCase{"NonAscii", "https://dl.example.test/\xC3\xA9.exe", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DownloadAddressShell, AShellFailureAnswersFalse) {
    VersionKeeper keeper;
    // kOffer's address passes every check, so only the shell's answer decides.
    keeper.HandleUpdateResponse(200, kOffer);
    // With the shell set to report file not found, openDownloadAddress answers false. After the
    // reset it opens again and answers true.
    win::SetShellExecuteAnswer(win::SE_ERR_FILE_NOT_FOUND);
    EXPECT_FALSE(keeper.openDownloadAddress());
    win::ResetShellExecuteAnswer();
    EXPECT_TRUE(keeper.openDownloadAddress());
}

} // namespace
