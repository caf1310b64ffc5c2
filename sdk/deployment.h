// Deployment settings: the package id, the version, the mediation SDK key and the ad unit ids.
//
// They come from `config/deployment.json` and nowhere else; no value is written in code. The SDK key and the
// ad unit ids are secrets: nothing prints them, and the loader's error messages name the file and the field
// but never echo a value, nor a key the file does not know (it may be a value typed in the wrong place).
//
// The file:
//   {
//     "package_id": "com.example.game",           reverse-DNS name: letters, digits, '_' and at least one '.'
//     "version": "1.0.0",                           non-empty, no blanks
//     "mediation": {
//       "sdk_key": "...",                           86 letters, digits, '-' or '_'
//       "interstitial_ad_unit_id": "0123456789abcdef",   16 hexadecimal digits each
//       "rewarded_ad_unit_id": "...",
//       "banner_ad_unit_id": "..."
//     },
//     "ad_network": {
//       "interstitial_ad_unit_id": "...",           non-empty, printable, no blanks
//       "rewarded_ad_unit_id": "...",
//       "app_open_ad_unit_id": "...",
//       "banner_ad_unit_id": ""                     may be empty (no banner of this network)
//     }
//   }
// Unknown keys are refused too (a misspelt key would otherwise leave a setting unset without a word).
//
// The binary calls LoadDeployment at start and stops with the error when it fails; then it installs the
// result with Deployment::Install so the ad managers find it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/json/load_result.h"

namespace engine::sdk {

struct Deployment {
    std::string packageId;
    std::string version;
    struct Mediation {
        std::string sdkKey;
        std::string interstitialAdUnitId;
        std::string rewardedAdUnitId;
        std::string bannerAdUnitId;
    } mediation;
    struct AdNetwork {
        std::string interstitialAdUnitId;
        std::string rewardedAdUnitId;
        std::string appOpenAdUnitId;
        std::string bannerAdUnitId;
    } adNetwork;

    // The installed settings, or null when none were installed.
    static const Deployment* Current();
    static void Install(std::optional<Deployment> deployment);

    // The secret field (for example "mediation.rewarded_ad_unit_id") whose value `text` is, if any.
    std::optional<std::string> SecretFieldOf(const std::string& text) const;
};

// For files a person reads: `text`, or "<secret field name>" in its place when it is the value of one of the
// installed deployment's secrets (the SDK key and the ad unit ids).
std::string RedactSecrets(const std::string& text);

// The settings, or every problem found ("<file>: <field>: what is wrong"; engine/json/json_reader.h). A value
// is never quoted and an unknown key is named by its position only: a key and its value may have been swapped.
using DeploymentResult = LoadResult<Deployment>;

DeploymentResult LoadDeployment(const std::filesystem::path& file);

// Start-up in one call: loads `file`; on success installs the settings and, when an engine exists, copies the
// package id and the version into its application facts (the store page address and the reported version
// come from there). On failure nothing is installed and `error` names the file and the field: the binary
// prints it and stops.
DeploymentResult InstallDeploymentFile(const std::filesystem::path& file);
DeploymentResult ParseDeployment(const std::string& text, const std::string& fileName);

}  // namespace engine::sdk
