// The car's sounds on a real physics world and the shipped car catalogue, heard through a recording device:
// the engine note and loudness follow rpm and throttle, damaging hits crash once each as loud as they are hard,
// sliding tyres screech, the pause freezes the loops, the explosion silences the car for good.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../vehicle/car_world.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/physics/collision.h"
#include "engine/time/time.h"
#include "recording_device.h"
#include "vehicle/car_audio.h"
#include "vehicle/vehicle_rules.h"

namespace {

using audio_testing::RecordingAudioDevice;
using namespace engine;

// Plays a car's sounds into a recording device and compares what the device noted with the car's
// own state. The fixture puts the device in place before a test spawns its car and installs this
// recorder as the player's rules, so damaging hits leave their strengths here in order of arrival.
// Tests then settle or drive the car, look voices up by clip name and check pitch, volume and
// count. The nth crash voice is matched with the nth recorded strength, so both lists must stay in
// step.
struct HitRecorder : VehicleRules {
    std::vector<float> strengths;
    void OnDamagingCollision(CarController&, const Collision&, float strength) override {
        strengths.push_back(strength);
    }
};

class CarAudioTest : public vehicle_testing::CarWorld {
protected:
    void SetUp() override {
        CarWorld::SetUp();
        device = engine().EmplaceSubsystem<RecordingAudioDevice>();
        AddGround();
        rules = std::make_shared<HitRecorder>();
        vehicles().playerRules = rules;
    }
    // The time scale is global, so a test that ended while paused would hand a frozen clock to the
    // next one.
    void TearDown() override { Time::set_timeScale(1); }
    // A heavy box fired at the car's flank.
    void Fire(CarController* car, float speed) {
        GameObject* go = GameObject::Create("Projectile");
        // The offset and the velocity use world axes: the box starts 4 units towards -x and flies
        // towards +x. At speed 9 it covers that gap in under 0.45 s, well within the 1.5 s the
        // tests then drive.
        go->transform()->set_position(car->transform()->position() + Vector3(-4, 0.6f, 0));
        go->AddComponent<BoxCollider>()->size = {0.8f, 0.8f, 0.8f};
        auto* rb = go->AddComponent<Rigidbody>();
        rb->mass = 900;
        // Without gravity the box keeps its height and meets the body instead of dropping to the
        // ground on the way.
        rb->useGravity = false;
        rb->set_velocity({speed, 0, 0});
    }
    RecordingAudioDevice* device = nullptr;
    std::shared_ptr<HitRecorder> rules;
};

TEST_F(CarAudioTest, EngineNoteAndLoudnessFollowRpmAndThrottle) {
    CarController* car = SpawnSedan();
    ASSERT_NE(car->GetComponent<CarAudio>(), nullptr) << "every built car carries its sounds";
    Settle(car);
    const uint64_t pullId = device->Live("engineLoad");
    const uint64_t coastId = device->Live("engineCoast");
    ASSERT_TRUE(pullId && coastId) << "a running engine is heard";
    // Looks the voice up afresh on each call, because a new Play can reallocate the device's list
    // and leave a kept pointer dangling.
    auto pull = [&] { return &(*device)[pullId]; };
    auto coast = [&] { return &(*device)[coastId]; };
    const float idleRpm = car->engineRpm();
    EXPECT_FLOAT_EQ(pull()->pitch, CarAudio::EnginePitch(idleRpm));
    EXPECT_FLOAT_EQ(coast()->pitch, pull()->pitch);
    EXPECT_GT(coast()->volume, pull()->volume) << "off the throttle the coasting engine dominates";
    const float idlePitch = pull()->pitch;
    const float idleLoudness = pull()->volume + coast()->volume;

    Drive(car, {1, 0, 0, 0}, 2.5f);
    const float rpm = car->engineRpm();
    ASSERT_GT(rpm, idleRpm + 1500) << "the car should be pulling";
    EXPECT_FLOAT_EQ(pull()->pitch, CarAudio::EnginePitch(rpm));
    // The pitch is the plain ratio to the rpm of the clip, which holds only while the result lies
    // between kMinPitch and kMaxPitch.
    EXPECT_NEAR(pull()->pitch, rpm / SoundSynth::kEngineClipRpm, 1e-4f);
    EXPECT_GT(pull()->pitch, idlePitch * 1.5f);
    EXPECT_GT(pull()->volume, coast()->volume) << "on the throttle the pulling engine dominates";
    EXPECT_GT(pull()->volume + coast()->volume, idleLoudness);

    Drive(car, {}, 1.0f);
    EXPECT_GT(coast()->volume, pull()->volume);
    EXPECT_EQ(device->Count("engineLoad"), 1u) << "the loop is re-pitched, never restarted";
    EXPECT_EQ(device->Count("engineCoast"), 1u);
    // The device counts SetPitch calls per voice, so this shows the one loop following the rpm in
    // many small steps.
    EXPECT_GT(pull()->pitchChanges, 60);
}

TEST_F(CarAudioTest, EachDamagingHitCrashesOnceAsLoudAsItIsHard) {
    CarController* car = SpawnSedan();
    Settle(car);
    ASSERT_EQ(device->Count("crash"), 0u);

    Fire(car, 9.0f);
    Drive(car, {}, 1.5f);
    ASSERT_EQ(rules->strengths.size(), 1u) << "the soft hit should count as damage once";
    ASSERT_EQ(device->Count("crash"), 1u);
    // startVolume keeps what Play was given, while volume can be overwritten by later syncs.
    const float soft = device->Of("crash")[0].startVolume;
    EXPECT_FLOAT_EQ(soft, CarAudio::CrashVolume(rules->strengths[0]));

    // Fire reads the car's position again, so this box starts beside wherever the first hit left
    // the car.
    Fire(car, 30.0f);
    Drive(car, {}, 1.5f);
    ASSERT_EQ(rules->strengths.size(), 2u);
    ASSERT_EQ(device->Count("crash"), 2u);
    const float hard = device->Of("crash")[1].startVolume;
    EXPECT_FLOAT_EQ(hard, CarAudio::CrashVolume(rules->strengths[1]));
    EXPECT_GT(rules->strengths[1], rules->strengths[0]);
    EXPECT_GT(hard, soft);

    // Half the master volume, half as loud.
    AudioListener::set_volume(0.5f);
    // Called directly, without a collision: strengths stays at two entries while the device gains
    // a third crash voice. The strength is the same as for the hard hit, so only the master volume
    // can make the difference.
    car->GetComponent<CarAudio>()->PlayCrash(rules->strengths[1]);
    EXPECT_FLOAT_EQ(device->Of("crash")[2].startVolume, hard * 0.5f);
}

TEST(CarAudioMapping, CrashVolumeRisesWithStrengthWithinBounds) {
    // Starting from 0 with a strict comparison means that even a hit of strength 0 must be
    // audible. The list stops at 10 because the volume reaches its cap of 1 there, and a larger
    // strength would no longer rise.
    float last = 0;
    for (float s : {0.0f, 0.5f, 1.0f, 2.5f, 5.0f, 10.0f}) {
        const float v = CarAudio::CrashVolume(s);
        EXPECT_GT(v, last) << s;
        last = v;
    }
    EXPECT_FLOAT_EQ(CarAudio::CrashVolume(10.0f), 1.0f);
    EXPECT_FLOAT_EQ(CarAudio::CrashVolume(25.0f), 1.0f);
    EXPECT_FLOAT_EQ(CarAudio::EnginePitch(SoundSynth::kEngineClipRpm), 1.0f);
    EXPECT_FLOAT_EQ(CarAudio::EnginePitch(0), CarAudio::kMinPitch);
    EXPECT_FLOAT_EQ(CarAudio::EnginePitch(1e6f), CarAudio::kMaxPitch);
}

TEST_F(CarAudioTest, SlidingTyresScreechAndRollingTyresDoNot) {
    CarController* car = SpawnSedan();
    Settle(car);
    Drive(car, {1, 0, 0, 0}, 3.0f);
    EXPECT_EQ(device->Live("tyres"), 0u) << "a straight run on grippy tyres is quiet";
    ASSERT_GT(car->speedKmh(), 50);

    // Handbrake and full lock at speed: the rear locks and the car slides.
    float loudest = 0;
    Drive(car, {0, 0, 1, 1}, 1.0f, [&] {
        // Keeps the maximum over the whole slide, since the screech may have faded or ended by the
        // last frame. Live gives 0 when no tyre voice plays, and indexing the device with 0 would
        // throw.
        if (uint64_t v = device->Live("tyres")) loudest = std::max(loudest, (*device)[v].volume);
        return false;
    });
    EXPECT_GT(loudest, 0.2f) << "a slide screeches";

    Drive(car, {0, 1, 0, 1}, 6.0f);
    // The car must have almost stopped first, or tyres still sliding could fail the silence check
    // below.
    ASSERT_LT(car->speedKmh(), 3.0f);
    Drive(car, {}, 0.5f);
    EXPECT_EQ(device->Live("tyres"), 0u) << "a car at rest is silent";
}

TEST_F(CarAudioTest, PauseFreezesTheLoopsAndTheExplosionSilencesTheCar) {
    CarController* car = SpawnSedan();
    Settle(car);
    const uint64_t pull = device->Live("engineLoad");
    ASSERT_TRUE(pull);
    Time::set_timeScale(0);
    Frames(2);
    // A paused voice still counts as live in the device, so the flag is read directly. Using the
    // same id after the pause proves that the loop resumed and was not replaced by a new voice.
    EXPECT_TRUE((*device)[pull].paused);
    Time::set_timeScale(1);
    Frames(1);
    EXPECT_FALSE((*device)[pull].paused);
    EXPECT_FALSE((*device)[pull].stopped);

    car->GetComponent<CarAudio>()->PlayExplosion();
    EXPECT_EQ(device->Count("explosion"), 1u);
    // Full throttle gives the engine every reason to sound again. A loop leaves Live only through
    // Stop, and the count of 1 below rules out a second start.
    Drive(car, {1, 0, 0, 0}, 1.0f);
    EXPECT_EQ(device->Live("engineLoad"), 0u);
    EXPECT_EQ(device->Live("engineCoast"), 0u);
    EXPECT_EQ(device->Count("engineLoad"), 1u) << "a wrecked engine does not start again";
}

TEST_F(CarAudioTest, AShowroomCarIsSilent) {
    CarController* car = SpawnSedan();
    car->SetShowroomMode();
    // Gives the engine loops 30 frames in which to start, so the silence is not just that of a car
    // that has not yet updated.
    Frames(30);
    EXPECT_EQ(device->Live("engineLoad"), 0u);
    EXPECT_EQ(device->Live("engineCoast"), 0u);
}

}  // namespace
