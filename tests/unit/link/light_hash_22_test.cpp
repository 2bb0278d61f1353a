// The build for host 22 hashes an element's base identity with the older host's hash.
#include "link/light_collection.h"
#include "unit/link/link_fixture.h"

#include "hostsim/model_builder.h"

namespace {

class LightHash22 : public LinkFixture {};

TEST_F(LightHash22, SharedGroupsAreNamedByTheOlderHash) {
    hostsim::ModelBuilder builder;
    for (int copy = 0; copy < 2; ++copy) {
        ModelerAPI::Data::Element& lamp = builder.AddElement({});
        lamp.baseElemId = 5;
        lamp.lights = {hostsim::MakeLight("Omni")};
    }
    ModelerAPI::Model model = builder.Build();
    ModelerAPI::Element first;
    model.GetElement(1, &first);
    // The GS::HashValue conversion of BaseElemId(5) is checked to differ from GenerateHashValue,
    // so the later expectations can tell which one LightElementHash and the sent group and parent
    // IDs use.
    UInt32 hash = static_cast<GS::HashValue>(ModelerAPI::BaseElemId(5)).value;
    ASSERT_NE(hash, ModelerAPI::BaseElemId(5).GenerateHashValue());
    EXPECT_EQ(LightElementHash(first), hash);

    SendLightsXml(u"/p/House.pln", "House", session, model);
    std::string xml = Received()["lights"][0];
    EXPECT_NE(xml.find("<GroupID>" + std::to_string(hash) + "</GroupID>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<ParentGroupId>" + std::to_string(hash) + "</ParentGroupId>"), std::string::npos);
}

} // namespace
