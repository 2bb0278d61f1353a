// The host's contract with an add-on's threads, as the simulated host enforces it: a model
// ends with its pass, and the host's own calls run on its UI thread while no other thread
// reads the model.
#include "HostContract.hpp"
#include "ModelerAPIData.hpp"
#include "hostsim/host.h"
#include "hostsim/model_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

ModelerAPI::Model SmallModel() {
    return hostsim::GenerateModel({.elements = 2, .polygonsPerElement = 3});
}

// What an add-on might keep from one pass and read in the next.
struct KeptRead {
    const char* what;
    std::function<void(const ModelerAPI::Element&, const ModelerAPI::MeshBody&, const ModelerAPI::Polygon&)> read;
};

class ReadAfterPass : public ::testing::TestWithParam<KeptRead> {};

TEST_P(ReadAfterPass, AbortsWithAClearMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ModelerAPI::Element element;
    ModelerAPI::MeshBody body;
    ModelerAPI::Polygon polygon;
    {
        ModelerAPI::Model model = SmallModel();
        model.GetElement(2, &element);
        element.GetMeshBody(1, &body);
        body.GetPolygon(1, &polygon);
        GetParam().read(element, body, polygon); // readable while its pass lives
    }
    EXPECT_DEATH(GetParam().read(element, body, polygon), "was read after the pass of its model ended");
}

INSTANTIATE_TEST_SUITE_P(
    Kept, ReadAfterPass,
    ::testing::Values(KeptRead{"element", [](auto& e, auto&, auto&) { e.GetElemGuid(); }},
                      KeptRead{"element_body", [](auto& e, auto&, auto&) {
                                   ModelerAPI::MeshBody again;
                                   e.GetMeshBody(1, &again);
                               }},
                      KeptRead{"body", [](auto&, auto& b, auto&) { b.GetVertex(1, ModelerAPI::CoordinateSystem::World); }},
                      KeptRead{"polygon", [](auto&, auto&, auto& p) { p.GetConvexPolygonCount(); }}),
    [](const auto& info) { return std::string(info.param.what); });

// Copies of a model object share its pass: the pass ends only with the last of them.
TEST(PassLife, EndsWithTheLastCopyOfTheModelObject) {
    ModelerAPI::Element element;
    auto copy = std::make_unique<ModelerAPI::Model>(SmallModel());
    {
        ModelerAPI::Model model = *copy;
        model.GetElement(1, &element);
    }
    EXPECT_EQ(element.GetMeshBodyCount(), 1);
    copy.reset();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(element.GetMeshBodyCount(), "an element was read after the pass of its model ended");
}

// A thread that is inside a model read until told to leave it.
class Reader {
public:
    Reader() : thread_([this] {
        ModelerAPI::Data::ReadScope read(nullptr, "model");
        inside_ = true;
        while (!leave_)
            std::this_thread::yield();
    }) {
        while (!inside_)
            std::this_thread::yield();
    }
    ~Reader() {
        leave_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> inside_{false}, leave_{false};
    std::thread thread_;
};

class HostCalls : public ::testing::Test {
protected:
    template <class Fn, class... A> auto Call(int slot, A... args) {
        return reinterpret_cast<Fn>(host.Table().slots[slot])(nullptr, args...);
    }
    GSErrCode OpenWindow() {
        const GS::UniString title("Sending");
        return Call<HostApiFn::InitProcessWindow>(HostApiSlot::InitProcessWindow, &title, 3, 0);
    }

    hostsim::Host host;
};

TEST_F(HostCalls, ACallWhileAnotherThreadReadsTheModelIsABreach) {
    host_contract::BreachRecorder recorder;
    ASSERT_EQ(OpenWindow(), NoError);
    EXPECT_TRUE(recorder.Breaches().empty()) << "no other thread reads yet";
    {
        Reader reader;
        Call<HostApiFn::IsProcessCanceled>(HostApiSlot::IsProcessCanceled);
    }
    Call<HostApiFn::CloseProcessWindow>(HostApiSlot::CloseProcessWindow);
    EXPECT_EQ(recorder.Breaches(),
              std::vector<std::string>{"IsProcessCanceled was called while another thread reads the model"});
}

TEST_F(HostCalls, ACallOffTheUiThreadIsABreach) {
    host_contract::BreachRecorder recorder;
    std::thread([&] { OpenWindow(); }).join();
    Call<HostApiFn::CloseProcessWindow>(HostApiSlot::CloseProcessWindow);
    EXPECT_EQ(recorder.Breaches(),
              std::vector<std::string>{"InitProcessWindow was called off the host's UI thread"});
}

TEST_F(HostCalls, ABreachAbortsNamingTheCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Reader reader;
            OpenWindow();
        },
        "InitProcessWindow was called while another thread reads the model");
}

} // namespace
