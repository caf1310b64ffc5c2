#include "sdk/deployment.h"

#include <fmt/format.h>

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/core/engine.h"

namespace engine::sdk {

namespace {

std::optional<Deployment>& Installed() {
    static std::optional<Deployment> d;
    return d;
}

// Thrown inside the parser only; turned into the error text of the result.
struct FieldError {
    std::string field;
    std::string what;
};

using nlohmann::json;

const json& Member(const json& parent, const std::string& key, const std::string& path) {
    auto it = parent.find(key);
    if (it == parent.end()) throw FieldError{path, "missing"};
    return *it;
}

void RefuseUnknownKeys(const json& object, const std::set<std::string>& known, const std::string& prefix) {
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!known.count(it.key())) throw FieldError{prefix + it.key(), "unknown key"};
}

const json& Object(const json& parent, const std::string& key, const std::string& path) {
    const json& v = Member(parent, key, path);
    if (!v.is_object()) throw FieldError{path, "must be an object"};
    return v;
}

// A string field. Values are secrets or close to them: errors describe the value, never quote it.
std::string String(const json& parent, const std::string& key, const std::string& path) {
    const json& v = Member(parent, key, path);
    if (!v.is_string()) throw FieldError{path, fmt::format("must be a string (found {})", v.type_name())};
    return v.get<std::string>();
}

bool IsPrintableNoBlank(const std::string& s) {
    for (unsigned char c : s)
        if (c <= ' ' || c >= 0x7f) return false;
    return true;
}

std::string SdkKey(const json& parent, const std::string& path) {
    std::string s = String(parent, "sdk_key", path);
    bool charsOk = true;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '-' || c == '_')) charsOk = false;
    if (s.size() != 86 || !charsOk)
        throw FieldError{path, fmt::format("must be 86 letters, digits, '-' or '_' (found {} characters{})",
                                           s.size(), charsOk ? "" : ", some of other kinds")};
    return s;
}

std::string HexUnitId(const json& parent, const std::string& key, const std::string& path) {
    std::string s = String(parent, key, path);
    bool hex = !s.empty();
    for (unsigned char c : s)
        if (!std::isxdigit(c)) hex = false;
    if (s.size() != 16 || !hex)
        throw FieldError{path, fmt::format("must be 16 hexadecimal digits (found {} characters{})", s.size(),
                                           hex || s.empty() ? "" : ", not all hexadecimal")};
    return s;
}

std::string NetworkUnitId(const json& parent, const std::string& key, const std::string& path,
                          bool mayBeEmpty) {
    std::string s = String(parent, key, path);
    if (s.empty() && !mayBeEmpty) throw FieldError{path, "must not be empty"};
    if (!IsPrintableNoBlank(s)) throw FieldError{path, "must not contain blanks or control characters"};
    return s;
}

Deployment Parse(const json& root) {
    if (!root.is_object()) throw FieldError{"(top level)", "must be a JSON object"};
    RefuseUnknownKeys(root, {"package_id", "version", "mediation", "ad_network"}, "");
    Deployment d;

    d.packageId = String(root, "package_id", "package_id");
    {
        bool ok = !d.packageId.empty() && d.packageId.find('.') != std::string::npos &&
                  d.packageId.front() != '.' && d.packageId.back() != '.' &&
                  d.packageId.find("..") == std::string::npos;
        for (unsigned char c : d.packageId)
            if (!(std::isalnum(c) || c == '_' || c == '.')) ok = false;
        if (!ok)
            throw FieldError{"package_id",
                             "must be a reverse-DNS name of letters, digits and '_' joined by '.' (like "
                             "com.example.game)"};
    }
    d.version = String(root, "version", "version");
    if (d.version.empty() || !IsPrintableNoBlank(d.version))
        throw FieldError{"version", "must be non-empty text without blanks"};

    const json& m = Object(root, "mediation", "mediation");
    RefuseUnknownKeys(m, {"sdk_key", "interstitial_ad_unit_id", "rewarded_ad_unit_id", "banner_ad_unit_id"},
                      "mediation.");
    d.mediation.sdkKey = SdkKey(m, "mediation.sdk_key");
    d.mediation.interstitialAdUnitId =
        HexUnitId(m, "interstitial_ad_unit_id", "mediation.interstitial_ad_unit_id");
    d.mediation.rewardedAdUnitId = HexUnitId(m, "rewarded_ad_unit_id", "mediation.rewarded_ad_unit_id");
    d.mediation.bannerAdUnitId = HexUnitId(m, "banner_ad_unit_id", "mediation.banner_ad_unit_id");

    const json& a = Object(root, "ad_network", "ad_network");
    RefuseUnknownKeys(
        a, {"interstitial_ad_unit_id", "rewarded_ad_unit_id", "app_open_ad_unit_id", "banner_ad_unit_id"},
        "ad_network.");
    d.adNetwork.interstitialAdUnitId =
        NetworkUnitId(a, "interstitial_ad_unit_id", "ad_network.interstitial_ad_unit_id", false);
    d.adNetwork.rewardedAdUnitId =
        NetworkUnitId(a, "rewarded_ad_unit_id", "ad_network.rewarded_ad_unit_id", false);
    d.adNetwork.appOpenAdUnitId =
        NetworkUnitId(a, "app_open_ad_unit_id", "ad_network.app_open_ad_unit_id", false);
    d.adNetwork.bannerAdUnitId = NetworkUnitId(a, "banner_ad_unit_id", "ad_network.banner_ad_unit_id", true);
    return d;
}

// Line and column of a byte offset (1-based), for parse errors. The parser's own message is not used: it
// quotes the text it last read, which may be part of a secret.
std::pair<size_t, size_t> LineColumn(const std::string& text, size_t byte) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < text.size() && i + 1 < byte; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

}  // namespace

const Deployment* Deployment::Current() {
    return Installed() ? &*Installed() : nullptr;
}

void Deployment::Install(std::optional<Deployment> deployment) {
    Installed() = std::move(deployment);
}

std::optional<std::string> Deployment::SecretFieldOf(const std::string& text) const {
    if (text.empty()) return std::nullopt;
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
    DeploymentResult r;
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        auto [line, column] = LineColumn(text, e.byte);
        r.error =
            fmt::format("{}: not valid JSON (syntax error at line {}, column {})", fileName, line, column);
        return r;
    }
    try {
        r.deployment = Parse(root);
    } catch (const FieldError& e) {
        r.error = fmt::format("{}: {}: {}", fileName, e.field, e.what);
    }
    return r;
}

DeploymentResult LoadDeployment(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        DeploymentResult r;
        r.error = fmt::format("{}: cannot be read (missing or not accessible)", file.string());
        return r;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ParseDeployment(ss.str(), file.string());
}

DeploymentResult InstallDeploymentFile(const std::filesystem::path& file) {
    DeploymentResult r = LoadDeployment(file);
    if (!r.ok()) return r;
    Deployment::Install(r.deployment);
    if (Engine* e = Engine::CurrentOrNull()) {
        e->facts().identifier = r.deployment->packageId;
        e->facts().version = r.deployment->version;
    }
    return r;
}

}  // namespace engine::sdk
