#pragma once
// The placement of a copy in the renderer: the element's local-to-world matrix turned into
// the renderer's 4 x 4 row-vector transform, and the tests that decide whether an element
// can be placed that way at all.
#include "Geometry.hpp"
#include "ModelerAPI.hpp"

// The element's local-to-world matrix as the host's transformation record holds it.
Geometry::Matrix34 ElementMatrix(const ModelerAPI::Element& element);

// True when the rows of the 3 x 3 part are orthogonal to each other (single precision).
bool HasOrthogonalRows(const Geometry::Matrix34& matrix);

// Rows (e4, -e1, e7, 0), (-e3, e0, -e6, 0), (e5, -e2, e8, 0), (ty, -tx, tz, 1): a local
// point p given in the renderer's axes (py, -px, pz, 1), as a row times this, gives its world
// point w in the renderer's axes (wy, -wx, wz).
void ToRendererMatrix(const Geometry::Matrix34& matrix, float out[16]);

// True when the rows of the upper-left 3 x 3 block are orthogonal (single precision).
bool IsOrthogonalMatrix(const float m[16]);
