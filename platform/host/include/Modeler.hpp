#pragma once
// The host's 3D modeler: the view of the 3D window (the sight), its camera, and the
// observers the host tells about camera changes.
#include "GSRoot.hpp"
#include "Geometry.hpp"

#include <cstdint>
#include <vector>

namespace Modeler {

// The camera of a 3D view: where it stands and looks (metres, radians), how a parallel
// projection maps the view plane to window pixels, and the window's size.
class Camera {
public:
    Geometry::Vector3D GetViewPoint() const { return viewPoint; }
    Geometry::Vector3D GetTargetPoint() const { return targetPoint; }
    double GetRollAngle() const { return rollAngle; }
    void GetTransformation(TRANMAT* tran) const { *tran = transformation; }
    void Get3DWindowSize(int16_t& width, int16_t& height) const {
        width = windowWidth;
        height = windowHeight;
    }
    // Whether every value differs from the other camera's by at most `eps`.
    bool IsNear(const Camera& other, double eps) const;

    Geometry::Vector3D viewPoint;
    Geometry::Vector3D targetPoint{0.0, 1.0, 0.0};
    double rollAngle = 0.0;
    double fieldOfView = 0.0; // the perspective's opening value, in the host's unit
    // Parallel projection: window pixels per metre (kx, ky) and the origin's pixel offsets.
    double kx = 0.0, ky = 0.0, ox = 0.0, oy = 0.0;
    // World to view: rows right, up and towards the viewer.
    TRANMAT transformation;
    int16_t windowWidth = 0, windowHeight = 0;
};

class ISightObserver : public GS::EventObserver {
public:
    virtual void CameraChanged(const Camera&) {}
    virtual void VectorShadowSettingsChanged() {}
    virtual void SunSettingsChanged() {}
    virtual void ZoomDefChanged() {}
};

// The view of the 3D window. The host owns it; callers borrow it. Observers are called on
// the caller's thread as soon as the camera changes; an observer attached twice is called
// twice. When the sight goes away it tells its observers (SourceDestroyed).
class Sight {
public:
    Sight() = default;
    virtual ~Sight();
    Sight(const Sight&) = delete;
    Sight& operator=(const Sight&) = delete;

    const Camera& GetCamera() const { return camera_; }
    void Attach(ISightObserver& observer);
    void Detach(ISightObserver& observer);

    // The host's side: the user moved the camera.
    void SetCamera(const Camera& camera);
    size_t AttachedCount() const { return observers_.size(); }

private:
    Camera camera_;
    std::vector<ISightObserver*> observers_;
};

} // namespace Modeler
