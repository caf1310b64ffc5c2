// Engine-wide state (render settings, quality level, the listener, the canvas and audio-source registries) belongs
// to one engine: what one engine changes is gone for the next, and an engine made while another lives sees none of
// the other's.
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/quality_settings.h"
#include "engine/ui/canvas.h"

namespace engine {
namespace {

// Changes every piece of engine-wide state away from what a new engine starts with.
void ChangeEverything() {
    QualitySettings::SetQualityLevel(0);
    AudioListener::set_volume(0.25f);
    AudioListener::set_pause(true);
    RenderSettings::set_skybox(SkyPresets::Make(2));
    RenderSettings::set_ambientLight(Color(1, 0, 0, 1));
    RenderSettings::set_ambientIntensity(3.0f);
    RenderSettings::set_fog(true);
    RenderSettings::set_fogColor(Color(0, 1, 0, 1));
    RenderSettings::set_fogStartDistance(5.0f);
    RenderSettings::set_fogEndDistance(50.0f);
    GameObject* sun = GameObject::Create("Sun");
    RenderSettings::set_sun(sun->AddComponent<Light>());
    GameObject::CreateUI("Canvas")->AddComponent<Canvas>();
    GameObject::Create("Source")->AddComponent<AudioSource>();  // joins the registry when it wakes
}

// What a new engine (or no engine at all) reads.
void ExpectAsNew(const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 1);
    EXPECT_EQ(AudioListener::volume(), 1.0f);
    EXPECT_FALSE(AudioListener::pause());
    EXPECT_EQ(AudioListener::gain(), 1.0f);
    const RenderSettings::Values defaults;
    EXPECT_EQ(RenderSettings::skybox(), nullptr);
    EXPECT_EQ(RenderSettings::ambientLight(), defaults.ambientLight);
    EXPECT_EQ(RenderSettings::ambientIntensity(), defaults.ambientIntensity);
    EXPECT_FALSE(RenderSettings::fog());
    EXPECT_EQ(RenderSettings::fogColor(), defaults.fogColor);
    EXPECT_EQ(RenderSettings::fogStartDistance(), defaults.fogStartDistance);
    EXPECT_EQ(RenderSettings::fogEndDistance(), defaults.fogEndDistance);
    EXPECT_EQ(RenderSettings::sun(), nullptr);
    EXPECT_TRUE(Canvas::ActiveCanvases().empty());
    EXPECT_TRUE(AudioSource::all().empty());
}

void ExpectChanged(const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
    EXPECT_EQ(AudioListener::volume(), 0.25f);
    EXPECT_TRUE(AudioListener::pause());
    EXPECT_EQ(AudioListener::gain(), 0.0f);
    ASSERT_NE(RenderSettings::skybox(), nullptr);
    EXPECT_EQ(RenderSettings::skybox()->name, "Sky Dusk");
    EXPECT_EQ(RenderSettings::ambientLight(), Color(1, 0, 0, 1));
    EXPECT_EQ(RenderSettings::ambientIntensity(), 3.0f);
    EXPECT_TRUE(RenderSettings::fog());
    EXPECT_EQ(RenderSettings::fogColor(), Color(0, 1, 0, 1));
    EXPECT_EQ(RenderSettings::fogStartDistance(), 5.0f);
    EXPECT_EQ(RenderSettings::fogEndDistance(), 50.0f);
    ASSERT_NE(RenderSettings::sun(), nullptr);
    EXPECT_EQ(RenderSettings::sun()->gameObject()->name(), "Sun");
    EXPECT_EQ(Canvas::ActiveCanvases().size(), 1u);
    EXPECT_EQ(AudioSource::all().size(), 1u);
}

TEST(EngineState, ANewEngineStartsCleanAfterAnotherOneChangedEverything) {
    {
        Engine first;
        ExpectAsNew("a first engine");
        ChangeEverything();
        first.StepFrames(2);
        ExpectChanged("the first engine after its changes");
    }
    Engine next;
    ExpectAsNew("the next engine");
}

TEST(EngineState, AnEngineMadeWhileAnotherLivesSeesNoneOfItsState) {
    Engine outer;
    ChangeEverything();
    {
        Engine inner;
        ExpectAsNew("an engine made inside another");
        // The inner engine's own changes stay its own.
        ChangeEverything();
        AudioListener::set_volume(0.75f);
        inner.StepFrames(1);
        EXPECT_EQ(AudioListener::volume(), 0.75f);
    }
    ExpectChanged("the outer engine once the inner one is gone");
    outer.StepFrames(1);
    ExpectChanged("the outer engine after a frame");
}

TEST(EngineState, WithoutAnEngineReadsGiveTheDefaultsAndChangesAreRefused) {
    ASSERT_EQ(Engine::CurrentOrNull(), nullptr);
    ExpectAsNew("no engine");
    {
        LogCapture log;
        AudioListener::set_volume(0.1f);
        RenderSettings::set_fog(true);
        QualitySettings::SetQualityLevel(2);
        EXPECT_TRUE(log.Contains("no engine is running: AudioListener::volume was not set"));
        EXPECT_TRUE(log.Contains("no engine is running: RenderSettings::fog was not set"));
        EXPECT_TRUE(log.Contains("no engine is running: the quality level was not set"));
    }
    ExpectAsNew("no engine, after refused changes");
    Engine e;
    ExpectAsNew("the first engine after refused changes");
}

TEST(EngineState, ComponentsLeaveTheRegistriesOfTheirOwnEngine) {
    Engine e;
    GameObject* canvasObject = GameObject::CreateUI("Canvas");
    Canvas* canvas = canvasObject->AddComponent<Canvas>();
    auto* source = GameObject::Create("Source")->AddComponent<AudioSource>();
    ASSERT_EQ(Canvas::ActiveCanvases(), std::vector<Canvas*>{canvas});
    ASSERT_EQ(AudioSource::all(), std::vector<AudioSource*>{source});

    canvasObject->SetActive(false);
    EXPECT_TRUE(Canvas::ActiveCanvases().empty());
    canvasObject->SetActive(true);
    EXPECT_EQ(Canvas::ActiveCanvases(), std::vector<Canvas*>{canvas});

    Destroy(source->gameObject());
    Destroy(canvasObject);
    e.StepFrames(1);
    EXPECT_TRUE(Canvas::ActiveCanvases().empty());
    EXPECT_TRUE(AudioSource::all().empty());
}

}  // namespace
}  // namespace engine
