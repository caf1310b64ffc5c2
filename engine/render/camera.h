// Camera: a view of the scene. Every enabled camera on an active object is drawn each frame, lowest `depth`
// first, into its `targetTexture` (or the screen), inside its normalized viewport `rect`. Objects are drawn
// when their layer's bit is set in `cullingMask`.
//
// Conventions: the camera looks along its +Z with +Y up (left-handed world). worldToCameraMatrix() is the
// OpenGL-style view matrix (right-handed, looking down -Z); projectionMatrix() maps to clip space with depth
// -1..1. This is the one place where handedness flips.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/color.h"
#include "engine/math/matrix.h"
#include "engine/math/vector.h"
#include "engine/ui/rect.h"

namespace engine {

class RenderTexture;

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

class Camera : public Component {
    STL_COMPONENT(Camera)
public:
    Camera();
    Camera(const Camera& other);  // copies every setting below (a setting added there is copied there too)
    ~Camera() override;
    Camera& operator=(const Camera&) = delete;

    float fieldOfView = 60.0f;  // vertical, degrees
    // Below this aspect (width / height) the view stops narrowing: the vertical field of view widens so that the
    // horizontal one stays what it is at this aspect, and a tall (portrait) window still shows the road beside
    // the car. 0: off, `fieldOfView` holds at every aspect.
    float keepWidthBelowAspect = 0.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view height in world units
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.192f, 0.302f, 0.475f, 0.0f};
    float depth = 0.0f;
    std::shared_ptr<RenderTexture> targetTexture;
    Rect rect{0.0f, 0.0f, 1.0f, 1.0f};
    int cullingMask = ~0;

    // The first enabled camera tagged "MainCamera" (null when none).
    static Camera* main();
    // Enabled cameras on active objects, by depth (ties: creation order).
    static std::vector<Camera*> allCameras();

    // Size in pixels of what the camera draws into (its viewport on the target or the screen).
    int pixelWidth() const;
    int pixelHeight() const;
    Rect pixelRect() const;
    float aspect() const;
    // The vertical field of view drawn with at the current aspect (fieldOfView, widened for a narrow view).
    float effectiveFieldOfView() const;

    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 projectionMatrix() const;

    // World point -> screen pixels (origin lower-left) with z = distance in front of the camera.
    Vector3 WorldToScreenPoint(const Vector3& p) const;
    Vector3 WorldToViewportPoint(const Vector3& p) const;
    // Screen pixels + z (distance in front) -> world point.
    Vector3 ScreenToWorldPoint(const Vector3& p) const;

    // Draws the camera once now (into targetTexture, or the screen), whether or not it is enabled. False with a
    // logged error when no renderer runs.
    bool Render();

private:
    // The engine's list of every camera made under it (see camera.cpp); null when made without an engine.
    std::vector<Camera*>* registry_ = nullptr;
};

}  // namespace engine
