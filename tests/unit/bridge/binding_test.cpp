// Binding the bridge library's functions into the one table of the process.
#include "hostsim/bridge.h"
#include "hostsim/sandbox.h"
#include "bridge/zorvi_plugin_api.h"
#include "win/journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

size_t SlotsFilled(const ZorviPluginApi& api) {
    size_t n = 0;
#define COUNT_SLOT(name, ret, params) n += api.name != nullptr;
    ZORVI_PLUGIN_FUNCTIONS(COUNT_SLOT)
#undef COUNT_SLOT
    return n;
}

TEST(Binding, TwoCallsGiveOneTableAndOneLoad) {
    hostsim::Sandbox sandbox;
    sandbox.InstallBridge();
    ZorviPluginApi& first = GetZorviPluginApi();
    ZorviPluginApi& second = GetZorviPluginApi();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(SlotsFilled(first), 83u);
    EXPECT_EQ(journal::Count("win", "LoadLibrary"), 1u);
    EXPECT_EQ(journal::Texts("win").front(), "LoadLibrary " + (sandbox.programDir / "ZorviPlugin.so").string());
    EXPECT_EQ(hostsim::Bridge(sandbox.programDir / "ZorviPlugin.so").LoadCount(), 1);
}

TEST(Binding, ALibraryWithSomeNamesFillsThoseSlots) {
    hostsim::Sandbox sandbox;
    sandbox.InstallBridge("PartialZorviPlugin.so");
    ZorviPluginApi& api = GetZorviPluginApi();
    EXPECT_EQ(SlotsFilled(api), 4u);
    EXPECT_NE(api.GetZorviRenderStatus, nullptr);
    EXPECT_NE(api.CreateSession, nullptr);
    EXPECT_EQ(api.ZorviInitMeshSyncClient, nullptr);
    // A missing function gives the caller's neutral answer instead of a call through null.
    EXPECT_EQ(CallZorviOr(-1, &ZorviPluginApi::ZorviInitMeshSyncClient, "127.0.0.1", 1, 2, "x"), -1);
}

TEST(Binding, AFirstCallFromAWorkerThreadFillsTheTable) {
    hostsim::Sandbox sandbox;
    sandbox.InstallBridge();
    ZorviPluginApi* fromWorker = nullptr;
    std::thread worker([&] { fromWorker = &GetZorviPluginApi(); });
    worker.join();
    EXPECT_EQ(fromWorker, &GetZorviPluginApi());
    EXPECT_EQ(SlotsFilled(*fromWorker), 83u);
    EXPECT_EQ(journal::Count("win", "LoadLibrary"), 1u);
}

TEST(Binding, NoLibraryLeavesEverySlotEmptyAndCallsAnswerNeutrally) {
    hostsim::Sandbox sandbox; // no bridge installed
    EXPECT_EQ(SlotsFilled(GetZorviPluginApi()), 0u);
    int unused = 0;
    EXPECT_EQ(CallZorviOr(0, &ZorviPluginApi::GetZorviRenderStatus, &unused), 0);
    char16_t version[33] = {};
    CallZorvi(&ZorviPluginApi::ZorviGetRenderVersion, version, 33);
    EXPECT_EQ(version[0], 0);
    // The failed load is not tried again.
    GetZorviPluginApi();
    EXPECT_EQ(journal::Count("win", "LoadLibrary"), 1u);
}

TEST(Binding, ALibraryPlantedInTheSearchPathIsNotLoaded) {
    hostsim::Sandbox sandbox; // the program folder has no bridge
    // The loading library searches its own folder for plain names, and a bridge lies
    // there: a load by plain name would find it. Only the host program's folder counts.
    ASSERT_TRUE(std::filesystem::exists(hostsim::BinDir() / "libwinsim.so"));
    ASSERT_TRUE(std::filesystem::exists(hostsim::BinDir() / "ZorviPlugin.so"));
    EXPECT_EQ(SlotsFilled(GetZorviPluginApi()), 0u);
}

} // namespace
