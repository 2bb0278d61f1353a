#pragma once
// The renderer's view follows the host's 3D camera: one process-wide observer, attached to
// the 3D window's sight, sends every camera change over the live link's bridge session.
#include "Modeler.hpp"
#include "bridge/zorvi_plugin_api.h"

class MySightObserver : public Modeler::ISightObserver {
public:
    MySightObserver() = default;
    // Never left attached to a sight that outlives it (the add-on's unload).
    ~MySightObserver() override;
    MySightObserver(const MySightObserver&) = delete;
    MySightObserver& operator=(const MySightObserver&) = delete;

    void SourceDestroyed() override;
    void CameraChanged(const Modeler::Camera& camera) override;

    // Follows the sight's camera with the session: leaves the sight it followed, attaches,
    // and sends the current camera once. Session 0 or no sight attaches nothing.
    void Follow(Modeler::Sight* sight, ZorviSession session);
    // Leaves the sight it follows, if any; keeps the session and the last camera.
    void Unfollow();
    // From now on nothing is sent until the next Follow.
    void ClearSession() { session_ = 0; }

    ZorviSession Session() const { return session_; }
    Modeler::Sight* FollowedSight() const { return sight_; }

private:
    Modeler::Camera lastCamera_;
    ZorviSession session_ = 0;
    Modeler::Sight* sight_ = nullptr;
};

// Lives only inside AttachSightObserver: its construction attaches GlobalSightObserver.
class MySight : public Modeler::ISightObserver {
public:
    MySight(Modeler::Sight* sight, ZorviSession session);
    ~MySight() override = default;

private:
    MySightObserver* observer_ = nullptr;
    Modeler::Sight* sight_ = nullptr;
};

extern MySightObserver GlobalSightObserver;

// Sends the camera: a transform and field of view for a perspective view, the entity
// properties of a parallel one. Nothing without a session.
void SendViewCamera(const Modeler::Camera& camera, ZorviSession session);

// Starts following the sight with the session and checks the palette's view-sync item
// (whatever the session).
void AttachSightObserver(Modeler::Sight* sight, ZorviSession session);
// Stops following (the observer leaves the sight it was attached to) and unchecks the
// palette's view-sync item.
void DetachSightObserver();
// The live link releases its session: no camera may reach it afterwards.
void ClearSightObserverSession();

// The palette's view-sync item, handed down by the add-on at start-up; none by default.
using ViewSyncItemMarker = void (*)(bool checked);
void SetViewSyncItemMarker(ViewSyncItemMarker marker);
