#include "link/view_following.h"

#include "link/camera_transform.h"
#include "util/host_calls.h"

#include <cmath>

MySightObserver GlobalSightObserver;

namespace {

ViewSyncItemMarker viewSyncItemMarker = nullptr;

void MarkViewSyncItem(bool checked) {
    if (viewSyncItemMarker)
        viewSyncItemMarker(checked);
}

bool IsPerspectiveView() {
    Host3DProjectionInfo info{};
    HostGet3DProjectionInfo(&info);
    return info.isPersp;
}

void SendPerspective(const Modeler::Camera& camera, ZorviSession session) {
    Geometry::Vector3D v = camera.GetViewPoint(), t = camera.GetTargetPoint();
    double px = v.x * 100, py = v.y * 100, pz = v.z * 100;
    double tx = t.x * 100, ty = t.y * 100, tz = t.z * 100;
    CameraTransform transform{static_cast<float>(-px),
                              static_cast<float>(py),
                              static_cast<float>(pz),
                              static_cast<float>(-(tx - px)),
                              static_cast<float>(ty - py),
                              static_cast<float>(tz - pz),
                              0.0f,
                              0.0f,
                              static_cast<float>(std::cos(camera.GetRollAngle()))};
    // The host's own unit: the renderer is given the value as it is.
    float fieldOfView = static_cast<float>(camera.fieldOfView);
    if (session == 0)
        return;
    CallZorvi(&ZorviPluginApi::ZorviSetEntityIntProperty, session, 0, "", u"projection_mode", 0);
    CallZorvi(&ZorviPluginApi::SendCameraTransformFov, session, transform.data(), fieldOfView);
}

void SendParallel(const Modeler::Camera& camera, ZorviSession session) {
    TRANMAT tran;
    camera.GetTransformation(&tran);
    Geometry::Matrix33 rotation;
    Geometry::Vector3D translation, r0, r1, r2;
    tran.tmx.GetMatrix33(rotation, translation);
    rotation.GetRowVectors3d(r0, r1, r2);
    // A zero scale would give infinite coordinates.
    if (session == 0 || camera.kx == 0.0 || camera.ky == 0.0)
        return;
    int16_t w = 0, h = 0;
    camera.Get3DWindowSize(w, h);
    double a = (h * 0.5 + camera.oy) / camera.ky;
    double b = (camera.ox - w * 0.5) / camera.kx;
    float values[9] = {static_cast<float>((r1.x * a + r0.x * b) * 100),
                       static_cast<float>(-(r1.y * a + r0.y * b) * 100),
                       static_cast<float>(-(r1.z * a + r0.z * b) * 100),
                       static_cast<float>(r2.x),
                       static_cast<float>(-r2.y),
                       static_cast<float>(-r2.z),
                       static_cast<float>(-r1.x),
                       static_cast<float>(r1.y),
                       static_cast<float>(r1.z)};
    float width = static_cast<float>(w / camera.kx * 100);
    CallZorvi(&ZorviPluginApi::ZorviSetEntityIntProperty, session, 0, "", u"projection_mode", 8);
    CallZorvi(&ZorviPluginApi::ZorviSetEntityFloatProperty, session, 0, "", u"orthogonal_width", width);
    CallZorvi(&ZorviPluginApi::ZorviSetEntityFloatArrayProperty, session, 0, "", u"transform",
              static_cast<const float*>(values), 9);
    CallZorvi(&ZorviPluginApi::ZorviSendCamera, session);
    CallZorvi(&ZorviPluginApi::ZorviResetEntityProperty, session, 0, "");
}

} // namespace

void SendViewCamera(const Modeler::Camera& camera, ZorviSession session) {
    if (IsPerspectiveView())
        SendPerspective(camera, session);
    else
        SendParallel(camera, session);
}

MySightObserver::~MySightObserver() {
    Unfollow();
}

void MySightObserver::SourceDestroyed() {
    sight_ = nullptr;
}

void MySightObserver::CameraChanged(const Modeler::Camera& camera) {
    if (camera.IsNear(lastCamera_, 1e-5))
        return;
    lastCamera_ = camera;
    SendViewCamera(camera, session_);
}

void MySightObserver::Follow(Modeler::Sight* sight, ZorviSession session) {
    session_ = session;
    if (session == 0 || sight == nullptr)
        return;
    lastCamera_ = sight->GetCamera();
    // One attachment at a time: a window change follows the new sight, not both.
    Unfollow();
    sight->Attach(*this);
    sight_ = sight;
    SendViewCamera(lastCamera_, session_);
}

void MySightObserver::Unfollow() {
    if (sight_)
        sight_->Detach(*this);
    sight_ = nullptr;
}

MySight::MySight(Modeler::Sight* sight, ZorviSession session) : sight_(sight) {
    if (session != 0)
        observer_ = &GlobalSightObserver;
    GlobalSightObserver.Follow(sight, session);
}

void AttachSightObserver(Modeler::Sight* sight, ZorviSession session) {
    MySight attach(sight, session);
    MarkViewSyncItem(true);
}

void DetachSightObserver() {
    GlobalSightObserver.Unfollow();
    MarkViewSyncItem(false);
}

void ClearSightObserverSession() {
    GlobalSightObserver.ClearSession();
}

void SetViewSyncItemMarker(ViewSyncItemMarker marker) {
    viewSyncItemMarker = marker;
}
