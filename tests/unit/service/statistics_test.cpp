// The usage statistics sent at unload.
#include "service/statistics.h"

#include "service/client_id.h"
#include "service_fixture.h"

#include <gtest/gtest.h>

namespace {

class StatisticsTest : public ServiceTest {
protected:
    // Each test gets a configured service and a measurement client with client id "CID" before
    // ReportStatistics runs.
    void SetUp() override {
        StartConfigured();
        GAManager::get_instance(kTestSecret, kTestMeasurementId, "CID");
    }
    nlohmann::json ReportedParams() {
        ReportStatistics();
        AwaitPendingPosts();
        auto bodies = Bodies();
        // Returns null unless exactly one post arrived, so the caller's comparison fails instead
        // of reading a missing body.
        if (bodies.size() != 1)
            return nullptr;
        EXPECT_EQ(bodies[0]["events"][0]["name"], "any_except_launch");
        EXPECT_EQ(bodies[0]["events"][1]["name"], "S_statistics");
        return bodies[0]["events"][1]["params"];
    }
};

TEST_F(StatisticsTest, ARunThatRecordedNothingReportsZerosAndEmptyLists) {
    // Counts are sent as decimal strings and lists as JSON array text.
    EXPECT_EQ(ReportedParams(), (nlohmann::json{{"engagement_time_msec", 1},
                                                {"mesh_number", "0"},
                                                {"map_format", "[]"},
                                                {"light_number", "0"},
                                                {"dcclight_type", "[]"}}));
}

// Later records replace earlier ones: meshes 12 then 7 report "7", and lights 5 then 2 report "2"
// with the last list in its order, duplicates kept.
TEST_F(StatisticsTest, TheLastRecordOfEachFactIsReported) {
    RecordMeshCount(12);
    RecordMeshCount(7);
    RecordMapFormats({"png"});
    RecordLightStatistics(5, {"Omni", "Spot", "Spot", "Omni", "Omni"});
    RecordLightStatistics(2, {"Spot", "Omni"});
    nlohmann::json params = ReportedParams();
    EXPECT_EQ(params["mesh_number"], "7");
    EXPECT_EQ(params["map_format"], R"(["png"])");
    EXPECT_EQ(params["light_number"], "2");
    EXPECT_EQ(params["dcclight_type"], R"(["Spot","Omni"])");
}

} // namespace
