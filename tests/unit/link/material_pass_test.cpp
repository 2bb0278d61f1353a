// The material pass: fingerprints, the prescribed wait, changed materials only, the
// user's cancel and the texture folder.
#include "unit/link/live_link_fixture.h"
#include "util/localized_text.h"

#include "link/kvn_cancel.h"
#include "util/setting_mgr.h"
#include "util/string_conv.h"
#include "win/faults.h"

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>

namespace {

// `stored` is the low 32 bits read as signed and widened, as the test computes it:
// 0x68174BC2FFC84175 keeps 0xFFC84175, which is -3653259.
struct FingerprintCase {
    const char* name;
    MD::Material material;
    uint64_t fingerprint;
    int64_t stored;
    friend void PrintTo(const FingerprintCase& c, std::ostream* os) { *os << c.name; }
};

// Only transparency, red and specular reflection vary; an optional texture is 1 by 1.
MD::Material Material(double transparency, double red, double specular, const char* texture = nullptr) {
    MD::Material m;
    m.transparency = transparency;
    m.surfaceColor = {red, 0.0, 0.0};
    m.emissionColor = {0.0, 0.0, 0.0};
    m.specularReflection = specular;
    if (texture)
        m.texture = hostsim::MakeTexture(texture, 1, 1);
    return m;
}

class Fingerprints : public ::testing::TestWithParam<FingerprintCase> {};

TEST_P(Fingerprints, FoldTheMaterialsValues) {
    ModelerAPI::Material material(std::make_shared<const MD::Material>(GetParam().material));
    const uint64_t fingerprint = ComputeMaterialFingerprint(material);
    EXPECT_EQ(fingerprint, GetParam().fingerprint);
    EXPECT_EQ(static_cast<int64_t>(static_cast<int32_t>(fingerprint)), GetParam().stored);
}

// negative_zero expects the same fingerprint as all_zero, so -0.0 and 0.0 must fold alike.
INSTANTIATE_TEST_SUITE_P(
    Worked, Fingerprints,
    ::testing::Values(
        FingerprintCase{"all_zero", Material(0, 0, 0), 0x68174BC2FFC84175ULL, -3653259},
        FingerprintCase{"negative_zero", Material(-0.0, -0.0, -0.0), 0x68174BC2FFC84175ULL, -3653259},
        FingerprintCase{"some_values", Material(0.5, 1.0, 0.25), 0x6DE431FB5DA6FD38ULL, 1571224888},
        FingerprintCase{"texture_abc", Material(0, 0, 0, "abc"), 0x69987AB24A510F88ULL, 1246826376}),
    [](const auto& info) { return std::string(info.param.name); });

const std::vector<MD::Material> kThreeMaterials = {
    ColouredMaterial("Brick", 1.0), ColouredMaterial("Glass", 0.2), ColouredMaterial("Wood", 0.6)};

class MaterialPass : public LiveLinkFixture {};

// Three passes record two waits of 1030 ms through the fixture's sleeper instead of sleeping; the
// -2 pass, which the next test treats as live, adds none.
TEST_F(MaterialPass, FirstAndOncePassesWaitLivePassesDoNot) {
    ModelerAPI::Model model = BuildModel({}, kThreeMaterials);
    ASSERT_TRUE(Pass(3, model));
    ASSERT_TRUE(Pass(-2, model));
    ASSERT_TRUE(Pass(-1, model));
    EXPECT_EQ(waits, (std::vector<int64_t>{1030, 1030}));
    EXPECT_EQ(host.progress.phases[0].text, GetLocalizedText("kCreatematerials", "Creatematerials"));
}

TEST_F(MaterialPass, ALivePassAfterAColourChangeSendsThatMaterialOnly) {
    ModelerAPI::Model model = BuildModel({}, kThreeMaterials);
    ASSERT_TRUE(Pass(3, model));
    EXPECT_EQ(journal::Count("bridge", "AddMaterial"), 3u);
    auto edited = kThreeMaterials;
    edited[1].surfaceColor.green = 0.9;
    ModelerAPI::Model editedModel = BuildModel({}, edited);
    // Moves the mark past the first pass's calls, so the later TakeBridgeCalls returns only what
    // the live pass sent.
    TakeBridgeCalls();

    ASSERT_TRUE(Pass(-2, editedModel));

    EXPECT_EQ(journal::Count("bridge", "AddMaterial"), 4u);
    EXPECT_TRUE(journal::Texts("bridge").back() != "AddMaterial 1 \"Brick\"");
    auto calls = TakeBridgeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AddMaterial 1 \"Glass\""), 1);
    // After a live pass the linker holds only what that pass converted: Glass at index 2, not
    // Brick at index 1.
    EXPECT_EQ(linker.GetMaterials().size(), 1u);
    EXPECT_NE(linker.FindMaterial(2), nullptr);
    EXPECT_EQ(linker.FindMaterial(1), nullptr) << "unchanged materials are not converted again";
    EXPECT_EQ(host.progress.phases[0].values, std::vector<int32_t>{2});
}

