/*
 * Polls the reset and pause keys each frame and hands the matching button to Tap, which presses it
 * only if a UI raycast at its centre lands on it.
 */
#include "game/ingame_ui/pause_key.h"

#include "engine/input/input.h"
#include "engine/ui/event_system.h"

namespace game {

bool PauseKey::KeyPressed() {
    using engine::Input;
    using engine::Key;
    return Input::GetKeyDown(Key::Escape) || Input::GetKeyDown(Key::Back) || Input::GetKeyDown(Key::GamepadStart);
}

bool PauseKey::ResetKeyPressed() {
    using engine::Input;
    using engine::Key;
    return Input::GetKeyDown(Key::R) || Input::GetKeyDown(Key::GamepadY);
}

bool PauseKey::Tap(engine::Button* button) {
    if (!button || !button->isActiveAndEnabled() || !button->IsInteractable()) return false;
    // Without an event system no finger reaches any button, and neither does the key.
    engine::EventSystem* events = engine::EventSystem::current();
    if (!events || !events->sendEvents) return false;
    const engine::RaycastResult hit = events->RaycastFirst(engine::EventSystem::ScreenCenterOf(button->gameObject()));
    if (!hit.isValid()) return false;
    const engine::Transform* own = button->transform();
    bool reaches = false;
    // The ray may hit a child of the button, such as its label, so the walk climbs the parents
    // until it meets the button's own transform. A hit on anything else runs out of parents and
    // the tap is refused.
    for (const engine::Transform* t = hit.gameObject->transform(); t && !reaches; t = t->parent()) reaches = t == own;
    if (!reaches) return false;
    button->Press();
    return true;
}

void PauseKey::Update() {
    if (ResetKeyPressed()) Tap(resetButton.get());
    if (!KeyPressed()) return;
    // The popup state is read once, before the tap, so a single key press cannot open the popup
    // and close it again in the same frame.
    const bool open = pausePopup && pausePopup->activeInHierarchy();
    Tap(open ? continueButton.get() : pauseButton.get());
}

}  // namespace game
