// The renderer's view following the host's 3D camera: what each camera sends, when the
// observer sends at all, and that it is attached at most once and never left attached.
#include "link/view_following.h"
#include "unit/link/link_fixture.h"

#include "hostsim/view3d.h"

namespace {

using Geometry::Vector3D;

// One entry per call of the view-sync menu marker; true means the item was checked.
std::vector<bool> viewSyncMarks;
void RecordMark(bool checked) {
    viewSyncMarks.push_back(checked);
}

// Converts a JSON array to doubles so camera values can be compared exactly.
std::vector<double> Floats(const nlohmann::json& values) {
    return values.get<std::vector<double>>();
}

class ViewFollowing : public LinkFixture {
protected:
    // Places a perspective camera before any observer exists, then clears the journal, so each
    // test sees only its own calls.
    ViewFollowing() {
        viewSyncMarks.clear();
        SetViewSyncItemMarker(&RecordMark);
        host.MoveCamera(Camera(), true);
        journal::Clear();
    }
    // Uninstalls the marker so RecordMark is not called after the fixture is gone.
    ~ViewFollowing() override { SetViewSyncItemMarker(nullptr); }

    // A perspective camera from (1 + dx, 2, 1.5) looking at (4, 6, 1.5) with a field of view of
    // 60. dx moves only the X of the position, to make small or large changes.
    static Modeler::Camera Camera(double dx = 0.0) {
        return hostsim::PerspectiveCamera({1.0 + dx, 2.0, 1.5}, {4.0, 6.0, 1.5}, 0.0, 60.0);
    }

    Modeler::Sight* Sight() { return host.sight.get(); }

