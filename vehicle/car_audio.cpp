/*
 * Turns the state of a CarController into loop volumes and pitches, and fires one-shots for single
 * events. FixedUpdate samples the pedal into pedal_; Update smooths it into load_, then sets the
 * engine, tyre and wind loops from the car's current values. Crashes arrive through
 * OnCollisionEnter and landings through a counter compared in Update, while the explosion and
 * checkpoint sounds wait for a caller. One-shots share the impacts source, which StopLoops and
 * SetLoopsPaused leave alone, so a blast can outlast the loops it silences.
 */
#include "vehicle/car_audio.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/math/mathf.h"
#include "engine/physics/collision.h"
#include "engine/time/time.h"
#include "vehicle/car_controller.h"

namespace engine {

namespace {
constexpr float kHalfPi = 1.57079632679f;

// Moves `value` towards `target` with time constant 1/rate.
float Approach(float value, float target, float rate, float dt) {
    // The exponential makes the result independent of frame rate: two steps of dt/2 land where one
    // step of dt does. At rate 10 and dt 0.016 the value covers about 15% of the gap.
    return value + (target - value) * (1.0f - std::exp(-rate * std::max(0.0f, dt)));
}

AudioSource* MakeSource(GameObject* go, const char* clip, bool loop) {
    auto* s = go->AddComponent<AudioSource>();
    s->clip = SoundSynth::Shared(clip);
    s->loop = loop;
    s->playOnAwake = false;
    s->volume = 0.0f;
    return s;
}
}  // namespace

float CarAudio::EnginePitch(float rpm) {
    return std::clamp(rpm / SoundSynth::kEngineClipRpm, kMinPitch, kMaxPitch);
}

float CarAudio::EngineLoudness(float rpmFraction, float load) {
    const float r = std::clamp(rpmFraction, 0.0f, 1.0f);
    const float l = std::clamp(load, 0.0f, 1.0f);
    // Idle without load gives 0.4 x 0.75 = 0.3, the rev limit without load 0.75, and both at full
    // 1.0.
    return (0.4f + 0.6f * r) * (0.75f + 0.25f * l);
}

float CarAudio::CrashVolume(float strength) {
    // Loudness grows with the square root of the strength, so small dents are still heard and the biggest
    // hits do not clip.
    return 0.3f + 0.7f * std::sqrt(std::clamp(strength / 10.0f, 0.0f, 1.0f));
}

float CarAudio::SlideAmount(const CarController& c) {
    const float speed = c.speedKmh() / 3.6f;
    float worst = 0.0f;
    for (const Ref<CarWheel>& ref : c.wheels) {
        const CarWheel* w = ref.get();
        if (!w || w->detached() || !w->grounded) continue;
        const float sideways = speed * std::sin(std::abs(w->slipAngle) * Mathf::Deg2Rad);
        // The floor of 1 m/s lets wheelspin count at a standstill: a slip ratio of 4 at rest reads
        // as 4 m/s, which gives (4 - 2) / 5 = 0.4.
        const float along = std::abs(w->slipRatio) * std::max(speed, 1.0f);
        worst = std::max(worst, std::max(sideways, along));
    }
    return std::clamp((worst - kScreechStart) / (kScreechFull - kScreechStart), 0.0f, 1.0f);
}

void CarAudio::PlayCrash(float strength) {
    if (!impacts || !crashClip) return;
    const double now = Time::time();
    // The gap runs from the last crash played, so dropped hits do not extend it: of hits at 0,
    // 0.10 and 0.20 s the first and third sound.
    if (now - lastCrashAt_ < kCrashGap) return;
    lastCrashAt_ = now;
    impacts->PlayOneShot(crashClip, crashVolume * CrashVolume(strength));
}

void CarAudio::PlayExplosion() {
    // Nothing in this class clears the flag, so Update treats the car as not running from here on.
    wrecked_ = true;
    StopLoops();
    if (impacts && explosionClip) impacts->PlayOneShot(explosionClip, explosionVolume);
}

float CarAudio::LandingVolume(float fallSpeed) { return 0.25f + 0.75f * AirTime::Impact(fallSpeed); }

void CarAudio::PlayLanding(float fallSpeed) {
    ++landingsHeard_;
    if (impacts && landingClip) impacts->PlayOneShot(landingClip, landingVolume * LandingVolume(fallSpeed));
}

void CarAudio::PlayCheckpoint() {
    if (impacts && checkpointClip) impacts->PlayOneShot(checkpointClip, checkpointVolume);
}

void CarAudio::StopLoops() {
    for (AudioSource* s : {engineLoad.get(), engineCoast.get(), tyres.get(), wind.get()})
        if (s) s->Stop();
    // Zeroed so that a restarted loop swells from silence instead of resuming at its old level.
    // The pause flag is cleared too, or the next SetLoopsPaused(false) would unpause stopped
    // sources.
    screech_ = 0.0f;
    wind_ = 0.0f;
    loopsPaused_ = false;
}

void CarAudio::SetLoopsPaused(bool paused) {
    // Update calls this each running frame, so only a change may reach the sources.
    if (paused == loopsPaused_) return;
    loopsPaused_ = paused;
    for (AudioSource* s : {engineLoad.get(), engineCoast.get(), tyres.get(), wind.get()}) {
        if (!s) continue;
        if (paused)
            s->Pause();
        else
            s->UnPause();
    }
}

void CarAudio::FixedUpdate() {
    const CarController* c = car.get();
    if (!c) return;
    const CarInputs& in = c->inputs();
    pedal_ = std::clamp(c->gear() < 0 ? in.brake : in.throttle, 0.0f, 1.0f);
    if (!c->canControl() || !c->engineRunning()) pedal_ = 0.0f;
}

void CarAudio::Update() {
    CarController* c = car.get();
    const bool running = c && c->isActiveAndEnabled() && c->engineRunning() && !c->showroom() && !wrecked_;
    if (!running) {
        if (c) landingsSeen_ = c->airTime().landings;  // a landing while silent is not heard later
        // Stops only when something is left to stop, so a silent car does not repeat it each
        // frame. The flag covers loops that are paused.
        if (loopsPaused_ || (engineLoad && engineLoad->isPlaying()) || (engineCoast && engineCoast->isPlaying()) ||
            (tyres && tyres->isPlaying()) || (wind && wind->isPlaying()))
            StopLoops();
        return;
    }
    // Game time stands still (the pause popup): so does the car, and so do its sounds.
    if (Time::timeScale() <= 0.0f) {
        SetLoopsPaused(true);
        return;
    }
    SetLoopsPaused(false);
    const float dt = Time::deltaTime();

    // ---- engine ----
    load_ = Approach(load_, pedal_, pedalResponse, dt);
    const float rpm = c->engineRpm();
    const float idle = c->params.engine.idleRpm;
    // At least 1, so equal idle and maximum rpm cannot divide by zero.
    const float span = std::max(1.0f, c->params.engine.maxRpm - idle);
    const float loud = engineVolume * EngineLoudness((rpm - idle) / span, load_);
    const float pitch = EnginePitch(rpm);
    if (AudioSource* s = engineLoad.get()) {
        s->pitch = pitch;
        // Sine here and cosine below keep the summed squares constant before the coasting loop's
        // 0.8: at load 0.5 both factors are 0.707.
        s->volume = loud * std::sin(load_ * kHalfPi);
        if (!s->isPlaying()) s->Play();
    }
    if (AudioSource* s = engineCoast.get()) {
        s->pitch = pitch;
        s->volume = loud * 0.8f * std::cos(load_ * kHalfPi);
        if (!s->isPlaying()) s->Play();
    }

    // ---- tyres ----
    const float slide = SlideAmount(*c);
    // Rises fast and fades slowly: from full, the screech takes about 0.5 s to sink to the 0.02
    // cut-off below. The cut-off is needed because the approach nears zero without reaching it.
    screech_ = Approach(screech_, slide, slide > screech_ ? 25.0f : 8.0f, dt);
    if (AudioSource* s = tyres.get()) {
        if (screech_ > 0.02f) {
            s->volume = tyreVolume * screech_;
            s->pitch = 0.9f + 0.25f * std::min(1.0f, c->speedKmh() / 120.0f);
            if (!s->isPlaying()) s->Play();
        } else if (s->isPlaying()) {
            s->Stop();
        }
    }

    // ---- jumps ----
    const AirTime& air = c->airTime();
    // Compares counts, not events: several landings between two frames give one thump, at the
    // speed of the latest.
    if (air.landings != landingsSeen_) {
        landingsSeen_ = air.landings;
        PlayLanding(air.landingSpeed);
    }
    // airborne() turns true only after kMinAirSeconds, so short hops raise no wind. Touching down
    // zeroes the target and the faster rate fades it.
    const float windTarget = air.airborne() ? std::min(1.0f, c->speedKmh() / 110.0f) : 0.0f;
    wind_ = Approach(wind_, windTarget, windTarget > wind_ ? 3.0f : 10.0f, dt);
    if (AudioSource* s = wind.get()) {
        if (wind_ > 0.02f) {
            s->volume = windVolume * wind_;
            s->pitch = 0.8f + 0.4f * wind_;
            if (!s->isPlaying()) s->Play();
        } else if (s->isPlaying()) {
            s->Stop();
        }
    }
}

void CarAudio::OnCollisionEnter(const Collision& collision) {
    CarController* c = car.get();
    if (!c || !c->isActiveAndEnabled()) return;
    float strength = 0.0f;
    if (c->IsDamagingCollision(collision, &strength)) PlayCrash(strength);
}

void CarAudio::OnDisable() {
    // Update cannot be relied on to silence the loops once the component is disabled.
    StopLoops();
}

CarAudio* AddCarAudio(GameObject* root, GameObject* audioObject, CarController* car) {
    auto* a = root->AddComponent<CarAudio>();
    a->car = car;
    a->engineLoad = MakeSource(audioObject, "engineLoad", true);
    a->engineCoast = MakeSource(audioObject, "engineCoast", true);
    a->tyres = MakeSource(audioObject, "tyres", true);
    a->wind = MakeSource(audioObject, "wind", true);
    a->impacts = MakeSource(audioObject, "crash", false);
    // MakeSource leaves the volume at 0 and Update sets it only for the loops, so this source
    // needs its level here.
    a->impacts->volume = 1.0f;
    a->crashClip = SoundSynth::Shared("crash");
    a->explosionClip = SoundSynth::Shared("explosion");
    a->checkpointClip = SoundSynth::Shared("chime");
    a->landingClip = SoundSynth::Shared("landing");
    return a;
}

}  // namespace engine
