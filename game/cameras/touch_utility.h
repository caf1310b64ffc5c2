// TouchUtility: the touches the cameras read, with one switch that turns them all off and a test for "this
// finger is over an interface element" (so a drag that starts on a button never swings the view).
//
// The mouse counts as a touch with its own finger id (engine/input), so the desktop build drags the view with
// the left button held, exactly like a finger.
#pragma once

#include "engine/input/input.h"

namespace game {

class TouchUtility {
public:
    // While false, TouchCount() is 0: nothing reads touches through this utility.
    static inline bool enabled = true;

    static int TouchCount();
    static engine::Touch GetTouch(int index);
    // True when that finger is over a ray-cast target widget this frame (the engine's event system decides).
    // False when no event system runs.
    static bool TouchedUI(int fingerId);
};

}  // namespace game
