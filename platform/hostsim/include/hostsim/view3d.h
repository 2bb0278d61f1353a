#pragma once
// Cameras of the 3D window, made the way the host makes them.
#include "Modeler.hpp"
#include "hostsim/host.h"

#include <cstdint>

namespace hostsim {

// A perspective view from `viewPoint` to `targetPoint` (metres) with the given roll (radians)
// and field of view (degrees), in a window of width x height pixels.
Modeler::Camera PerspectiveCamera(Geometry::Vector3D viewPoint, Geometry::Vector3D targetPoint,
                                  double rollAngle = 0.0, double fieldOfViewDegrees = 60.0,
                                  int16_t width = 800, int16_t height = 600);

// A parallel view looking along `direction`, `viewWidth` metres across the window and
// centred on `centre`: the window's centre shows the centre's place in the view plane
// through the origin.
Modeler::Camera ParallelCamera(Geometry::Vector3D centre, Geometry::Vector3D direction, double viewWidth,
                               int16_t width = 800, int16_t height = 600);

// A camera element at `position` looking at `target` (metres), with its opening angle and
// roll (radians).
CameraElement CameraAt(Geometry::Vector3D position, Geometry::Vector3D target, double viewCone = 1.0,
                       double rollAngle = 0.0);

} // namespace hostsim
