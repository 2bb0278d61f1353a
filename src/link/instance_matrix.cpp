/*
 * Turns an element's local-to-world matrix into the renderer's 4 x 4 transform, and tests whether
 * the 3 x 3 parts have mutually orthogonal rows. Split reads the host matrix into nine doubles and
 * a translation, and both the row test and the conversion go through it; a second test checks the
 * converted floats.
 */
#include "link/instance_matrix.h"

#include <cmath>

namespace {

constexpr double kOrthogonalTolerance = 1e-8;

// The dot products are summed in float and widened only for this comparison, so the tolerance
// judges single-precision sums.
bool Negligible(float dot) {
    return std::fabs(static_cast<double>(dot)) < kOrthogonalTolerance;
}

// e0 ... e8: the 3 x 3 part row by row, as Transformation::Apply reads it.
struct Parts {
    double e[9];
    Geometry::Vector3D t;
};

Parts Split(const Geometry::Matrix34& matrix) {
    Geometry::Matrix33 part;
    Parts parts{};
    matrix.GetMatrix33(part, parts.t);
    for (int k = 0; k < 9; ++k)
        parts.e[k] = part.m[k / 3][k % 3];
    return parts;
}

} // namespace

Geometry::Matrix34 ElementMatrix(const ModelerAPI::Element& element) {
    TRANMAT tran;
    element.GetElemLocalToWorldTransformation().ToTRANMAT(&tran);
    return tran.tmx;
}

bool HasOrthogonalRows(const Geometry::Matrix34& matrix) {
    const Parts parts = Split(matrix);
    float e[9];
    for (int k = 0; k < 9; ++k)
        e[k] = static_cast<float>(parts.e[k]);
    return Negligible(e[4] * e[1] + e[3] * e[0] + e[2] * e[5]) &&
           Negligible(e[0] * e[6] + e[1] * e[7] + e[2] * e[8]) &&
           Negligible(e[4] * e[7] + e[3] * e[6] + e[8] * e[5]);
}

void ToRendererMatrix(const Geometry::Matrix34& matrix, float out[16]) {
    const Parts p = Split(matrix);
    const double* e = p.e;
    // Example: an identity 3 x 3 with translation (1, 2, 3) stays an identity block, with the last
    // row (2, -1, 3, 1).
    const double rows[16] = {e[4], -e[1], e[7], 0, -e[3], e[0],   -e[6], 0,
                             e[5], -e[2], e[8], 0, p.t.y, -p.t.x, p.t.z, 1};
    for (int k = 0; k < 16; ++k)
        out[k] = static_cast<float>(rows[k]);
}

bool IsOrthogonalMatrix(const float m[16]) {
    return Negligible((m[0] * m[4] + m[1] * m[5]) + m[2] * m[6]) &&
           Negligible((m[8] * m[0] + m[9] * m[1]) + m[10] * m[2]) &&
           Negligible((m[8] * m[4] + m[9] * m[5]) + m[10] * m[6]);
}
