// Engine-wide state (render settings, quality level, the listener, the canvas and audio-source registries) belongs
// to one engine: what one engine changes is gone for the next, and an engine made while another lives sees none of
// the other's.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/quality_settings.h"
#include "engine/ui/canvas.h"

namespace engine {
namespace {

// Changes every piece of engine-wide state away from what a new engine starts with.
void ChangeEverything() {
    // Needs a running engine, since changes are refused without one. Each value must differ from
    // the Snapshot default and match kChanged: a new piece of state has to be added here, in
    // Snapshot, in Read and in kChanged, or a leak of it goes unnoticed.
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

// Everything the state accessors read, at once.
struct Snapshot {
    // The member defaults are the expected state of a new engine, since kNew is built from them.
    // The ones taken from RenderSettings::Values follow that struct if its defaults change.
    int quality = 1;
    float volume = 1.0f, gain = 1.0f;
    bool pause = false;
    std::string sky;  // the skybox material's name, "" for none
    Color ambient = RenderSettings::Values{}.ambientLight;
    float ambientIntensity = RenderSettings::Values{}.ambientIntensity;
    bool fog = false;
    Color fogColor = RenderSettings::Values{}.fogColor;
    float fogStart = RenderSettings::Values{}.fogStartDistance, fogEnd = RenderSettings::Values{}.fogEndDistance;
    std::string sun;  // the sun's object, "" for none
    size_t canvases = 0, sources = 0;
    // Compares all members, floats exactly; that works because the values are set and read back
    // without arithmetic.
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
    // gtest prints a failed comparison through this operator, so the message names the differing
    // setting.
    friend std::ostream& operator<<(std::ostream& o, const Snapshot& s) {
        auto c = [&](const Color& x) { o << "(" << x.r << " " << x.g << " " << x.b << " " << x.a << ")"; };
        o << "quality " << s.quality << ", volume " << s.volume << ", gain " << s.gain << ", pause " << s.pause
          << ", sky '" << s.sky << "', ambient ";
        c(s.ambient);
        o << " x" << s.ambientIntensity << ", fog " << s.fog << " ";
        c(s.fogColor);
        o << " " << s.fogStart << ".." << s.fogEnd << ", sun '" << s.sun << "', canvases " << s.canvases
          << ", sources " << s.sources;
        return o;
    }
};

Snapshot Read() {
    Snapshot s;
    s.quality = QualitySettings::GetQualityLevel();
    s.volume = AudioListener::volume();
    // Differs from volume when paused: after ChangeEverything the volume is still 0.25 but the
    // gain is 0.
    s.gain = AudioListener::gain();
    s.pause = AudioListener::pause();
    // The material and the sun are compared by name, because each engine's ChangeEverything makes
    // its own objects and pointers would never match kChanged. A missing one reads as "".
    s.sky = RenderSettings::skybox() ? RenderSettings::skybox()->name : "";
    s.ambient = RenderSettings::ambientLight();
    s.ambientIntensity = RenderSettings::ambientIntensity();
    s.fog = RenderSettings::fog();
    s.fogColor = RenderSettings::fogColor();
    s.fogStart = RenderSettings::fogStartDistance();
    s.fogEnd = RenderSettings::fogEndDistance();
    s.sun = RenderSettings::sun() ? RenderSettings::sun()->gameObject()->name() : "";
    s.canvases = Canvas::ActiveCanvases().size();
    s.sources = AudioSource::all().size();
    return s;
}

// What a new engine (or no engine at all) reads.
const Snapshot kNew{};
// What ChangeEverything leaves.
const Snapshot kChanged{0, 0.25f, 0.0f, true, "Sky Dusk", Color(1, 0, 0, 1), 3.0f, true, Color(0, 1, 0, 1), 5.0f,
                        50.0f, "Sun", 1, 1};

TEST(EngineState, ANewEngineStartsCleanAfterAnotherOneChangedEverything) {
    {
        // The inner scope destroys this engine before the next one is made, so the two never
        // overlap.
        Engine first;
        EXPECT_EQ(Read(), kNew) << "a first engine";
        ChangeEverything();
        // Frames run in between, so the values must also survive stepping, not just be readable
        // right after they are set.
        first.StepFrames(2);
        EXPECT_EQ(Read(), kChanged) << "the first engine after its changes";
    }
    Engine next;
    EXPECT_EQ(Read(), kNew) << "the next engine";
}

TEST(EngineState, AnEngineMadeWhileAnotherLivesSeesNoneOfItsState) {
    Engine outer;
    ChangeEverything();
    {
        // The static accessors now answer for this engine, until its destruction hands them back
        // to the outer one.
        Engine inner;
        EXPECT_EQ(Read(), kNew) << "an engine made inside another";
        // The inner engine's own changes stay its own.
        ChangeEverything();
        // Both engines hold 0.25 after ChangeEverything, so a leak between them would not show.
        // 0.75 is a value only the inner engine has.
        AudioListener::set_volume(0.75f);
        inner.StepFrames(1);
        EXPECT_EQ(AudioListener::volume(), 0.75f);
    }
    // The volume must read 0.25, not 0.75, and each registry must hold one entry, not two.
    EXPECT_EQ(Read(), kChanged) << "the outer engine once the inner one is gone";
    outer.StepFrames(1);
    EXPECT_EQ(Read(), kChanged) << "the outer engine after a frame";
}

TEST(EngineState, WithoutAnEngineReadsGiveTheDefaultsAndChangesAreRefused) {
    // An engine left running would accept the changes below and make the rest meaningless, so the
    // test stops here.
    ASSERT_EQ(Engine::CurrentOrNull(), nullptr);
    EXPECT_EQ(Read(), kNew) << "no engine";
    {
        LogCapture log;
        AudioListener::set_volume(0.1f);
        RenderSettings::set_fog(true);
        // Level 2, like the volume and fog above, differs from its default, so a change that got
        // through would show in the next Read.
        QualitySettings::SetQualityLevel(2);
        EXPECT_TRUE(log.Contains("no engine is running: AudioListener::volume was not set"));
        EXPECT_TRUE(log.Contains("no engine is running: RenderSettings::fog was not set"));
        EXPECT_TRUE(log.Contains("no engine is running: the quality level was not set"));
    }
    EXPECT_EQ(Read(), kNew) << "no engine, after refused changes";
    // A refused change is dropped, not kept for the next engine to pick up.
    Engine e;
    EXPECT_EQ(Read(), kNew) << "the first engine after refused changes";
}

TEST(EngineState, ComponentsLeaveTheRegistriesOfTheirOwnEngine) {
    Engine e;
    GameObject* canvasObject = GameObject::CreateUI("Canvas");
    Canvas* canvas = canvasObject->AddComponent<Canvas>();
    auto* source = GameObject::Create("Source")->AddComponent<AudioSource>();
    // Comparing whole vectors also catches a component that is registered twice, which a check for
    // its presence would miss.
    ASSERT_EQ(Canvas::ActiveCanvases(), std::vector<Canvas*>{canvas});
    ASSERT_EQ(AudioSource::all(), std::vector<AudioSource*>{source});

    canvasObject->SetActive(false);
    // No frame has run: deactivation takes the canvas out at once, and activation below puts it
    // back exactly once.
    EXPECT_TRUE(Canvas::ActiveCanvases().empty());
    canvasObject->SetActive(true);
    EXPECT_EQ(Canvas::ActiveCanvases(), std::vector<Canvas*>{canvas});

    Destroy(source->gameObject());
    Destroy(canvasObject);
    // Destroy only takes effect at the end of a frame, so the registries are read after one.
    e.StepFrames(1);
    EXPECT_TRUE(Canvas::ActiveCanvases().empty());
    EXPECT_TRUE(AudioSource::all().empty());
}

// The cameras found are the enabled ones on active, live objects, in the order of the objects (then by depth),
// whether made, copied or taken away; another engine's cameras are not among them.
TEST(EngineState, CamerasAreFoundInObjectOrderThenByDepth) {
    Engine e;
    auto make = [](const char* name, float depth) {
        Camera* c = GameObject::Create(name)->AddComponent<Camera>();
        c->depth = depth;
        return c;
    };
    Camera* a = make("A", 1);
    Camera* b = make("B", 0);
    Camera* c = make("C", 1);
    // The lowest depth comes first: b has 0. a and c tie at 1 and keep the order in which their
    // objects were made.
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{b, a, c}));
    EXPECT_EQ(Camera::main(), nullptr);
    c->gameObject()->set_tag("MainCamera");
    a->gameObject()->set_tag("MainCamera");
    // c was tagged first, yet a wins: the choice follows camera order, not the order of tagging.
    EXPECT_EQ(Camera::main(), a);

