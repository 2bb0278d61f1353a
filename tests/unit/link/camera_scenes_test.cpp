// The project's cameras as the renderer's scenes: values, names, and what a missing or
// unreadable camera does.
#include "link/camera_scenes.h"
#include "unit/link/link_fixture.h"

#include "hostsim/view3d.h"

#include <cmath>
#include <numbers>

namespace {

namespace user = scripted_user;

// Sends the cameras set on the simulated host, for project /p/House.pln, in the fixture's session.
class CameraScenes : public LinkFixture {
protected:
    // Sends and answers the count; the scenes received are in Received()["scenes"].
    int Send() { return SendCameraScenes(u"/p/House.pln", session); }
    // This is the journal text of the bridge call that closes the batch: the session, then the
    // quoted path. It is compared in the no-camera test.
    std::string SendScenesCall() { return "SendScenes " + std::to_string(session) + " \"/p/House.pln\""; }
};

// Narrows each JSON number to float, so transforms compare in single precision as the test
// requires.
std::vector<float> Floats(const nlohmann::json& values) {
    std::vector<float> floats;
    for (double value : values)
        floats.push_back(static_cast<float>(value));
    return floats;
}

struct ValueCase {
    const char* name;
    hostsim::CameraElement camera;
    std::vector<float> transform;
    float fieldOfView;
    friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }
};

class CameraValues : public CameraScenes, public ::testing::WithParamInterface<ValueCase> {};

// Single precision throughout, bit for bit.
TEST_P(CameraValues, AreTheScenesTransformAndFieldOfView) {
    // A scene is named by its camera's place in the host's list, so the only camera is Camera 1.
    host.cameras = {GetParam().camera};
    EXPECT_EQ(Send(), 1);
    nlohmann::json scenes = Received()["scenes"];
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["guid"], GetParam().camera.guid.ToString());
    EXPECT_EQ(scenes[0]["name"], "Camera 1");
    // In Position the nine floats are position, view direction and up. (1, 2, 1.5) gives -100,
    // 200, 150, and target minus position, (3, 4, 0), gives -300, 400, 0: each is scaled by 100
    // with x negated. Up is 0, 0, 1.
    EXPECT_EQ(Floats(scenes[0]["camera"]), GetParam().transform);
    EXPECT_EQ(static_cast<float>(scenes[0]["fov"].get<double>()), GetParam().fieldOfView);
}

constexpr double kPi = std::numbers::pi;

// 90.0000076f is one float step above 90, and it is what a field of view of π/2 gives here, not a
// rounded 90. In Roll the up vector keeps only a z near zero and gets no x or y from the extra
// angle.
INSTANTIATE_TEST_SUITE_P(Cases, CameraValues,
                         ::testing::Values(ValueCase{"Position",
                                                     hostsim::CameraAt({1, 2, 1.5}, {4, 6, 1.5}, kPi / 2),
                                                     {-100, 200, 150, -300, 400, 0, 0, 0, 1},
                                                     90.0000076f},
                                           // The up vector is never turned about the view direction.
                                           ValueCase{
                                               "Roll",
                                               hostsim::CameraAt({0, 0, 0}, {0, 1, 0}, kPi / 2, kPi / 2),
                                               {-0.0f, 0, 0, 0, 100, 0, 0, 0, 6.1232343e-17f},
                                               90.0000076f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Send answers with the three cameras found, yet only two scenes go out. The unreadable second
// camera leaves a gap in the names, and both scenes go in one SendScenes call.
TEST_F(CameraScenes, AnUnreadableCameraKeepsItsNumber) {
    host.cameras = {hostsim::CameraAt({0, 0, 0}, {1, 0, 0}), hostsim::CameraAt({0, 0, 0}, {1, 0, 0}),
                    hostsim::CameraAt({0, 0, 0}, {1, 0, 0})};
    host.cameras[1].failRecordRead = true;
    EXPECT_EQ(Send(), 3);
    nlohmann::json received = Received();
    ASSERT_EQ(received["scenes"].size(), 2u);
    EXPECT_EQ(received["scenes"][0]["name"], "Camera 1");
    EXPECT_EQ(received["scenes"][1]["name"], "Camera 3");
    EXPECT_EQ(received["sendScenes"], 1);
}

// With no camera, the dialog is shown and answered by clicking item 1. The bridge's SendScenes
// call still goes out, after the dialog.
TEST_F(CameraScenes, NoCameraTellsTheUserThenClosesTheBatch) {
    user::ExpectDialog(32617, {user::Click(1)});
    EXPECT_EQ(Send(), 0);
    std::vector<std::string> order;
    for (const auto& record : journal::Records())
        if (record.source == "bridge" || record.text.starts_with("show "))
            order.push_back(record.text);
    EXPECT_EQ(order, (std::vector<std::string>{
                         "show 32617 \"No Camera\" | 1 \"OK\" | 2 \"The project has no camera to send.\"",
                         SendScenesCall()}));
}

// A failed element list differs from an empty one: there is no dialog and no bridge call at all.
TEST_F(CameraScenes, AFailedListSendsNothing) {
    host.cameras = {hostsim::CameraAt({0, 0, 0}, {1, 0, 0})};
    host.failElementList = true;
    EXPECT_EQ(Send(), 0);
    EXPECT_TRUE(journal::Texts("bridge").empty());
    EXPECT_TRUE(Shown().empty());
}

} // namespace
