#pragma once
// The host's geometry library: vectors and matrices, and the transformation record.

namespace Geometry {

template <class T> struct Vector3 { T x{}, y{}, z{}; };
using Vector3D = Vector3<double>;

// A 3 x 3 matrix stored row by row.
class Matrix33 {
public:
    void GetRowVectors3d(Vector3D& row0, Vector3D& row1, Vector3D& row2) const {
        row0 = {m[0][0], m[0][1], m[0][2]};
        row1 = {m[1][0], m[1][1], m[1][2]};
        row2 = {m[2][0], m[2][1], m[2][2]};
    }

    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// A 3 x 4 matrix: the 3 x 3 part in the first three columns, the translation in the last;
// a point p maps to (row i · p) + translation i.
class Matrix34 {
public:
    void GetMatrix33(Matrix33& part, Vector3D& translation) const {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                part.m[r][c] = m[r][c];
        translation = {m[0][3], m[1][3], m[2][3]};
    }

    double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

} // namespace Geometry

// The host's transformation record.
struct TRANMAT {
    int status = 0;
    Geometry::Matrix34 tmx;
};
