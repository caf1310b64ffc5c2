// A hand-driven engine with the simulated SDKs in their automatic mode (the way the game runs them), their
// files in a temporary folder and the shipped deployment settings installed.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/wall_clock.h"
#include "engine/log/log.h"
#include "engine/time/time.h"
#include "sdk/deployment.h"
#include "sdk/sdk_registry.h"
#include "sdk/sim/simulated_ad_network.h"
#include "sdk/sim/simulated_attribution.h"
#include "sdk/sim/simulated_firebase.h"
#include "sdk/sim/simulated_mediation.h"
#include "support/simulated_services.h"
#include "support/test_engine.h"

namespace sdk_test {

// Gives a test a running engine whose simulated SDKs work against a fixed wall clock and a
// temporary folder. The constructor sets the clock before it installs the SDKs, and the destructor
// undoes both in reverse order.
class SdkTest : public testing_support::EngineTest {
  protected:
    SdkTest() {
        engine::SetWallClock(
            std::make_shared<engine::ManualWallClock>(engine::CivilTime{2026, 12, 22, 10, 0, 0}));
        sims_.Install(dir_.path(), /*scripted=*/false);
        mainThread_ = std::this_thread::get_id();
    }
    // The body runs before the members and the engine base are destroyed, so the SDKs are shut
    // down while their folder and the engine still exist.
    ~SdkTest() override {
        sims_.Reset();
        engine::SetWallClock(nullptr);
    }

    // A last line without a line break still counts, and a final line break adds no empty line. A
    // file that cannot be opened gives an empty list.
    static std::vector<std::string> ReadLines(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static std::string ReadAll(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    testing_support::TempDir dir_;
    testing_support::SimulatedServices sims_;
    std::thread::id mainThread_;
};

}  // namespace sdk_test
