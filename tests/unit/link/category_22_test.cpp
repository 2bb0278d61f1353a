// The build for host 22 has no category path: a large model goes element by element.
#include "unit/link/large_model_fixture.h"

namespace {

class CategoryPass22 : public LargeModelFixture {};

TEST_F(CategoryPass22, ALargeModelIsSentElementByElement) {
    auto data = LargeModel(6000, {{10, 1}, {20, 6, 1, true, 5}, {21, 6, 1, true, 5}, {30, 37}});
    ASSERT_TRUE(PassOver(3, data));
    EXPECT_TRUE(NodesNamed("wall").empty());
    EXPECT_EQ(Received()["nodes"].size(), 6000u);
    EXPECT_EQ(Received()["duplicates"], nlohmann::json::array());
}

} // namespace
