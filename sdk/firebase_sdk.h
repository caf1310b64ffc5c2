// The app services SDK: the dependency check, analytics (events, user properties, user id) and remote
// configuration (defaults, fetch, activate, typed values, information about the last fetch).
//
// Threads: the dependency answer and the fetch completion are delivered on the main thread. Analytics calls
// may be made from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace engine::sdk {

// ---- dependency check ----

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdateRequired,
    UnavailableUpdating,
    UnavailableOther,
};

// The enumerator's name ("Available", "UnavailableMissing", ...).
const char* ToString(DependencyStatus status);

class AppDependencies {
public:
    virtual ~AppDependencies() = default;
    // Checks (and where possible fixes) what the services need; the answer arrives on the main thread.
    virtual void CheckAndFixDependencies(std::function<void(DependencyStatus)> onMainThread) = 0;
};

// ---- analytics ----

struct AnalyticsParameter {
    std::string name;
    std::variant<std::string, int64_t, double> value;

    AnalyticsParameter(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    AnalyticsParameter(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}
    AnalyticsParameter(std::string n, int64_t v) : name(std::move(n)), value(v) {}
    AnalyticsParameter(std::string n, int v) : name(std::move(n)), value(static_cast<int64_t>(v)) {}
    AnalyticsParameter(std::string n, double v) : name(std::move(n)), value(v) {}
};

class AnalyticsSdk {
public:
    virtual ~AnalyticsSdk() = default;
    virtual void SetUserId(const std::string& id) = 0;
    virtual void LogEvent(const std::string& name) = 0;
    virtual void LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) = 0;
    virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
};

// ---- remote configuration ----

// A value as the server sends it: text, read as a number on demand. The typed readers answer nothing when the
// text is not of that type (the caller decides what a bad value means).
class ConfigValue {
public:
    enum class Source { Static, Default, Remote };
    ConfigValue() = default;
    ConfigValue(std::string text, Source source) : text_(std::move(text)), source_(source) {}

    const std::string& StringValue() const { return text_; }
    // A whole decimal number (surrounding blanks and a sign allowed) that fits 64 bits.
    std::optional<int64_t> LongValue() const;
    // A finite decimal number.
    std::optional<double> DoubleValue() const;
    Source source() const { return source_; }

private:
    std::string text_;
    Source source_ = Source::Static;
};

// A default handed to SetDefaults.
using ConfigDefault = std::variant<int64_t, double, std::string>;

enum class LastFetchStatus { Success, Failure, Pending };
enum class FetchFailureReason { Invalid, Throttled, Error };
enum class TaskStatus { Completed, Faulted, Canceled };

struct ConfigInfo {
    LastFetchStatus lastFetchStatus = LastFetchStatus::Pending;
    FetchFailureReason lastFetchFailureReason = FetchFailureReason::Invalid;
    std::string throttledEndTime;  // UTC, "MM/dd/yyyy HH:mm:ss"; empty when not throttled
    std::string fetchTime;         // UTC time of the last successful fetch; empty before one
};

class RemoteConfigSdk {
public:
    virtual ~RemoteConfigSdk() = default;
    // Values answered for keys the server does not send.
    virtual void SetDefaults(const std::map<std::string, ConfigDefault>& defaults) = 0;
    // Fetches from the server unless the last fetch is younger than `cacheExpirationSeconds`. The completion gets
    // how the fetch task ended and runs on the main thread.
    virtual void Fetch(double cacheExpirationSeconds, std::function<void(TaskStatus)> onMainThread) = 0;
    // Makes the fetched values the active ones (at once). False when there was nothing new to activate.
    virtual bool Activate() = 0;
    // The active value of a key: remote, else default, else an empty static value.
    virtual ConfigValue GetValue(const std::string& key) const = 0;
    virtual ConfigInfo Info() const = 0;
};

}  // namespace engine::sdk
