// The self-update swap at quit over the states of the two waiting files, and a swap that
// cannot complete.
#include "addon/self_update.h"
#include "file_text.h"
#include "hostsim/sandbox.h"
#include "win/faults.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

class SelfUpdate : public ::testing::Test {
protected:
    // Each test starts with the add-on file and the bridge library holding their current text and
    // no waiting or old copies.
    SelfUpdate() {
        Put(AddOn(), "addon");
        Put(Bridge(), "bridge");
    }
    // Faults are global, so they are cleared for the tests that follow.
    void TearDown() override { win::ClearFaults(); }

    fs::path AddOn() const { return sandbox.dataDir / "zorvic_29_en.apx"; }
    fs::path Bridge() const { return sandbox.programDir / "ZorviPlugin.so"; }
    // Appends the suffix to the whole file name, extension included, rather than replacing the
    // extension.
    static fs::path With(const fs::path& file, const char* suffix) { return file.string() + suffix; }
    static void Put(const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    // "<file>|<old>|<new>" with "-" for a missing file.
    static std::string State(const fs::path& file) {
        auto text = [](const fs::path& f) { return fs::exists(f) ? ReadFile(f) : std::string("-"); };
        return text(file) + "|" + text(With(file, ".old")) + "|" + text(With(file, ".new"));
    }

    hostsim::Sandbox sandbox;
};

// A waiting add-on is swapped in with the old one kept as .old; the bridge is swapped only along
// with the add-on, so a waiting bridge on its own stays as .new.
TEST_F(SelfUpdate, SwapsTheAddOnAndThenItsBridgeOnly) {
    struct Case {
        bool addOnNew, bridgeNew;
        const char* addOnAfter;
        const char* bridgeAfter;
    };
    for (const Case& c : {Case{true, true, "addon2|addon|-", "bridge2|bridge|-"},
                          Case{true, false, "addon2|addon|-", "bridge|-|-"},
                          Case{false, true, "addon|-|-", "bridge|-|bridge2"},
                          Case{false, false, "addon|-|-", "bridge|-|-"}}) {
        // Each round starts over from the same files, since the previous round's swap renamed
        // them.
        Put(AddOn(), "addon");
        Put(Bridge(), "bridge");
        for (const auto& f :
             {With(AddOn(), ".old"), With(AddOn(), ".new"), With(Bridge(), ".old"), With(Bridge(), ".new")})
            fs::remove(f);
        if (c.addOnNew)
            Put(With(AddOn(), ".new"), "addon2");
        if (c.bridgeNew)
            Put(With(Bridge(), ".new"), "bridge2");
        SwapInSelfUpdate();
        EXPECT_EQ(State(AddOn()), c.addOnAfter) << c.addOnNew << c.bridgeNew;
        EXPECT_EQ(State(Bridge()), c.bridgeAfter) << c.addOnNew << c.bridgeNew;
    }
}

// The add-on was already moved to .old when moving .new into place fails; that move is undone, so
// the add-on, its waiting copy and the untouched bridge all stay as before.
TEST_F(SelfUpdate, ASecondRenameThatFailsIsUndoneAndTheBridgeStays) {
    Put(With(AddOn(), ".new"), "addon2");
    Put(With(Bridge(), ".new"), "bridge2");
    win::InjectFault(win::Fault::Rename, With(AddOn(), ".new").string());
    SwapInSelfUpdate();
    EXPECT_EQ(State(AddOn()), "addon|-|addon2");
    EXPECT_EQ(State(Bridge()), "bridge|-|bridge2");
}

TEST_F(SelfUpdate, AFirstRenameThatFailsTriesNothingElse) {
    Put(With(AddOn(), ".new"), "addon2");
    // Moving the add-on to .old fails, so nothing is renamed and the waiting copy stays.
    win::InjectFault(win::Fault::Rename, AddOn().string());
    SwapInSelfUpdate();
    EXPECT_EQ(State(AddOn()), "addon|-|addon2");
}

TEST_F(SelfUpdate, ABridgeSwapThatFailsIsUndoneAfterTheAddOnsSwap) {
    Put(With(AddOn(), ".new"), "addon2");
    Put(With(Bridge(), ".new"), "bridge2");
    win::InjectFault(win::Fault::Rename, With(Bridge(), ".new").string());
    // The add-on's swap stands; just the bridge goes back to its old state, its new copy still
    // waiting.
    SwapInSelfUpdate();
    EXPECT_EQ(State(AddOn()), "addon2|addon|-");
    EXPECT_EQ(State(Bridge()), "bridge|-|bridge2");
}

TEST_F(SelfUpdate, LeftoversAreDeletedAtTheNextStart) {
    for (const auto& f :
         {With(AddOn(), ".old"), With(AddOn(), ".new"), With(Bridge(), ".old"), With(Bridge(), ".new")})
        Put(f, "x");
    // Both old and waiting copies are deleted, and the current files are kept.
    DeleteSelfUpdateLeftovers();
    EXPECT_EQ(State(AddOn()), "addon|-|-");
    EXPECT_EQ(State(Bridge()), "bridge|-|-");
}

} // namespace