    // Counts perspective camera sends since the journal was last cleared.
    size_t Sends() { return journal::Count("bridge", "SendCameraTransformFov"); }
};

TEST_F(ViewFollowing, AttachSendsThePerspectiveCameraOnce) {
    AttachSightObserver(Sight(), session);
    std::string s = std::to_string(session);
    EXPECT_EQ(journal::Texts("bridge"), (std::vector<std::string>{
                                            "ZorviSetEntityIntProperty " + s + " 0  \"projection_mode\" 0",
                                            "SendCameraTransformFov " + s + " 60",
                                        }));
    // Worked numbers: the position (1, 2, 1.5) becomes (-100, 200, 150), scaled by 100 with X
    // mirrored. The direction to the target, (3, 4, 0), becomes (-300, 400, 0), and the last three
    // values give Z as up.
    EXPECT_EQ(Floats(Received()["camera"]["camera"]),
              (std::vector<double>{-100, 200, 150, -300, 400, 0, 0, 0, 1}));
    // Attaching marks the view-sync item as checked once.
    EXPECT_EQ(viewSyncMarks, std::vector<bool>{true});
    EXPECT_EQ(Sight()->AttachedCount(), 1u);
}

TEST_F(ViewFollowing, AttachSendsEvenTheCameraLastStored) {
    AttachSightObserver(Sight(), session);
    AttachSightObserver(Sight(), session);
    // Attaching again sends even an unchanged camera.
    EXPECT_EQ(Sends(), 2u);
}

// Each step is within the tolerance of the one before, but only the stored camera counts.
TEST_F(ViewFollowing, CreepingChangesCompareWithTheStoredCamera) {
    AttachSightObserver(Sight(), session);
    std::vector<size_t> sends;
    for (double dx : {6e-6, 1.2e-5, 1.8e-5, 2.6e-5}) {
        host.MoveCamera(Camera(dx), true);
        sends.push_back(Sends());
    }
    // Before these moves, the stored camera has dx 0 and one send has been made. 6e-6 stays within
    // tolerance, so nothing is sent. 1.2e-5 is sent and stored. 1.8e-5 is only 6e-6 past it, so
    // nothing is sent. 2.6e-5 is 1.4e-5 past the stored camera and is sent.
    EXPECT_EQ(sends, (std::vector<size_t>{1, 2, 2, 3}));
}

// A parallel view: its centre and viewing direction, and the nine transform values expected for
// it.
struct ParallelCase {
    const char* name;
    Vector3D centre, direction;
    std::vector<double> transform;
    friend void PrintTo(const ParallelCase& c, std::ostream* os) { *os << c.name; }
};

class ParallelView : public ViewFollowing, public ::testing::WithParamInterface<ParallelCase> {};

// 800 pixels over 8 metres: kx 100. The position is the view's centre in the plane
// through the origin, mirrored in X.
TEST_P(ParallelView, SendsWidthTransformAndCamera) {
    // An 8-metre view 800 pixels wide and 600 high. The journal is cleared after the move, so only
    // the attach's calls are compared.
    host.MoveCamera(hostsim::ParallelCamera(GetParam().centre, GetParam().direction, 8.0, 800, 600), false);
    journal::Clear();
    AttachSightObserver(Sight(), session);
    std::string s = std::to_string(session);
    EXPECT_EQ(journal::Texts("bridge"),
              (std::vector<std::string>{
                  "ZorviSetEntityIntProperty " + s + " 0  \"projection_mode\" 8",
                  "ZorviSetEntityFloatProperty " + s + " 0  \"orthogonal_width\" 800",
                  "ZorviSetEntityFloatArrayProperty " + s + " 0  \"transform\" 9",
                  "ZorviSendCamera " + s,
                  "ZorviResetEntityProperty " + s + " 0 ",
              }));
    EXPECT_EQ(Sight()->GetCamera().kx, 100.0);
    // A parallel view goes through entity properties and ZorviSendCamera, so no perspective camera
    // record is received.
    EXPECT_TRUE(Received()["camera"].is_null());
}

TEST_P(ParallelView, TransformTurnsBackIntoTheCentre) {
    host.MoveCamera(hostsim::ParallelCamera(GetParam().centre, GetParam().direction, 8.0, 800, 600), false);
    AttachSightObserver(Sight(), session);
    nlohmann::json sent = Received()["sentCameraProperties"];
    ASSERT_EQ(sent.size(), 1u);
    // Top: the centre (3, 4, 0) becomes (-300, 400, 0), followed by the direction (0, 0, -1) and
    // (0, 1, 0) as up. North: (3, 0, 2) becomes (-300, 0, 200), followed by (0, 1, 0) and (0, 0,
    // 1).
    EXPECT_EQ(Floats(sent[0]["transform"]), GetParam().transform);
    EXPECT_EQ(sent[0]["orthogonal_width"], 800.0);
}

INSTANTIATE_TEST_SUITE_P(
    Views, ParallelView,
    ::testing::Values(ParallelCase{"Top", {3, 4, 0}, {0, 0, -1}, {-300, 400, 0, 0, 0, -1, 0, 1, 0}},
                      ParallelCase{"North", {3, 0, 2}, {0, 1, 0}, {-300, 0, 200, 0, 1, 0, 0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST_F(ViewFollowing, SessionZeroOrNoSightAttachesAndSendsNothing) {
    // Session 0 and a null sight are both refused, yet each attempt still marks the view-sync item
    // as checked.
    AttachSightObserver(Sight(), 0);
    AttachSightObserver(nullptr, session);
    host.MoveCamera(Camera(1.0), true);
    EXPECT_TRUE(journal::Texts("bridge").empty());
    EXPECT_EQ(Sight()->AttachedCount(), 0u);
    EXPECT_EQ(viewSyncMarks, (std::vector<bool>{true, true}));
}

// The window change attaches again while view sync is on.
TEST_F(ViewFollowing, AttachingAgainKeepsOneAttachment) {
    AttachSightObserver(Sight(), session);
    AttachSightObserver(Sight(), session);
    EXPECT_EQ(Sight()->AttachedCount(), 1u);
    host.MoveCamera(Camera(1.0), true);
    // Three sends: one for each attach and one for the move, with a single attachment throughout.
    EXPECT_EQ(Sends(), 3u);
}

TEST_F(ViewFollowing, AnotherSightReplacesTheFirst) {
    AttachSightObserver(Sight(), session);
    // Swaps in a new sight and keeps the old one alive in first, so its attachment count can still
    // be read.
    auto first = std::exchange(host.sight, std::make_unique<Modeler::Sight>());
    AttachSightObserver(Sight(), session);
    EXPECT_EQ(first->AttachedCount(), 0u);
    EXPECT_EQ(Sight()->AttachedCount(), 1u);
}

TEST_F(ViewFollowing, AfterDetachAMoveSendsNothing) {
    AttachSightObserver(Sight(), session);
    DetachSightObserver();
    host.MoveCamera(Camera(1.0), true);
    EXPECT_EQ(Sends(), 1u);
    EXPECT_EQ(Sight()->AttachedCount(), 0u);
    // Detaching unchecks the view-sync item after the check made by attaching.
    EXPECT_EQ(viewSyncMarks, (std::vector<bool>{true, false}));
}

// The live link released its session while view sync stayed on.
TEST_F(ViewFollowing, AfterTheSessionIsClearedAMoveSendsNothing) {
    AttachSightObserver(Sight(), session);
    // Clearing the session leaves no session to send to, so the move below sends nothing.
    ClearSightObserverSession();
    host.MoveCamera(Camera(1.0), true);
    EXPECT_EQ(Sends(), 1u);
}

TEST_F(ViewFollowing, ASightThatWentAwayIsForgotten) {
    AttachSightObserver(Sight(), session);
    // Destroys the followed sight before detaching. Detach must then forget it without calling
    // Detach on it.
    host.sight.reset();
    DetachSightObserver();
    EXPECT_EQ(GlobalSightObserver.FollowedSight(), nullptr);
    EXPECT_EQ(journal::Count("host", "Sight Detach"), 0u);
}

// The add-on is unloaded while following: the observer leaves the sight.
TEST_F(ViewFollowing, AnObserverGoingAwayLeavesItsSight) {
    {
        // An observer of its own, outside the global one, whose destruction at the end of the
        // block must leave the sight.
        MySightObserver observer;
        observer.Follow(Sight(), session);
        EXPECT_EQ(Sight()->AttachedCount(), 1u);
    }
    EXPECT_EQ(Sight()->AttachedCount(), 0u);
    host.MoveCamera(Camera(1.0), true);
    EXPECT_EQ(Sends(), 1u);
}

// A zero scale would send infinite coordinates.
TEST_F(ViewFollowing, AParallelViewWithoutScaleSendsNothing) {
    // Sets kx, then ky, to zero through a pointer to member. Each camera is attached in turn, and
    // no ZorviSetEntity property call of any kind may follow.
    for (auto scale : {&Modeler::Camera::kx, &Modeler::Camera::ky}) {
        Modeler::Camera camera = hostsim::ParallelCamera({3, 4, 0}, {0, 0, -1}, 8.0);
        camera.*scale = 0.0;
        host.MoveCamera(camera, false);
        AttachSightObserver(Sight(), session);
    }
    EXPECT_EQ(journal::Count("bridge", "ZorviSetEntity"), 0u);
}

} // namespace
