// The keyboard autopilot presses only what a keyboard has (steering full left, none or full right; gas and brake
// on or off), each change lands 0.15 s after it was decided, a steering key is held at least 0.1 s, and the
// share of time a steering key is down follows the steering the smooth autopilot asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/game_object.h"
#include "game/session/autopilot.h"
#include "support/test_engine.h"

namespace levels_test {
namespace {

class AutopilotKeys : public testing_support::EngineTest {
protected:
    game::Autopilot* Pilot() {
        auto* go = engine::GameObject::Create("Autopilot");
        auto* a = go->AddComponent<game::Autopilot>();
        a->style = game::AutopilotStyle::Keyboard;
        return a;
    }
};

TEST_F(AutopilotKeys, OnlyKeysLateByTheReactionDelayAndTappedAtAHandsPace) {
    game::Autopilot* a = Pilot();
    const double dt = 1.0 / 60.0;
    std::vector<engine::CarInputs> out;
    // 0 to 2 s: gas and a gentle right (0.3); from 2 s: off the gas, brake hard.
    for (int i = 0; i < 5 * 60; ++i) {
        const double t = i * dt;
        engine::CarInputs smooth;
        smooth.steer = 0.3f;
        if (t < 2.0) smooth.throttle = 0.6f;
        else smooth.brake = 0.8f;
        out.push_back(a->Keys(smooth, t));
    }
    int steerOn = 0, lastChange = -1000, firstGas = -1, brakeAt = -1, gasOffAt = -1;
    for (size_t i = 0; i < out.size(); ++i) {
        const engine::CarInputs& k = out[i];
        EXPECT_TRUE(k.steer == -1 || k.steer == 0 || k.steer == 1) << i;
        EXPECT_TRUE(k.throttle == 0 || k.throttle == 1) << i;
        EXPECT_TRUE(k.brake == 0 || k.brake == 1) << i;
        if (k.steer == 1) ++steerOn;
        if (i > 0 && k.steer != out[i - 1].steer) {
            EXPECT_GE(static_cast<int>(i) - lastChange, 6) << "a steering key held under 0.1 s at frame " << i;
            lastChange = static_cast<int>(i);
        }
        if (firstGas < 0 && k.throttle == 1) firstGas = static_cast<int>(i);
        if (gasOffAt < 0 && i > 60 && k.throttle == 0) gasOffAt = static_cast<int>(i);
        if (brakeAt < 0 && k.brake == 1) brakeAt = static_cast<int>(i);
    }
    EXPECT_EQ(firstGas, 9) << "the gas goes down 0.15 s (9 frames) after the first decision";
    EXPECT_EQ(gasOffAt, 120 + 9) << "and comes up 0.15 s after the decision at 2 s";
    EXPECT_EQ(brakeAt, 120 + 9);
    EXPECT_NEAR(steerOn / static_cast<double>(out.size()), 0.3, 0.08) << "steering key down 30 % of the time";
}

TEST_F(AutopilotKeys, StyleNamesOfTheCommandLine) {
    EXPECT_EQ(game::ParseAutopilotStyle("smooth"), game::AutopilotStyle::Smooth);
    EXPECT_EQ(game::ParseAutopilotStyle("keyboard"), game::AutopilotStyle::Keyboard);
    EXPECT_FALSE(game::ParseAutopilotStyle("Keyboard").has_value());
    EXPECT_FALSE(game::ParseAutopilotStyle("").has_value());
}

}  // namespace
}  // namespace levels_test