// Untextured materials may be converted ahead of their turn; they still reach the renderer in
// index order among the textured ones, and a name sent earlier in the pass is not sent again.
TEST_F(MaterialPass, MaterialsGoInIndexOrderAndANameIsSentOncePerPass) {
    auto stone = ColouredMaterial("Stone", 0.4);
    stone.texture = hostsim::MakeTexture("stones", 2, 2);
    // Brick appears at indices 1 and 4 with the same values.
    ModelerAPI::Model model = BuildModel({}, {ColouredMaterial("Brick", 1.0), stone, ColouredMaterial("Glass", 0.2),
                                              ColouredMaterial("Brick", 1.0), ColouredMaterial("Wood", 0.6)});
    TakeBridgeCalls();

    ASSERT_TRUE(Pass(3, model));

    std::vector<std::string> added;
    for (const std::string& call : TakeBridgeCalls())
        if (call.starts_with("AddMaterial"))
            added.push_back(call);
    EXPECT_EQ(added, (std::vector<std::string>{"AddMaterial 1 \"Brick\"", "AddMaterial 1 \"Stone\"",
                                               "AddMaterial 1 \"Glass\"", "AddMaterial 1 \"Wood\""}));
    // Progress skips index 4, the repeated Brick name, and FindMaterial(4) is expected to be null.
    EXPECT_EQ(host.progress.phases[0].values, (std::vector<int32_t>{1, 2, 3, 5}));
    EXPECT_NE(linker.FindMaterial(5), nullptr);
    EXPECT_EQ(linker.FindMaterial(4), nullptr);
}

TEST_F(MaterialPass, ACancelOnTheThirdMaterialKeepsTheEarlierMap) {
    ModelerAPI::Model model = BuildModel({{1}}, kThreeMaterials);
    ASSERT_TRUE(Pass(3, model));
    const MaterialEntryMap before = linker.GetMaterials();
    auto edited = kThreeMaterials;
    for (auto& material : edited)
        material.transparency = 0.5;
    ModelerAPI::Model editedModel = BuildModel({{1}}, edited);
    // The count runs across passes, so the sixth test, the third of this pass, cancels.
    host.progress.cancelOnTest = 3 + 3; // the first pass made three cancel tests
    TakeBridgeCalls();

    EXPECT_THROW(Pass(-1, editedModel), KVN::Cancel);

    // Three AddMaterial calls are still expected, but no node begins, and the material map stays
    // as the first pass left it, while Wood's stored fingerprint already follows the edited
    // material.
    auto calls = TakeBridgeCalls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.starts_with("AddMaterial"); }),
              3);
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.starts_with("ZorviBeginNode"); }),
        0);
    EXPECT_EQ(linker.GetMaterials(), before);
    ModelerAPI::Material third(std::make_shared<const MD::Material>(edited[2]));
    EXPECT_EQ(linker.GetMaterialFingerprints().at("Wood"),
              static_cast<int32_t>(ComputeMaterialFingerprint(third)));
}

TEST_F(MaterialPass, ATextureFolderThatCannotBeMadeGivesWayToTheDefaultForTheWholePass) {
    // The default logger is swapped for a ring buffer so the pass's warning can be read back, and
    // restored after the pass.
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32);
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));
    const std::string refused = (sandbox.root / "refused" / "pics").string();
    ASSERT_TRUE(SettingMgr::setTextureFolder(refused));
    // Creating the `refused` parent fails; the setting was accepted before the fault was injected.
    win::InjectFault(win::Fault::CreateFolder, (sandbox.root / "refused").string());
    auto textured = ColouredMaterial("Brick", 1.0);
    textured.texture = hostsim::MakeTexture("bricks", 2, 2);
    ModelerAPI::Model model = BuildModel({{1}}, {textured});

    ASSERT_TRUE(Pass(3, model));

    win::ClearFaults();
    spdlog::set_default_logger(previous);
    const std::filesystem::path fallback = SettingMgr::getDefaultTextureFolder();
    // The texture goes to the default folder as texture1.png and the refused folder is never made;
    // the material is sent as its name joined with the texture's, "Brick - bricks".
    EXPECT_TRUE(std::filesystem::exists(fallback / "texture1.png"));
    EXPECT_FALSE(std::filesystem::exists(refused));
    EXPECT_EQ(Received()["nodes"][0]["triangles"][0]["material"], "Brick - bricks");
    EXPECT_EQ(journal::Count("bridge", "AddMaterial 1 \"Brick - bricks\""), 1u);
    // The default folder serves only for that pass; afterwards the linker's folder matches the
    // setting again.
    EXPECT_EQ(linker.GetTextureFolder(), Utf8ToWString(SettingMgr::getTextureFolder()))
        << "after the pass the setting is read again";
    const auto lines = sink->last_formatted();
    ASSERT_FALSE(lines.empty());
    // The first logged line must name the refused path along with the permission-denied message.
    EXPECT_NE(
        lines.front().find(fmt::format("Texture folder \"{}\" not existed and failed to create. {}", refused,
                                       std::make_error_code(std::errc::permission_denied).message())),
        std::string::npos)
        << lines.front();
}

} // namespace
