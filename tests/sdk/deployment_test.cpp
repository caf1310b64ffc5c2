// Deployment settings: the shipped file, every broken field named without its value, the start-up install.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "sdk/deployment.h"
#include "support/test_engine.h"

namespace {

using engine::sdk::Deployment;
using engine::sdk::ParseDeployment;

// Reads the file from disk again on each call, so a test can damage its own copy without touching
// another's. The ordered type keeps keys in file order and appends new ones at the end, which the
// expected position of an unknown field depends on. A file that cannot be opened makes the parse
// throw, which fails the test.
nlohmann::ordered_json Shipped() {
    std::ifstream in(testing_support::SourceDir() / "config" / "deployment.json");
    return nlohmann::ordered_json::parse(in);
}

class DeploymentTest : public testing_support::EngineTest {
  protected:
    // Installed settings outlive a test object, so they are taken out here. The start-up test
    // expects Current() to be null after a failed install, and settings left by an earlier test
    // would break that.
    ~DeploymentTest() override { Deployment::Install(std::nullopt); }
};

}  // namespace

TEST_F(DeploymentTest, ShippedFileHasEveryField) {
    auto r = engine::sdk::LoadDeployment(testing_support::SourceDir() / "config" / "deployment.json");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_FALSE(r->packageId.empty());
    // Comparing lengths checks the shape of the key while a failure prints two numbers and not the
    // key itself.
    EXPECT_EQ(r->mediation.sdkKey.size(), 86u);
    EXPECT_EQ(r->mediation.interstitialAdUnitId.size(), 16u);
    EXPECT_FALSE(r->adNetwork.appOpenAdUnitId.empty());
    EXPECT_TRUE(r->adNetwork.bannerAdUnitId.empty());  // no banner of the direct network
}

