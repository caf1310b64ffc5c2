// The outside services of a test run: the shipped deployment settings and the simulated SDKs writing into a
// test's folder. Install() sets both up; Reset() (or the destructor) takes them down again, SDKs first.
#pragma once

#include <filesystem>

#include "sdk/sdk_registry.h"

namespace testing_support {

class SimulatedServices {
public:
    SimulatedServices() = default;
    ~SimulatedServices() { Reset(); }
    SimulatedServices(const SimulatedServices&) = delete;
    SimulatedServices& operator=(const SimulatedServices&) = delete;

    // Installs config/deployment.json (a test failure when it does not load) and the simulated SDKs, scripted
    // (each load and display decided by the test) or automatic.
    void Install(const std::filesystem::path& dataFolder, bool scripted);
    void Reset();

    engine::sdk::SimulatedSdks* operator->() { return &sims_; }
    const engine::sdk::SimulatedSdks* operator->() const { return &sims_; }

private:
    engine::sdk::SimulatedSdks sims_;
    bool installed_ = false;
};

}  // namespace testing_support
