// The simulated app services: dependency check, analytics and remote configuration, with no network.
//
// Analytics: every event, user property and user id is appended to `analytics.jsonl` in the data folder as one
// JSON line, flushed at once, so a person can read what the game reported:
//     {"t":12.5,"utc":"2026-12-22T10:00:00Z","event":"ad_status","params":{"action_name":"_force_ads",...}}
//     {"t":12.5,"utc":"...","user_property":"unlock_level","value":"3"}
//     {"t":0,"utc":"...","user_id":"..."}
// "t" is the engine's real clock in seconds, "utc" the calendar time of the engine's wall clock; parameters keep
// the order they were given in, texts as JSON strings, integers and floating-point values as JSON numbers. The
// records are also kept in memory (with whether they were made on the main thread) for tests. A text that is
// one of the installed deployment's secrets (an ad unit id) is written as the name of its field instead.
//
// Remote configuration: `remote_config.json` in the data folder stands in for the server. It holds one JSON
// object of key -> value; a string is served as it is, a number as its decimal text, true/false as "true" /
// "false" (a server sends every value as text; the reader decides what it means). A missing file is a server
// without values. A file that is not a JSON object makes the fetch fail, with a warning naming the file; a key
// whose value is an array, an object or null is not served, with a warning naming the key. The file is read at
// each fetch (config/remote_config.sample.json holds the five tuning values the game reads, with their
// compiled defaults: copy it into the data folder and edit it to play the publisher). The outcome of the next
// fetches can be forced for tests (`nextOutcome`): success, failure, throttled, pending or canceled. Without
// network (the engine reports no reachability, or `noNetwork`) a fetch fails. Fetch answers arrive on the main
// thread after `fetchLatency` seconds of real time.
//
// Dependency check: answers `dependencyStatus` on the main thread after `latency` seconds of real time.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/firebase_sdk.h"
#include "sdk/sim/jsonl_file.h"

namespace engine::sdk {

class SimulatedAppDependencies final : public AppDependencies {
public:
    DependencyStatus dependencyStatus = DependencyStatus::Available;
    double latency = 0.2;
    // Scripted: answers wait for Answer().
    bool scripted = false;

    void CheckAndFixDependencies(std::function<void(DependencyStatus)> onMainThread) override;
    bool Answer();  // scripted: delivers the pending answer with `dependencyStatus`
    int checks() const { return checks_; }

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::function<void(DependencyStatus)> pending_;
    int checks_ = 0;
};

class SimulatedAnalytics final : public AnalyticsSdk {
public:
    struct Record {
        enum class Kind { Event, UserProperty, UserId } kind = Kind::Event;
        std::string name;  // event or property name, or the user id
        std::vector<AnalyticsParameter> parameters;
        std::string value;  // user property value
        bool onMainThread = true;
    };

    // Lines go to `file` (normally <data folder>/analytics.jsonl).
    explicit SimulatedAnalytics(std::filesystem::path file);

    void SetUserId(const std::string& id) override;
    void LogEvent(const std::string& name) override;
    void LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) override;
    void SetUserProperty(const std::string& name, const std::string& value) override;

    std::vector<Record> records() const;
    // The records from index `first` on (a reader that follows the log each frame copies only what is new).
    std::vector<Record> recordsFrom(size_t first) const;
    // Names of the events logged, in order.
    std::vector<std::string> eventNames() const;
    // The last event of that name, if any.
    std::optional<Record> lastEvent(const std::string& name) const;
    size_t eventCount(const std::string& name) const;
    void ClearRecords();
    const std::filesystem::path& path() const { return file_.path(); }

private:
    void Add(Record record, nlohmann::ordered_json line);
    mutable std::mutex mutex_;
    std::vector<Record> records_;
    JsonLinesFile file_;
};

enum class FetchOutcome { Success, Failure, Throttled, Pending, Canceled };

class SimulatedRemoteConfig final : public RemoteConfigSdk {
public:
    // The server's values come from `file` (normally <data folder>/remote_config.json).
    explicit SimulatedRemoteConfig(std::filesystem::path file);

    FetchOutcome nextOutcome = FetchOutcome::Success;  // stays until changed
    double fetchLatency = 0.5;
    bool noNetwork = false;
    // Scripted: fetches wait for CompleteFetch().
    bool scripted = false;

    void SetDefaults(const std::map<std::string, ConfigDefault>& defaults) override;
    void Fetch(double cacheExpirationSeconds, std::function<void(TaskStatus)> onMainThread) override;
    bool Activate() override;
    ConfigValue GetValue(const std::string& key) const override;
    ConfigInfo Info() const override { return info_; }

    bool CompleteFetch();  // scripted: answers the pending fetch with `nextOutcome`
    int fetches() const { return fetches_; }
    bool hasPendingFetch() const { return static_cast<bool>(pending_); }
    const std::filesystem::path& path() const { return file_; }
    const std::map<std::string, std::string>& defaults() const { return defaults_; }

private:
    void Answer();
    std::filesystem::path file_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::map<std::string, std::string> defaults_;
    std::optional<std::map<std::string, std::string>> fetched_;  // fetched, not yet active
    std::map<std::string, std::string> active_;
    ConfigInfo info_;
    std::function<void(TaskStatus)> pending_;
    std::optional<double> lastSuccessRealTime_;
    int fetches_ = 0;
};

}  // namespace engine::sdk
