#pragma once
// Cameras of the 3D window, made the way the host makes them.
#include "Modeler.hpp"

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

} // namespace hostsim
