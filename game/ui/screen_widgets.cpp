/*
 * Each component reads the main camera or the frame time and writes straight into scalers, a label
 * or its own transform. The components share no state: the scaler choice is made once per
 * enabling, the other two recompute every frame.
 */
#include "game/ui/screen_widgets.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "engine/time/time.h"

namespace game {

void ScreenScalerMatch::OnEnable() {
    float aspect = 0;
    if (engine::Camera* cam = engine::Camera::main()) {
        aspect = cam->aspect();
    } else {
        const engine::Vector2 screen = engine::Canvas::screenSize();
        // A screen height of 0 gives aspect 0, so the phone layout is picked and nothing divides
        // by zero.
        aspect = screen.y > 0 ? screen.x / screen.y : 0;
    }
    // 1536 x 2048 gives 0.75 and counts as a tablet; 1080 x 1920 gives 0.5625 and does not.
    const bool tablet = aspect >= kTabletAspect;
    engine::Debug::Log("{}", tablet ? "man may tinh bang" : "man dien thoai");
    for (const engine::Ref<engine::CanvasScaler>& scaler : arAanvasScaler)
        if (scaler) scaler->matchWidthOrHeight = tablet ? 1.0f : 0.0f;
}

void ClampScore::Update() {
    engine::Camera* cam = engine::Camera::main();
    if (!cam || !goScore) return;
    const engine::Vector3 screen = cam->WorldToScreenPoint(transform()->position() + offset);
    engine::Transform* label = goScore->transform();
    label->set_position(engine::Vector3(screen.x, screen.y, label->position().z));
}

void AutoRound::Update() {
    const engine::Vector3 d = velocity * speed * engine::Time::deltaTime();
    if (isRound) transform()->Rotate(d, engine::Space::Self);
    if (isRotate) transform()->set_eulerAngles(transform()->eulerAngles() + d);
}

}  // namespace game
