// CarAudio: the car's sounds. Sits on the car's root object next to the CarController; its sources sit on the
// car's "Audio" child (AddCarAudio puts them there, from the car builder).
//
//   engine     two loops of the same engine, one pulling (on the throttle) and one coasting, both played at
//              pitch = rpm / SoundSynth::kEngineClipRpm, so the note follows the engine speed continuously (the
//              SDL mixer re-pitches looping voices while they play). The throttle crossfades them with equal
//              power; loudness rises with the engine speed and a little with load. The pedal is read in the
//              fixed step (what the drivetrain is given in the physics step that follows, whoever set it) and
//              smoothed over ~0.1 s so a tap does not click. In reverse the brake pedal is the throttle.
//   tyres      a screech loop whose volume follows how fast the tyres slide over the road (sideways: speed x
//              sin(slip angle); along: slip ratio x speed, i.e. wheelspin and locked wheels), over the grounded
//              wheels, the worst one counting. Quiet below kScreechStart m/s of sliding, full at kScreechFull.
//   crash      one one-shot per damaging collision (the car's own damage filter decides), its volume rising with
//              the damage strength (CrashVolume). Hits closer than kCrashGap seconds (game time) after a crash
//              are heard as part of it: the body and cabin boxes often report the same impact twice.
//   explosion  PlayExplosion: the blast, and the engine and tyres fall silent for good (the car is wrecked).
//   checkpoint PlayCheckpoint: the chime of a checkpoint passed.
//   jumps      in the air (AirTime: no wheel on the ground for a moment) a wind loop swells with the car's
//              speed; the landing thumps, as loud as the car comes down hard (LandingVolume of its fall speed).
//
// The engine and tyres are silent while the car's engine is off, in the showroom, or the controller is
// disabled, and pause while game time stands still (the pause popup). Everything goes through AudioSource, so
// the master volume (AudioListener) applies and a run without an audio device behaves the same.
#pragma once

#include <memory>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {

class AudioClip;
class AudioSource;
class CarController;
class GameObject;
struct Collision;

class CarAudio : public Component {
    STL_COMPONENT(CarAudio)
public:
    static constexpr float kScreechStart = 2.0f;  // m/s of sliding
    static constexpr float kScreechFull = 7.0f;
    static constexpr float kCrashGap = 0.12f;      // s
    static constexpr float kMinPitch = 0.3f;
    static constexpr float kMaxPitch = 3.2f;

    // ---- designer data (set by AddCarAudio) ----
    Ref<CarController> car;
    Ref<AudioSource> engineLoad;   // looping, clip SoundSynth "engineLoad"
    Ref<AudioSource> engineCoast;  // looping, clip "engineCoast"
    Ref<AudioSource> tyres;        // looping, clip "tyres"
    Ref<AudioSource> impacts;      // one-shots: crash, explosion, checkpoint, landing
    Ref<AudioSource> wind;         // looping, clip "wind"
    std::shared_ptr<AudioClip> crashClip;
    std::shared_ptr<AudioClip> explosionClip;
    std::shared_ptr<AudioClip> checkpointClip;
    std::shared_ptr<AudioClip> landingClip;
    float engineVolume = 0.55f;
    float tyreVolume = 0.6f;
    float crashVolume = 1.0f;
    float explosionVolume = 1.0f;
    float checkpointVolume = 0.7f;
    float landingVolume = 0.9f;
    float windVolume = 0.5f;
    float pedalResponse = 10.0f;  // 1/s

    // ---- the mapping, exposed for tuning and tests ----
    // Pitch of the engine loops at `rpm`.
    static float EnginePitch(float rpm);
    // 0..1 loudness of the engine at `rpmFraction` (0 idle .. 1 rev limit) and `load` (0..1 smoothed pedal).
    static float EngineLoudness(float rpmFraction, float load);
    // 0..1 volume scale of a crash of damage strength `strength` (0..10, as the damage filter reports it).
    static float CrashVolume(float strength);
    // 0..1: how hard the car's tyres slide now.
    static float SlideAmount(const CarController& car);
    // 0..1 volume scale of a landing at `fallSpeed` m/s downwards (a hop is soft, never silent).
    static float LandingVolume(float fallSpeed);

    void PlayCrash(float strength);
    void PlayExplosion();
    void PlayCheckpoint();
    void PlayLanding(float fallSpeed);
    bool wrecked() const { return wrecked_; }
    float windLevel() const { return wind_; }
    int landingsHeard() const { return landingsHeard_; }
    float load() const { return load_; }
    float screech() const { return screech_; }

    void FixedUpdate() override;
    void Update() override;
    void OnCollisionEnter(const Collision& collision) override;
    void OnDisable() override;

private:
    void StopLoops();
    void SetLoopsPaused(bool paused);

    float pedal_ = 0;
    float load_ = 0;
    float screech_ = 0;
    float wind_ = 0;
    int landingsSeen_ = 0;   // the car's landing count already answered
    int landingsHeard_ = 0;
    bool wrecked_ = false;
    bool loopsPaused_ = false;
    double lastCrashAt_ = -1e9;
};

// Puts the car's sources on `audioObject` (the car's "Audio" child) and a CarAudio wired to them and to
// `car` on the car's root.
CarAudio* AddCarAudio(GameObject* root, GameObject* audioObject, CarController* car);

}  // namespace engine