TEST_F(DeploymentTest, BrokenFieldsAreNamedAndTheirValuesNeverEchoed) {
    const std::string secretKey = Shipped()["mediation"]["sdk_key"];
    // breakIt damages a fresh copy of the shipped settings in one place, and field is the piece of
    // the error text that must name that place.
    struct Case {
        const char* what;
        std::function<void(nlohmann::ordered_json&)> breakIt;
        std::string field;
    };
    // The edits are chosen so that one rule is hit at a time. For example, 85 characters of the
    // real key plus "!" again make 86, so the length is right and just the character can be
    // refused. The misspelt key is appended behind the four known ones of its object, hence "the
    // 5th".
    const std::vector<Case> cases{
        {"missing package id", [](auto& j) { j.erase("package_id"); }, "package_id: missing"},
        {"package id without dot", [](auto& j) { j["package_id"] = "stuntline"; }, "package_id: must be"},
        {"version with blank", [](auto& j) { j["version"] = "1 0"; }, "version: must be"},
        {"short key", [](auto& j) { j["mediation"]["sdk_key"] = "abc"; }, "mediation.sdk_key: must be 86"},
        {"key of a wrong character",
         [&](auto& j) { j["mediation"]["sdk_key"] = secretKey.substr(0, 85) + "!"; },
         "mediation.sdk_key: must be 86"},
        {"key as number", [](auto& j) { j["mediation"]["sdk_key"] = 5; },
         "mediation.sdk_key: must be a string"},
        {"unit not hex", [](auto& j) { j["mediation"]["rewarded_ad_unit_id"] = "zzzzzzzzzzzzzzzz"; },
         "mediation.rewarded_ad_unit_id: must be 16 hexadecimal"},
        {"missing banner unit", [](auto& j) { j["mediation"].erase("banner_ad_unit_id"); },
         "mediation.banner_ad_unit_id: missing"},
        {"mediation not object", [](auto& j) { j["mediation"] = "x"; }, "mediation: must be an object"},
        {"empty app-open unit", [](auto& j) { j["ad_network"]["app_open_ad_unit_id"] = ""; },
         "ad_network.app_open_ad_unit_id: must not be empty"},
        {"unit with blank", [](auto& j) { j["ad_network"]["rewarded_ad_unit_id"] = "ca app"; },
         "ad_network.rewarded_ad_unit_id: must not contain blanks"},
        {"misspelt key", [](auto& j) { j["ad_network"]["banner_unit"] = ""; },
         "ad_network: unknown field, the 5th of this object (expected one of interstitial_ad_unit_id"},
        {"top level not object", [](auto& j) { j = nlohmann::ordered_json::array(); },
         "(top level): must be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto j = Shipped();
        c.breakIt(j);
        auto r = ParseDeployment(j.dump(2), "config/deployment.json");
        EXPECT_FALSE(r.ok());
        // Searching backwards from position 0 can match at the very start only, so this checks
        // that the message begins with the file name.
        EXPECT_EQ(r.error.rfind("config/deployment.json: ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.field), std::string::npos) << r.error;
        // Looking for the first 20 characters also catches a message that quotes just the
        // beginning of the key.
        EXPECT_EQ(r.error.find(secretKey.substr(0, 20)), std::string::npos) << r.error;
    }
    // Not JSON: the place of the fault, not the text around it (which may be part of a secret).
    auto r = ParseDeployment("{\n  \"mediation\": {\"sdk_key\": \"" + secretKey + "\"\n", "deployment.json");
    EXPECT_NE(r.error.find("deployment.json: not valid JSON (syntax error at line 3"), std::string::npos)
        << r.error;
    EXPECT_EQ(r.error.find(secretKey.substr(0, 20)), std::string::npos);
}

TEST_F(DeploymentTest, InstallAtStartUpFillsTheApplicationFactsOrInstallsNothing) {
    testing_support::TempDir dir;
    auto r = engine::sdk::InstallDeploymentFile(dir.path() / "deployment.json");
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("deployment.json: cannot be read"), std::string::npos) << r.error;
    // A failed install must leave nothing behind, not even a half-filled set of settings.
    EXPECT_EQ(Deployment::Current(), nullptr);

    auto j = Shipped();
    // A version made up for this test shows that the engine's facts come from the file just
    // written and not from the shipped one.
    j["version"] = "2.3.4";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the install reads it.
    std::ofstream(dir.path() / "deployment.json") << j.dump(2);
    r = engine::sdk::InstallDeploymentFile(dir.path() / "deployment.json");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_NE(Deployment::Current(), nullptr);
    EXPECT_EQ(engine().facts().version, "2.3.4");
    EXPECT_EQ(engine().facts().identifier, j["package_id"].get<std::string>());

    // Secrets are recognised for redaction; other texts pass through.
    EXPECT_EQ(engine::sdk::RedactSecrets(Deployment::Current()->mediation.bannerAdUnitId),
              "<mediation.banner_ad_unit_id>");
    EXPECT_EQ(engine::sdk::RedactSecrets("win_replay"), "win_replay");
    EXPECT_EQ(engine::sdk::RedactSecrets(""), "");
}

TEST(DeploymentFile, ASwappedKeyAndValueIsRefusedWithoutEchoingEither) {
    // The ad unit id typed where its key belongs, and the key name as its value.
    auto j = Shipped();
    // This has to be a copy: the entry it comes from is erased on the next line, and the text is
    // still needed as a key and for the search in the error.
    const std::string unit = j["mediation"]["rewarded_ad_unit_id"];
    j["mediation"].erase("rewarded_ad_unit_id");
    j["mediation"][unit] = "rewarded_ad_unit_id";
    const auto r = ParseDeployment(j.dump(2), "config/deployment.json");
    ASSERT_FALSE(r.ok());
    // Here the secret stands in the place of a field name, so a message that quoted the unknown
    // name would leak it.
    EXPECT_EQ(r.error.find(unit), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("config/deployment.json: mediation: unknown field"), std::string::npos) << r.error;
    // Every problem of the file is reported, the missing one too.
    EXPECT_NE(r.error.find("mediation.rewarded_ad_unit_id: missing"), std::string::npos) << r.error;
    // One swap gives exactly two problems: the unknown field and the one now missing.
    EXPECT_EQ(r.errors.size(), 2u) << r.error;
}

TEST(DeploymentFile, ANumberOutOfRangeIsAFileErrorNotAnAbort) {
    auto text = Shipped().dump(2);
    text.insert(text.find('{') + 1, "\n  \"big\": 1e309,");
    const auto r = ParseDeployment(text, "config/deployment.json");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error.find("config/deployment.json: not valid JSON (a number too large at line 2"), std::string::npos)
        << r.error;
}
