/*
 * Turns deployment JSON into a checked Deployment and holds the one installed for the process.
 * Parse passes the reader down to the field helpers, which record problems under a dotted path and
 * let parsing go on, so one run can report several fields. Installing replaces the single stored
 * value that Current returns and that RedactSecrets compares text against.
 */
#include "sdk/deployment.h"

#include <fmt/format.h>

#include <cctype>

#include "engine/core/engine.h"
#include "engine/json/json_reader.h"

namespace engine::sdk {

namespace {

std::optional<Deployment>& Installed() {
    // A function-local static is built on first use, so it is ready even for a caller that runs
    // during static initialization. It stays empty until Install fills it.
    static std::optional<Deployment> d;
    return d;
}

// The deployment file's fields are secrets or close to them: messages describe a value, never quote it, and an
// unknown key is named by its position only (a key and its value may have been swapped).

const Json* Member(JsonReader& r, const Json& parent, const std::string& key, const std::string& path) {
    // The result points into the parsed document and is valid only as long as that lives. Null
    // means the problem is already recorded, so callers just return.
    auto it = parent.find(key);
    if (it == parent.end()) {
        r.Fail(path, "missing");
        return nullptr;
    }
    return &*it;
}

const Json* Object(JsonReader& r, const Json& parent, const std::string& key, const std::string& path) {
    const Json* v = Member(r, parent, key, path);
    if (v && !v->is_object()) {
        r.Fail(path, "must be an object");
        return nullptr;
    }
    return v;
}

std::optional<std::string> String(JsonReader& r, const Json& parent, const std::string& key, const std::string& path) {
    const Json* v = Member(r, parent, key, path);
    if (!v) return std::nullopt;
    if (!v->is_string()) {
        // The message names the JSON kind only: a version written as the number 1 gives "must be a
        // string (found number)".
        r.Fail(path, fmt::format("must be a string (found {})", v->type_name()));
        return std::nullopt;
    }
    return v->get<std::string>();
}

bool IsPrintableNoBlank(const std::string& s) {
    // Read as unsigned, bytes from 0x80 up are large rather than negative, so the upper test
    // refuses them and only ASCII 0x21 to 0x7e passes. Empty text passes too; callers that need
    // content test for it themselves.
    for (unsigned char c : s)
        if (c <= ' ' || c >= 0x7f) return false;
    return true;
}

std::string SdkKey(JsonReader& r, const Json& parent, const std::string& path) {
    auto s = String(r, parent, "sdk_key", path);
    if (!s) return {};
    bool charsOk = true;
    for (unsigned char c : *s)
        if (!(std::isalnum(c) || c == '-' || c == '_')) charsOk = false;
    // Length and character kinds are reported together: 80 valid characters give only the count,
    // while 86 with a blank among them add the note about other kinds. The text is returned either
    // way; the recorded problem is what marks the failure.
    if (s->size() != 86 || !charsOk)
        r.Fail(path, fmt::format("must be 86 letters, digits, '-' or '_' (found {} characters{})", s->size(),
                                 charsOk ? "" : ", some of other kinds"));
    return *s;
}

std::string HexUnitId(JsonReader& r, const Json& parent, const std::string& key, const std::string& path) {
    auto s = String(r, parent, key, path);
    if (!s) return {};
    // Empty text starts as not hexadecimal, but the message below leaves that note out for it and
    // reports just 0 characters.
    bool hex = !s->empty();
    for (unsigned char c : *s)
        if (!std::isxdigit(c)) hex = false;
    if (s->size() != 16 || !hex)
        r.Fail(path, fmt::format("must be 16 hexadecimal digits (found {} characters{})", s->size(),
                                 hex || s->empty() ? "" : ", not all hexadecimal"));
    return *s;
}

std::string NetworkUnitId(JsonReader& r, const Json& parent, const std::string& key, const std::string& path,
                          bool mayBeEmpty) {
    auto s = String(r, parent, key, path);
    if (!s) return {};
    if (s->empty() && !mayBeEmpty) r.Fail(path, "must not be empty");
    else if (!IsPrintableNoBlank(*s)) r.Fail(path, "must not contain blanks or control characters");
    return *s;
}

Deployment Parse(JsonReader& r, const Json& root) {
    Deployment d;
    // With no object there are no fields to look up, so parsing stops after this one message.
    // Later problems do not stop it.
    if (!root.is_object()) {
        r.Fail("", "must be a JSON object");
        return d;
    }
    // A new setting has to be added to its key list as well as read below, otherwise files that
    // carry it are refused.
    r.Keys(root, "", {"package_id", "version", "mediation", "ad_network"});

    if (auto id = String(r, root, "package_id", "package_id")) {
        d.packageId = *id;
        // The dot tests rule out empty parts: "game", ".com", "com." and "com..game" all fail,
        // while "com.example_1" passes.
        bool ok = !d.packageId.empty() && d.packageId.find('.') != std::string::npos &&
                  d.packageId.front() != '.' && d.packageId.back() != '.' &&
                  d.packageId.find("..") == std::string::npos;
        for (unsigned char c : d.packageId)
            if (!(std::isalnum(c) || c == '_' || c == '.')) ok = false;
        if (!ok)
            r.Fail("package_id",
                   "must be a reverse-DNS name of letters, digits and '_' joined by '.' (like com.example.game)");
    }
    if (auto version = String(r, root, "version", "version")) {
        d.version = *version;
        if (d.version.empty() || !IsPrintableNoBlank(d.version)) r.Fail("version", "must be non-empty text without blanks");
    }

    // A missing or wrongly typed section is recorded once by Object, and its fields are then
    // skipped rather than each reported as missing.
    if (const Json* m = Object(r, root, "mediation", "mediation")) {
        r.Keys(*m, "mediation", {"sdk_key", "interstitial_ad_unit_id", "rewarded_ad_unit_id", "banner_ad_unit_id"});
        d.mediation.sdkKey = SdkKey(r, *m, "mediation.sdk_key");
        d.mediation.interstitialAdUnitId =
            HexUnitId(r, *m, "interstitial_ad_unit_id", "mediation.interstitial_ad_unit_id");
        d.mediation.rewardedAdUnitId = HexUnitId(r, *m, "rewarded_ad_unit_id", "mediation.rewarded_ad_unit_id");
        d.mediation.bannerAdUnitId = HexUnitId(r, *m, "banner_ad_unit_id", "mediation.banner_ad_unit_id");
    }
    if (const Json* a = Object(r, root, "ad_network", "ad_network")) {
        r.Keys(*a, "ad_network",
               {"interstitial_ad_unit_id", "rewarded_ad_unit_id", "app_open_ad_unit_id", "banner_ad_unit_id"});
        d.adNetwork.interstitialAdUnitId =
            NetworkUnitId(r, *a, "interstitial_ad_unit_id", "ad_network.interstitial_ad_unit_id", false);
        d.adNetwork.rewardedAdUnitId =
            NetworkUnitId(r, *a, "rewarded_ad_unit_id", "ad_network.rewarded_ad_unit_id", false);
        d.adNetwork.appOpenAdUnitId =
            NetworkUnitId(r, *a, "app_open_ad_unit_id", "ad_network.app_open_ad_unit_id", false);
        d.adNetwork.bannerAdUnitId = NetworkUnitId(r, *a, "banner_ad_unit_id", "ad_network.banner_ad_unit_id", true);
    }
    return d;
}

}  // namespace

const Deployment* Deployment::Current() {
    return Installed() ? &*Installed() : nullptr;
}

void Deployment::Install(std::optional<Deployment> deployment) {
    // Replaces the stored value in place: a pointer obtained earlier from Current sees the new
    // settings, and dangles once nullopt is installed.
    Installed() = std::move(deployment);
}

std::optional<std::string> Deployment::SecretFieldOf(const std::string& text) const {
    // The network's banner id may be empty, so without this test empty text would match it and be
    // reported as a secret.
    if (text.empty()) return std::nullopt;
    // Pointers avoid copying the secrets. The order decides which name is given when two fields
    // hold the same value, and a new secret must be listed here to be redacted.
    const std::pair<const std::string*, const char*> secrets[] = {
        {&mediation.sdkKey, "mediation.sdk_key"},
        {&mediation.interstitialAdUnitId, "mediation.interstitial_ad_unit_id"},
        {&mediation.rewardedAdUnitId, "mediation.rewarded_ad_unit_id"},
        {&mediation.bannerAdUnitId, "mediation.banner_ad_unit_id"},
        {&adNetwork.interstitialAdUnitId, "ad_network.interstitial_ad_unit_id"},
        {&adNetwork.rewardedAdUnitId, "ad_network.rewarded_ad_unit_id"},
        {&adNetwork.appOpenAdUnitId, "ad_network.app_open_ad_unit_id"},
        {&adNetwork.bannerAdUnitId, "ad_network.banner_ad_unit_id"},
    };
    for (const auto& [value, field] : secrets)
        if (*value == text) return std::string(field);
    return std::nullopt;
}

std::string RedactSecrets(const std::string& text) {
    if (const Deployment* d = Deployment::Current())
        if (auto field = d->SecretFieldOf(text)) return "<" + *field + ">";
    return text;
}

DeploymentResult ParseDeployment(const std::string& text, const std::string& fileName) {
    return ReadJson<Deployment>(text, fileName, Parse);
}

DeploymentResult LoadDeployment(const std::filesystem::path& file) {
    return LoadJsonFile<Deployment>(file.string(), Parse);
}

DeploymentResult InstallDeploymentFile(const std::filesystem::path& file) {
    DeploymentResult r = LoadDeployment(file);
    if (!r.ok()) return r;
    // Install takes its argument by value, so the settings are copied and r can still be read
    // below and returned.
    Deployment::Install(r.value);
    // Without an engine only this copying is skipped and the settings stay installed; an engine
    // created later gets no facts from this call.
    if (Engine* e = Engine::CurrentOrNull()) {
        e->facts().identifier = r->packageId;
        e->facts().version = r->version;
    }
    return r;
}

}  // namespace engine::sdk
