/*
 * Answers touch queries straight from the engine's input; only the count obeys the switch, so
 * loops over touches must be bounded by TouchCount().
 */
#include "game/cameras/touch_utility.h"

#include "engine/ui/event_system.h"

namespace game {

int TouchUtility::TouchCount() { return enabled ? engine::Input::touchCount() : 0; }

engine::Touch TouchUtility::GetTouch(int index) { return engine::Input::GetTouch(index); }

bool TouchUtility::TouchedUI(int fingerId) {
    engine::EventSystem* es = engine::EventSystem::current();
    return es && es->IsPointerOverGameObject(fingerId);
}

}  // namespace game
