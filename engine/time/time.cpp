/*
 * Answers every time query from the current engine's time state, looked up again on each call, so
 * no value is cached here.
 */
#include "engine/time/time.h"

#include "engine/core/engine.h"

namespace engine {

float Time::deltaTime() { return Engine::Current().time().deltaTime; }
float Time::unscaledDeltaTime() { return Engine::Current().time().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return Engine::Current().time().fixedDeltaTime; }
double Time::time() { return Engine::Current().time().time; }
double Time::unscaledTime() { return Engine::Current().time().unscaledTime; }
double Time::realtimeSinceStartup() { return Engine::Current().time().realtimeSinceStartup; }
double Time::fixedTime() { return Engine::Current().time().fixedTime; }
float Time::timeScale() { return Engine::Current().time().timeScale; }
// Negative scales are stored as 0, so -0.5 stops the game clock instead of running it backwards.
// There is no upper limit.
void Time::set_timeScale(float s) { Engine::Current().time().timeScale = s < 0 ? 0 : s; }
int64_t Time::frameCount() { return Engine::Current().time().frameCount; }

}  // namespace engine
