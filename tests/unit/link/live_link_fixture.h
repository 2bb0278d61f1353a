#pragma once
// The live link against the simulated host and the stand-in bridge in strict mode: every
// interleaved node sequence or call on a session that is not open fails the test.
#include "hostsim/bridge.h"
#include "hostsim/model_builder.h"
#include "link/direct_linker.h"
#include "link/link_hooks.h"
#include "unit/addon/host_fixture.h"
#include "util/scope_exit.h"
#include "win/clock.h"

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

namespace MD = ModelerAPI::Data;

// An element of a test model: its GUID's last number, generation id and state.
struct TestElement {
    int number;
    UInt32 genId = 1;
    bool invalid = false;
    bool failMeshRead = false;
};

inline GS::Guid TestGuid(int number) {
    return GS::Guid(fmt::format("00000000-0000-0000-0000-{:012}", number));
}
inline std::string TestGuidText(int number) {
    return TestGuid(number).ToUniString().ToCStr();
}

inline MD::Material ColouredMaterial(const char* name, double red) {
    MD::Material material;
    material.name = GS::UniString(name);
    material.surfaceColor = {red, 0.5, 0.25};
    return material;
}

// Each element is one quad (two triangles) of material 1, when the model has materials.
inline ModelerAPI::Model BuildModel(const std::vector<TestElement>& elements,
                                    const std::vector<MD::Material>& materials = {}) {
    hostsim::ModelBuilder builder;
    for (const auto& material : materials)
        builder.AddMaterial(material);
    for (const auto& e : elements) {
        hostsim::BodyBuilder body;
        for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
            body.AddVertex(x, y, e.number);
        MD::Polygon& polygon = body.AddPolygon(materials.empty() ? 0 : 1, {{1, 2, 3, 4}});
        // A textured material's texture is the polygon's own too, as the host reports it.
        if (!materials.empty())
            polygon.texture = materials[0].texture;
        MD::Element& element = builder.AddElement({body.Build()});
        element.guid = TestGuid(e.number);
        element.genId = e.genId;
        element.invalid = e.invalid;
        element.failMeshRead = e.failMeshRead;
    }
    return builder.Build();
}

// What the live link changed in the controller, as the controller's hooks saw it.
inline std::vector<std::string>& HookCalls() {
    static std::vector<std::string> calls;
    return calls;
}

class LiveLinkFixture : public HostFixture {
protected:
    static constexpr const char* kProjectFile = "/projects/house.pln";

    // `library`: the bridge build installed as the bridge.
    explicit LiveLinkFixture(const std::string& library = "ZorviPlugin.so") {
        sandbox.InstallBridge(library);
        bridge = std::make_unique<hostsim::Bridge>(sandbox.programDir / "ZorviPlugin.so");
        bridge->Reset();
        bridge->SetStrict(true);
        host.project.untitled = false;
        host.project.file = u"/projects/house.pln";
        for (int16_t menu : {32509, 32505, 32515, 32507, 32510, 32514})
            host.menus.push_back({{menu, 0, 0, 0, {}}, "", "", "", HostMenuItemChecked});
        win::SetSleeper([this](std::chrono::milliseconds wait) { waits.push_back(wait.count()); });
        HookCalls().clear();
        SetLinkHooks({[](bool on) { HookCalls().push_back(fmt::format("once {}", on)); },
                      [](bool on) { HookCalls().push_back(fmt::format("live {}", on)); },
                      [](bool on) { HookCalls().push_back(fmt::format("element handlers {}", on)); },
                      [](bool on) { HookCalls().push_back(fmt::format("change hook {}", on)); },
                      [](bool on) { HookCalls().push_back(fmt::format("attribute handlers {}", on)); },
                      nullptr});
    }

    void TearDown() override {
        EXPECT_EQ(bridge->StrictViolations(), std::vector<std::string>{});
        EXPECT_EQ(host.progress.misuses, 0);
        EXPECT_FALSE(host.progress.open) << "the progress window was left open";
        win::SetSleeper({});
        SetLinkHooks({});
        HostFixture::TearDown();
    }

    // One pass over `model`, as the pass driver runs it: the fixture's share of the model goes
    // with the pass.
    bool Pass(API_ElementDBEventID event, ModelerAPI::Model& model) {
        current = model;
        linker.SetModel(&current);
        ScopeExit end([this] { current = ModelerAPI::Model(); });
        return linker.link(event, API_Guid());
    }

    // The bridge calls journaled since the last call of this.
    std::vector<std::string> TakeBridgeCalls() {
        auto texts = journal::Texts("bridge");
        std::vector<std::string> calls(texts.begin() + static_cast<long>(seen), texts.end());
        seen = texts.size();
        return calls;
    }

    nlohmann::json Received() const { return bridge->Session(linker.GetSession()); }

    std::unique_ptr<hostsim::Bridge> bridge;
    ModelerAPI::Model current;
    DirectLinker linker{&current};
    std::vector<int64_t> waits;
    size_t seen = 0;
};
