/*
 * Compares cameras and implements the Sight that broadcasts camera changes to attached observers.
 * Sight keeps raw observer pointers and logs attach and detach to the journal. It notifies over a
 * copy of the list, so observers may detach during a callback.
 */
#include "Modeler.hpp"

#include "win/journal.h"

#include <algorithm>
#include <cmath>

namespace Modeler {
namespace {

bool Near(double a, double b, double eps) {
    return std::fabs(a - b) <= eps;
}

bool Near(const Geometry::Vector3D& a, const Geometry::Vector3D& b, double eps) {
    return Near(a.x, b.x, eps) && Near(a.y, b.y, eps) && Near(a.z, b.z, eps);
}

} // namespace

// Tolerance is absolute, per component; only the first three rows of the transformation are
// compared, and window sizes must match exactly.
bool Camera::IsNear(const Camera& other, double eps) const {
    const auto& m = transformation.tmx.m;
    const auto& n = other.transformation.tmx.m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (!Near(m[r][c], n[r][c], eps))
                return false;
    return Near(viewPoint, other.viewPoint, eps) && Near(targetPoint, other.targetPoint, eps) &&
           Near(rollAngle, other.rollAngle, eps) && Near(fieldOfView, other.fieldOfView, eps) &&
           Near(kx, other.kx, eps) && Near(ky, other.ky, eps) && Near(ox, other.ox, eps) &&
           Near(oy, other.oy, eps) && windowWidth == other.windowWidth && windowHeight == other.windowHeight;
}

Sight::~Sight() {
    // An observer may detach itself while it hears of the end.
    auto observers = observers_;
    for (ISightObserver* observer : observers)
        observer->SourceDestroyed();
}

void Sight::Attach(ISightObserver& observer) {
    journal::Append("host", "Sight Attach");
    // Duplicates are kept, so an observer attached twice needs two Detach calls.
    observers_.push_back(&observer);
}

void Sight::Detach(ISightObserver& observer) {
    auto it = std::find(observers_.begin(), observers_.end(), &observer);
    journal::Append("host", it == observers_.end() ? "Sight Detach -> not attached" : "Sight Detach");
    if (it != observers_.end())
        observers_.erase(it);
}

void Sight::SetCamera(const Camera& camera) {
    // The camera is stored before any observer hears of it.
    camera_ = camera;
    auto observers = observers_;
    for (ISightObserver* observer : observers)
        observer->CameraChanged(camera_);
}

} // namespace Modeler
