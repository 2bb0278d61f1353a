/*
 * Builds simulated Modeler::Camera values for perspective and parallel views, and camera elements
 * from positions and angles. Both camera builders go through ViewTransformation, which turns a
 * viewing direction into an orthonormal right, up and back frame plus a translation that moves the
 * eye to the origin. The parallel camera adds a pixel scale and offsets so the given centre lands
 * in the middle of the window.
 */
#include "hostsim/view3d.h"

#include <cmath>

namespace hostsim {
namespace {

using Geometry::Vector3D;

Vector3D Cross(const Vector3D& a, const Vector3D& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vector3D& a, const Vector3D& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector3D Unit(const Vector3D& v) {
    double length = std::sqrt(Dot(v, v));
    // A zero vector is returned unchanged rather than divided by a zero length.
    return length > 0 ? Vector3D{v.x / length, v.y / length, v.z / length} : v;
}

// World to view for a camera at `eye` looking along `forward`: rows right, up and back.
TRANMAT ViewTransformation(const Vector3D& eye, const Vector3D& forward) {
    Vector3D f = Unit(forward);
    // Right is forward crossed with world up (z): forward (1,0,0) gives right (0,-1,0), and up =
    // right × forward is then (0,0,1).
    Vector3D right = Cross(f, {0.0, 0.0, 1.0});
    // The cross product vanishes when forward is parallel to z, so world y serves as the reference
    // instead; the test compares the squared length.
    if (Dot(right, right) < 1e-24)
        right = Cross(f, {0.0, 1.0, 0.0}); // looking straight up or down
    right = Unit(right);
    Vector3D rows[3] = {right, Cross(right, f), {-f.x, -f.y, -f.z}};
    TRANMAT tran;
    for (int r = 0; r < 3; ++r) {
        tran.tmx.m[r][0] = rows[r].x;
        tran.tmx.m[r][1] = rows[r].y;
        tran.tmx.m[r][2] = rows[r].z;
        // The translation column -row·eye maps the eye to the view origin.
        tran.tmx.m[r][3] = -Dot(rows[r], eye);
    }
    return tran;
}

Vector3D Row(const TRANMAT& tran, int r) {
    return {tran.tmx.m[r][0], tran.tmx.m[r][1], tran.tmx.m[r][2]};
}

} // namespace

Modeler::Camera PerspectiveCamera(Vector3D viewPoint, Vector3D targetPoint, double rollAngle,
                                  double fieldOfViewDegrees, int16_t width, int16_t height) {
    Modeler::Camera camera;
    camera.viewPoint = viewPoint;
    camera.targetPoint = targetPoint;
    camera.rollAngle = rollAngle;
    camera.fieldOfView = fieldOfViewDegrees;
    Vector3D forward{targetPoint.x - viewPoint.x, targetPoint.y - viewPoint.y, targetPoint.z - viewPoint.z};
    camera.transformation = ViewTransformation(viewPoint, forward);
    camera.windowWidth = width;
    camera.windowHeight = height;
    return camera;
}

Modeler::Camera ParallelCamera(Vector3D centre, Vector3D direction, double viewWidth, int16_t width,
                               int16_t height) {
    Vector3D f = Unit(direction);
    Modeler::Camera camera;
    // Places the eye 10 units behind the centre along the unit direction, so the frame has a
    // position; the target is the centre itself.
    camera.viewPoint = {centre.x - 10 * f.x, centre.y - 10 * f.y, centre.z - 10 * f.z};
    camera.targetPoint = centre;
    camera.transformation = ViewTransformation(camera.viewPoint, f);
    camera.windowWidth = width;
    camera.windowHeight = height;
    // Pixels per model unit: an 800-pixel window over a 20-unit view width gives kx = ky = 40.
    camera.kx = camera.ky = width / viewWidth;
    // The window's centre shows the centre: w / 2 = ox + kx * (c · right), and the host
    // counts vertical pixels downwards from -oy.
    camera.ox = width * 0.5 - camera.kx * Dot(centre, Row(camera.transformation, 0));
    // Example: with the centre projecting to 0 on the up row and height 600, oy = -300.
    camera.oy = -camera.ky * Dot(centre, Row(camera.transformation, 1)) - height * 0.5;
    return camera;
}

CameraElement CameraAt(Vector3D position, Vector3D target, double viewCone, double rollAngle) {
    CameraElement camera;
    camera.guid = GS::Guid::Generate();
    // The eight values go in this order: view cone, roll, eye and target heights, then eye x, y
    // and target x, y.
    camera.values = {viewCone, rollAngle, position.z, target.z, position.x, position.y, target.x, target.y};
    return camera;
}

} // namespace hostsim
