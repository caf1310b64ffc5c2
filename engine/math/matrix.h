// Matrix4x4: a 4x4 float matrix for transforms, wrapping glm::mat4.
//
// Mapping to glm: glm stores matrices column-major and indexes them value[column][row]. This type
// uses the mathematical (row, column) order everywhere in its interface:
//     m(row, col) == m.value[col][row]
//     GetColumn(c) == value[c],   GetRow(r) == (value[0][r], value[1][r], value[2][r], value[3][r])
// Vectors are columns multiplied on the right (M * v), so translation lives in column 3, and
// A * B applies B first. Because Quaternion uses the same algebra as glm::quat, the rotation part of
// TRS(p, q, s) rotates exactly as q * v does.
//
// Projection: Perspective and Ortho build OpenGL-style clip matrices for a right-handed view space
// looking down -Z (depth mapped to -1..1), like glm::perspective/glm::ortho. Our world and camera
// frames are left-handed and look down +Z, so a renderer builds its view matrix as
//     Scale(1, 1, -1) * cameraTransform.worldToLocalMatrix()
// (that is the one place where handedness flips).
// LookAt(from, to, up) builds an object-to-world matrix (translation `from`, +Z toward `to`), not a
// view matrix: it equals TRS(from, Quaternion::LookRotation(to - from, up), one).
#pragma once

#include <glm/mat4x4.hpp>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace engine {

struct Matrix4x4 {
    glm::mat4 value{1.0f};

    // The default is the identity matrix.
    Matrix4x4() = default;
    explicit Matrix4x4(const glm::mat4& m) : value(m) {}
    // From four columns.
    Matrix4x4(const Vector4& column0, const Vector4& column1, const Vector4& column2, const Vector4& column3);

    const glm::mat4& toGlm() const { return value; }

    static Matrix4x4 identity() { return Matrix4x4(); }
    static Matrix4x4 zero() { return Matrix4x4(glm::mat4(0.0f)); }

    // Element access by (row, column), both 0..3.
    float& operator()(int row, int col);
    float operator()(int row, int col) const;
    float& m(int row, int col) { return (*this)(row, col); }
    float m(int row, int col) const { return (*this)(row, col); }

    Vector4 GetColumn(int index) const;
    Vector4 GetRow(int index) const;
    void SetColumn(int index, const Vector4& column);
    void SetRow(int index, const Vector4& row);
    Vector3 GetPosition() const { return {value[3][0], value[3][1], value[3][2]}; }

    Matrix4x4 inverse() const;
    Matrix4x4 transpose() const;
    float determinant() const;
    bool isIdentity() const;

    // Full 4x4 transform of a point with the perspective divide (w = 1 in, divide by the resulting w).
    Vector3 MultiplyPoint(const Vector3& p) const;
    // Affine transform of a point (the bottom row is ignored; faster than MultiplyPoint).
    Vector3 MultiplyPoint3x4(const Vector3& p) const;
    // Transform of a direction by the upper 3x3 (no translation).
    Vector3 MultiplyVector(const Vector3& v) const;

    // Translation * rotation * scale: scales first, then rotates, then moves.
    static Matrix4x4 TRS(const Vector3& pos, const Quaternion& rot, const Vector3& scale);
    static Matrix4x4 Translate(const Vector3& v);
    static Matrix4x4 Rotate(const Quaternion& q);
    static Matrix4x4 Scale(const Vector3& v);
    // fov is the vertical field of view in degrees. See the header comment for the clip-space convention.
    static Matrix4x4 Perspective(float fovDeg, float aspect, float zNear, float zFar);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    static Matrix4x4 LookAt(const Vector3& from, const Vector3& to, const Vector3& up);
};

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
Vector4 operator*(const Matrix4x4& m, const Vector4& v);
bool operator==(const Matrix4x4& a, const Matrix4x4& b);
inline bool operator!=(const Matrix4x4& a, const Matrix4x4& b) { return !(a == b); }

}  // namespace engine
