// One engine frame of 1,000 objects with three components each: every component has an Update and a LateUpdate,
// one of the three also a FixedUpdate; each frame is 1/60 s, so one fixed step runs per frame.
#include <benchmark/benchmark.h>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

using namespace engine;

namespace {

class Spinner : public Component {
    STL_COMPONENT(Spinner)
public:
    float angle = 0;
    void Update() override { angle += 90.0f * Time::deltaTime(); }
    void LateUpdate() override { angle = angle > 360 ? angle - 360 : angle; }
};

class Mover : public Component {
    STL_COMPONENT(Mover)
public:
    Vector3 velocity{1, 0, 0};
    Vector3 position;
    void Update() override { position = position + velocity * Time::deltaTime(); }
    void LateUpdate() override { velocity.y = -velocity.y; }
};

class Body : public Component {
    STL_COMPONENT(Body)
public:
    float speed = 0;
    void FixedUpdate() override { speed += 9.81f * Time::fixedDeltaTime(); }
    void Update() override { speed *= 0.999f; }
    void LateUpdate() override { speed = speed > 100 ? 100 : speed; }
};

void BM_Frame1000Objects(benchmark::State& state) {
    Engine engine;
    for (int i = 0; i < 1000; ++i) {
        auto* go = GameObject::Create("obj");
        go->AddComponent<Spinner>();
        go->AddComponent<Mover>();
        go->AddComponent<Body>();
    }
    engine.StepFrames(2);  // Start runs
    for (auto _ : state) {
        engine.RunFrame(1.0 / 60.0);
    }
    state.counters["components"] = 3000;
}
BENCHMARK(BM_Frame1000Objects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