    a->set_enabled(false);
    b->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::allCameras(), std::vector<Camera*>{c});
    // a still has its tag but is disabled, so the next tagged camera takes over.
    EXPECT_EQ(Camera::main(), c);

    c->fieldOfView = 35.0f;
    c->cullingMask = 6;
    // Given a component, Instantiate returns the matching component of the copy. The copy ties
    // with c at depth 1 and, made later, is listed after it.
    Camera* copy = Instantiate(c);
    EXPECT_EQ(copy->fieldOfView, 35.0f);
    EXPECT_EQ(copy->cullingMask, 6);
    EXPECT_EQ(copy->depth, 1.0f);
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{c, copy}));

    Destroy(c->gameObject());
    EXPECT_EQ(Camera::allCameras(), std::vector<Camera*>{copy});  // asked to go: no longer found
    e.StepFrames(1);
    // Nobody tagged the copy by hand: it took the tag over from c's object.
    EXPECT_EQ(Camera::main(), copy);
    {
        Engine other;
        EXPECT_TRUE(Camera::allCameras().empty());
        make("Other", 0);
        EXPECT_EQ(Camera::allCameras().size(), 1u);
    }
    a->set_enabled(true);
    b->gameObject()->SetActive(true);
    // a and b return to the places their depth and object order give them; being enabled again
    // last does not move them behind the copy.
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{b, a, copy}));
}

}  // namespace
}  // namespace engine
