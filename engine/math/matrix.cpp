/*
 * Wraps a glm::mat4 with checked element access, point and vector transforms, and builders for
 * placement and projection matrices. Storage is column-major and vectors are columns, so in a
 * product the right-hand matrix acts first. Rotations are normalized before conversion, and LookAt
 * is built on TRS.
 */
#include "engine/math/matrix.h"

#include <stdexcept>
#include <string>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include "engine/math/mathf.h"

namespace engine {

namespace {

void CheckIndex(int i, const char* what) {
    // Callers check before touching value, so a bad index throws and leaves the matrix unchanged.
    if (i < 0 || i > 3) throw std::out_of_range(std::string("Matrix4x4 ") + what + " index must be 0..3");
}

}  // namespace

Matrix4x4::Matrix4x4(const Vector4& column0, const Vector4& column1, const Vector4& column2, const Vector4& column3)
    : value(column0.toGlm(), column1.toGlm(), column2.toGlm(), column3.toGlm()) {}

float& Matrix4x4::operator()(int row, int col) {
    CheckIndex(row, "row");
    CheckIndex(col, "column");
    // glm indexes by column first, hence the swapped order.
    return value[col][row];
}

float Matrix4x4::operator()(int row, int col) const {
    CheckIndex(row, "row");
    CheckIndex(col, "column");
    return value[col][row];
}

Vector4 Matrix4x4::GetColumn(int index) const {
    CheckIndex(index, "column");
    return Vector4(value[index]);
}

Vector4 Matrix4x4::GetRow(int index) const {
    CheckIndex(index, "row");
    return {value[0][index], value[1][index], value[2][index], value[3][index]};
}

void Matrix4x4::SetColumn(int index, const Vector4& column) {
    CheckIndex(index, "column");
    value[index] = column.toGlm();
}

void Matrix4x4::SetRow(int index, const Vector4& row) {
    CheckIndex(index, "row");
    value[0][index] = row.x;
    value[1][index] = row.y;
    value[2][index] = row.z;
    value[3][index] = row.w;
}

// glm does not test for a zero determinant, so a singular matrix yields non-finite elements rather
// than an error.
Matrix4x4 Matrix4x4::inverse() const { return Matrix4x4(glm::inverse(value)); }
Matrix4x4 Matrix4x4::transpose() const { return Matrix4x4(glm::transpose(value)); }
float Matrix4x4::determinant() const { return glm::determinant(value); }
// Exact comparison: a matrix times its inverse may miss identity through rounding.
bool Matrix4x4::isIdentity() const { return value == glm::mat4(1.0f); }

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    const glm::vec4 r = value * glm::vec4(p.x, p.y, p.z, 1.0f);
    // The divide by w is what makes projection matrices work. A point that lands on w = 0 gives
    // infinite or NaN components.
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const {
    const glm::vec4 r = value * glm::vec4(p.x, p.y, p.z, 1.0f);
    // Skips the divide, so it matches MultiplyPoint only where w comes out as 1, as with TRS
    // matrices.
    return {r.x, r.y, r.z};
}

Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
    // The 3x3 part leaves out the translation column, so directions are rotated and scaled but not
    // moved.
    const glm::vec3 r = glm::mat3(value) * v.toGlm();
    return Vector3(r);
}

Matrix4x4 Matrix4x4::TRS(const Vector3& pos, const Quaternion& rot, const Vector3& scale) {
    // The conversion assumes a unit quaternion; any other length would distort the axes.
    glm::mat4 m = glm::mat4_cast(rot.normalized().toGlm());
    // Scaling the columns applies scale before rotation. With scale 2, a rotation taking +x to +y
    // and pos (1, 0, 0), the point (1, 0, 0) becomes (2, 0, 0), then (0, 2, 0), then (1, 2, 0).
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    m[3] = glm::vec4(pos.x, pos.y, pos.z, 1.0f);
    return Matrix4x4(m);
}

Matrix4x4 Matrix4x4::Translate(const Vector3& v) { return Matrix4x4(glm::translate(glm::mat4(1.0f), v.toGlm())); }
Matrix4x4 Matrix4x4::Rotate(const Quaternion& q) { return Matrix4x4(glm::mat4_cast(q.normalized().toGlm())); }
Matrix4x4 Matrix4x4::Scale(const Vector3& v) { return Matrix4x4(glm::scale(glm::mat4(1.0f), v.toGlm())); }

Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float zNear, float zFar) {
    // The camera looks down -z, and depth from zNear to zFar maps to -1..1. The angle is the
    // vertical field of view.
    return Matrix4x4(glm::perspectiveRH_NO(fovDeg * Mathf::Deg2Rad, aspect, zNear, zFar));
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    return Matrix4x4(glm::orthoRH_NO(left, right, bottom, top, zNear, zFar));
}

Matrix4x4 Matrix4x4::LookAt(const Vector3& from, const Vector3& to, const Vector3& up) {
    // Places an object at from, so the origin maps to from. A camera view matrix would be the
    // inverse of this.
    return TRS(from, Quaternion::LookRotation(to - from, up), Vector3::one());
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) { return Matrix4x4(a.value * b.value); }

// w is kept as computed; unlike MultiplyPoint, nothing is divided here.
Vector4 operator*(const Matrix4x4& m, const Vector4& v) { return Vector4(m.value * v.toGlm()); }

bool operator==(const Matrix4x4& a, const Matrix4x4& b) { return a.value == b.value; }

}  // namespace engine
