/*
 * Finds the cameras to draw and converts between world, viewport and screen positions. Each camera
 * enters itself in a list kept by the engine current at its construction, and allCameras() filters
 * and orders that list on every call. The geometry builds up in steps: pixelRect() gives the
 * viewport, the pixel sizes and aspect come from it, and the projection uses that aspect. The
 * point conversions then combine projection and view matrix, so a change to the viewport or target
 * shows in all of them at the next call.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/render/render_backend.h"
#include "engine/render/texture.h"

namespace engine {

namespace {
// Every camera made under an engine (Engine::EnsureState), live or not, enabled or not: finding the cameras then
// looks at these few instead of every object of the scene. The slot outlives every object of its engine, so a
// camera's destructor can always take itself out.
struct CameraRegistry {
    std::vector<Camera*> cameras;
};
std::vector<Camera*>* CameraList() {
    CameraRegistry* reg = Engine::CurrentState<CameraRegistry>();
    return reg ? &reg->cameras : nullptr;
}
}  // namespace

Camera::Camera() : registry_(CameraList()) {
    if (registry_) registry_->push_back(this);
}

// The list is looked up anew instead of being taken from `other`, so a copy belongs to the engine
// current when it is made.
Camera::Camera(const Camera& other) : Component(other), registry_(CameraList()) {
    fieldOfView = other.fieldOfView;
    nearClipPlane = other.nearClipPlane;
    farClipPlane = other.farClipPlane;
    orthographic = other.orthographic;
    orthographicSize = other.orthographicSize;
    clearFlags = other.clearFlags;
    backgroundColor = other.backgroundColor;
    depth = other.depth;
    targetTexture = other.targetTexture;
    rect = other.rect;
    cullingMask = other.cullingMask;
    if (registry_) registry_->push_back(this);
}

Camera::~Camera() {
    // Uses the list remembered at construction, since another engine may be current by now.
    // Leaving the entry behind would give allCameras() a dangling pointer.
    if (registry_) registry_->erase(std::remove(registry_->begin(), registry_->end(), this), registry_->end());
}

Camera* Camera::main() {
    // The list is sorted, so of several tagged cameras the one with the lowest depth wins.
    for (Camera* c : allCameras())
        if (c->CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    Engine* e = Engine::CurrentOrNull();
    const std::vector<Camera*>* reg = e ? CameraList() : nullptr;
    if (!reg) return out;
    for (Camera* c : *reg) {
        const GameObject* go = c->gameObject();
        // Templates and objects waiting for destruction are still in the list and must be skipped
        // here. The null test also protects the sort below, which dereferences gameObject().
        if (!go || !go->activeInHierarchy() || go->isTemplate() || go->destroyRequested || !c->enabled()) continue;
        out.push_back(c);
    }
    // In the order of the engine's objects (and of their components on one object), then by depth.
    std::sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) {
        const size_t ia = a->gameObject()->engineIndex, ib = b->gameObject()->engineIndex;
        return ia != ib ? ia < ib : a->engineState().serial < b->engineState().serial;
    });
    // Has to be stable to keep the order just made among equal depths: depths 0, 1, 0 come out as
    // first, third, second.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

Rect Camera::pixelRect() const {
    float w, h;
    if (targetTexture) {
        w = static_cast<float>(targetTexture->width());
        h = static_cast<float>(targetTexture->height());
    } else {
        Engine* e = Engine::CurrentOrNull();
        w = e ? static_cast<float>(e->facts().screenWidth) : 1920.0f;
        h = e ? static_cast<float>(e->facts().screenHeight) : 1080.0f;
    }
    // The edges are clamped, not the size, so a viewport hanging over the border is cut off: x
    // from -0.25 to 0.5 on a 1920 wide target covers pixels 0 to 960.
    float x0 = std::clamp(rect.xMin(), 0.0f, 1.0f), y0 = std::clamp(rect.yMin(), 0.0f, 1.0f);
    float x1 = std::clamp(rect.xMax(), 0.0f, 1.0f), y1 = std::clamp(rect.yMax(), 0.0f, 1.0f);
    return Rect::MinMaxRect(x0 * w, y0 * h, x1 * w, y1 * h);
}

// Rounded to the nearest pixel and never below 1, which keeps aspect() from dividing by zero for
// an empty viewport.
int Camera::pixelWidth() const { return std::max(1, static_cast<int>(pixelRect().width + 0.5f)); }
int Camera::pixelHeight() const { return std::max(1, static_cast<int>(pixelRect().height + 0.5f)); }

float Camera::aspect() const {
    return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight());
}

float Camera::effectiveFieldOfView() const {
    const float fov = std::clamp(fieldOfView, 0.01f, 179.0f);
    const float a = aspect();
    if (keepWidthBelowAspect <= 0.0f || a >= keepWidthBelowAspect) return fov;
    // Same horizontal half-angle as at keepWidthBelowAspect: tan(v'/2) * a = tan(v/2) * keep.
    constexpr float kDeg = 0.01745329252f;
    // With a field of view of 60, keepWidthBelowAspect 1 and aspect 0.5, t = 0.577 * 1 / 0.5 =
    // 1.155, which widens the vertical angle to about 98 degrees.
    const float t = std::tan(fov * 0.5f * kDeg) * keepWidthBelowAspect / a;
    return std::min(179.0f, 2.0f * std::atan(t) / kDeg);
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    // Only position and rotation count: a scaled camera object does not stretch the view.
    Transform* t = transform();
    Matrix4x4 camToWorld = Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one());
    // The flip comes after the inverse, so it negates depth in camera space: a point 10 units
    // ahead gets z = -10.
    return Matrix4x4::Scale(Vector3(1, 1, -1)) * camToWorld.inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    float n = std::max(1e-4f, nearClipPlane);
    // Keeps the depth range from being empty or reversed: near 0.3 with far 0.1 gives a far plane
    // of 0.301.
    float f = std::max(n + 1e-3f, farClipPlane);
    if (orthographic) {
        float h = orthographicSize, w = h * aspect();
        return Matrix4x4::Ortho(-w, w, -h, h, n, f);
    }
    return Matrix4x4::Perspective(effectiveFieldOfView(), aspect(), n, f);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& p) const {
    Vector4 v = worldToCameraMatrix() * Vector4(p.x, p.y, p.z, 1.0f);
    Vector4 c = projectionMatrix() * v;
    // In perspective, w is 0 for a point level with the camera, and negative behind it, where x
    // and y come out mirrored. Callers should test the returned z before using them.
    float w = c.w != 0.0f ? c.w : 1e-6f;
    return Vector3((c.x / w) * 0.5f + 0.5f, (c.y / w) * 0.5f + 0.5f, -v.z);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& p) const {
    Vector3 v = WorldToViewportPoint(p);
    Rect r = pixelRect();
    return Vector3(r.x + v.x * r.width, r.y + v.y * r.height, v.z);
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& p) const {
    Rect r = pixelRect();
    // Pixels become -1..1 across the viewport: with r.x = 0 and a width of 1920, pixel 1440 gives
    // 0.5.
    float nx = ((p.x - r.x) / std::max(1.0f, r.width)) * 2.0f - 1.0f;
    float ny = ((p.y - r.y) / std::max(1.0f, r.height)) * 2.0f - 1.0f;
    Matrix4x4 invProj = projectionMatrix().inverse();
    // A point on the view ray at the near plane, then scaled to the asked distance.
    Vector4 near = invProj * Vector4(nx, ny, -1.0f, 1.0f);
    Vector3 eye(near.x / near.w, near.y / near.w, near.z / near.w);  // GL eye space, -z forward
    Vector3 local;
    if (orthographic) {
        local = Vector3(eye.x, eye.y, p.z);
    } else {
        // eye.z is minus the near distance, so this stretches the near-plane point out to depth
        // p.z: with near 0.3 and p.z 30, s is 100 and an eye.x of 0.1 becomes 10.
        float s = eye.z != 0.0f ? p.z / -eye.z : 0.0f;
        local = Vector3(eye.x * s, eye.y * s, p.z);
    }
    Transform* t = transform();
    // `local` already has +z forward, so no flip is needed. Scale is left out as in
    // worldToCameraMatrix(), or the two directions would disagree.
    return t->position() + t->rotation() * local;
}

bool Camera::Render() {
    RenderBackend* b = RenderBackend::current();
    if (!b) {
        Log::Error("Camera '{}': cannot render, no renderer is running", gameObject() ? gameObject()->name() : "?");
        return false;
    }
    return b->RenderCamera(*this);
}

}  // namespace engine
