// Canvas: the root of an interface tree, drawn over the 3D scene (screen-space overlay).
//
// A root canvas (one with no Canvas above it) drives its own RectTransform: the rectangle is the screen in
// interface units (screen pixels / scale factor), the scale is the scale factor and the position is the screen
// centre, so the world space of everything below it is screen pixels with the origin at the bottom-left. Give the
// canvas object a RectTransform (GameObject::CreateUI) and keep it at the scene root.
//
// A Canvas below another canvas only sorts: with `overrideSorting` its subtree uses its own `sortingOrder`.
// Canvases with a higher sorting order are drawn (and hit) on top; equal orders: the canvas created later is on
// top.
//
// CanvasScaler, on the canvas object, picks the scale factor. With ScaleWithScreenSize and MatchWidthOrHeight
// (the default) the factor is 2^lerp(log2(screenW / refW), log2(screenH / refH), matchWidthOrHeight): 0 fits the
// reference width, 1 the reference height, values between blend them logarithmically.
//
// The screen size comes from the engine's application facts. Canvases re-read it (and their scaler) at
// Canvas::UpdateCanvases(), which the event system calls every frame before it handles touches, and which the
// renderer calls before drawing; enabling a canvas or a scaler also updates it at once.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector.h"

namespace engine {

class RectTransform;

enum class RenderMode { ScreenSpaceOverlay };

class Canvas : public Component {
    STL_COMPONENT(Canvas)
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    bool overrideSorting = false;  // nested canvases only

    // True when no enabled Canvas sits above this one.
    bool isRootCanvas() const;
    Canvas* rootCanvas();
    // The sorting order that applies to this canvas's widgets (its own when root or overriding, else its parent
    // canvas's).
    int effectiveSortingOrder() const;
    // Interface units to pixels (1 without a scaler). Root canvases only; nested ones report their root's.
    float scaleFactor() const;
    // Screen size in pixels (from the application facts).
    static Vector2 screenSize();
    // Size of the screen in interface units.
    Vector2 canvasSize() const;

    // Pixels (origin bottom-left) <-> interface units (origin bottom-left of the canvas).
    Vector2 ScreenToCanvasPoint(const Vector2& screenPixels) const;
    Vector2 CanvasToScreenPoint(const Vector2& canvasUnits) const;

    // Re-applies screen size and scale factor to this root canvas's rectangle (nothing for nested canvases).
    void UpdateRect();
    // Updates every enabled root canvas of the current engine (nothing without an engine).
    static void UpdateCanvases();
    // Every enabled canvas (root or nested) of the current engine, in the order they were enabled; empty without
    // an engine. The list is the engine's (see engine.h): a new engine starts with none.
    static std::vector<Canvas*> ActiveCanvases();

    void OnEnable() override;
    void OnDisable() override;
};

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

class CanvasScaler : public Component {
    STL_COMPONENT(CanvasScaler)
public:
    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    // ConstantPixelSize: the factor itself.
    float scaleFactor = 1.0f;
    // ScaleWithScreenSize:
    Vector2 referenceResolution{1920.0f, 1080.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.0f;  // 0 = width, 1 = height; clamped to [0, 1]

    // The factor for a screen of the given size in pixels. Degenerate sizes (zero or negative screen or reference
    // sizes, a non-positive constant factor) give 1.
    float ComputeScaleFactor(const Vector2& screenPixels) const;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
