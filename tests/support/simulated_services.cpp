/*
 * Puts the deployment settings and the simulated SDKs in place for one test and takes them down
 * again, with installed_ tying each teardown to an earlier install.
 */
#include "support/simulated_services.h"

#include <gtest/gtest.h>

#include <optional>

#include "sdk/deployment.h"
#include "support/test_engine.h"

namespace testing_support {

void SimulatedServices::Install(const std::filesystem::path& dataFolder, bool scripted) {
    auto deployment = engine::sdk::LoadDeployment(SourceDir() / "config" / "deployment.json");
    EXPECT_TRUE(deployment.ok()) << deployment.error;
    engine::sdk::Deployment::Install(deployment.value);
    sims_ = engine::sdk::InstallSimulatedSdks(dataFolder, scripted);
    installed_ = true;
}

void SimulatedServices::Reset() {
    // The destructor calls this too, so a second call must find nothing to do.
    if (!installed_) return;
    installed_ = false;
    engine::sdk::Sdks::Reset();
    sims_ = {};
    engine::sdk::Deployment::Install(std::nullopt);
}

}  // namespace testing_support
