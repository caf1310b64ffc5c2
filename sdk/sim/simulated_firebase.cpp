/*
 * Stands in for three app services using the engine's scheduler and local files. A dependency
 * check or a fetch stores its callback as pending, and a timer or an explicit scripted call then
 * takes it out and answers it. Analytics calls build one JSON line each and pass through a common
 * function that writes the file and fills a mutex-guarded list. Remote values move through two
 * stages: a successful fetch parks them, and activation makes them visible to lookups, which fall
 * back to the defaults. A caller therefore has to fetch, wait for the answer and activate before
 * new values show.
 */
#include "sdk/sim/simulated_firebase.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "engine/app/wall_clock.h"
#include "engine/core/engine.h"
#include "engine/json/json_reader.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/time/scheduler.h"
#include "sdk/deployment.h"
#include "sdk/main_thread.h"

namespace engine::sdk {

// ---- shared helpers ----

const char* ToString(DependencyStatus status) {
    // There is no default label; a value outside the enum falls past the switch and reads as
    // UnavailableOther.
    switch (status) {
        case DependencyStatus::Available: return "Available";
        case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdateRequired: return "UnavailableUpdateRequired";
        case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
        case DependencyStatus::UnavailableOther: return "UnavailableOther";
    }
    return "UnavailableOther";
}

namespace {

// Cuts blanks at both ends and keeps inner ones: for "  42\n" the first kept index is 2 and the
// last 3, so two characters remain. A text of blanks gives an empty string.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

double RealNow() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->time().realtimeSinceStartup : 0.0;
}

std::string UtcIso() {
    CivilTime t = CurrentWallClock()->UtcNow();
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string UtcGeneral(int64_t plusSeconds = 0) {
    CivilTime t = CurrentWallClock()->UtcNow();
    // The shift goes through epoch milliseconds so that it carries into the day, month and year:
    // 12/31/2026 23:30:00 plus 3600 seconds becomes 01/01/2027 00:30:00.
    if (plusSeconds) t = CivilTime::FromEpochMilliseconds(t.ToEpochMilliseconds() + plusSeconds * 1000);
    return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", t.month, t.day, t.year, t.hour, t.minute, t.second);
}

// Runs `fn` after a real-time delay, unless the owner of `alive` is gone by then. Callers capture
// `this` in `fn`, and the token is a member of the same object, so its expiry is what keeps a late
// timer from touching a destroyed object. Negative delays count as 0. A current engine is required
// here, unlike in RealNow().
void Later(double seconds, std::weak_ptr<int> alive, std::function<void()> fn) {
    Engine::Current().scheduler().Delay(nullptr, static_cast<float>(std::max(0.0, seconds)), Clock::Real,
                                        [alive, fn = std::move(fn)] {
                                            if (!alive.expired()) fn();
                                        });
}

nlohmann::ordered_json ParameterJson(const std::vector<AnalyticsParameter>& parameters) {
    nlohmann::ordered_json p = nlohmann::ordered_json::object();
    for (const auto& param : parameters)
        std::visit(
            [&](const auto& v) {
                // The branch is chosen at compile time for each type the parameter can hold; texts
                // alone pass through redaction, and numbers stay JSON numbers.
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                    p[param.name] = RedactSecrets(v);  // ad unit ids are not written in the clear
                else
                    p[param.name] = v;
            },
            param.value);
    return p;
}

bool NetworkReachable() {
    Engine* e = Engine::CurrentOrNull();
    // Without an engine the network counts as reachable, so a fetch is not failed for that reason.
    return !e || e->facts().reachability != NetworkReachability::NotReachable;
}

}  // namespace

// Succeeds only when the whole trimmed text is a decimal integer in range: " 42 " gives 42, while
// "12abc", "1.5" and "9223372036854775808" give nothing.
std::optional<int64_t> ConfigValue::LongValue() const {
    std::string t = Trim(text_);
    if (t.empty()) return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so a leftover ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno == ERANGE || end != t.c_str() + t.size()) return std::nullopt;
    return static_cast<int64_t>(v);
}

std::optional<double> ConfigValue::DoubleValue() const {
    std::string t = Trim(text_);
    if (t.empty()) return std::nullopt;
    // Decimal numbers only: no hexadecimal, "inf" or "nan" texts.
    for (char c : t)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' ||
              c == 'E'))
            return std::nullopt;
    std::istringstream in(t);
    // The classic locale fixes '.' as the decimal point; under a global locale that uses a comma,
    // "0.5" could otherwise be misread.
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    // Reaching the end of the text proves that nothing was left over: "1.5-2" passes the character
    // check above, but reading stops at the second sign and the value is refused.
    if (in.fail() || !in.eof() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// ---- dependency check ----

void SimulatedAppDependencies::CheckAndFixDependencies(std::function<void(DependencyStatus)> onMainThread) {
    MainThread::Attach();
    ++checks_;
    pending_ = std::move(onMainThread);
    // In scripted mode no timer is started, and the callback stays in pending_ until Answer() is
    // called.
    if (scripted) return;
    Later(latency, alive_, [this] { Answer(); });
}

bool SimulatedAppDependencies::Answer() {
    if (!pending_) return false;
    // The callback is taken out before it runs, so it may start another check from inside itself
    // without that new pending callback being cleared afterwards. A timer that fires after the
    // answer was already delivered finds nothing pending and does nothing.
    auto cb = std::move(pending_);
    pending_ = nullptr;
    cb(dependencyStatus);
    return true;
}

// ---- analytics ----

SimulatedAnalytics::SimulatedAnalytics(std::filesystem::path file) : file_(std::move(file)) {}

void SimulatedAnalytics::Add(Record record, nlohmann::ordered_json line) {
    // Replaces the `true` that callers put in the record, so the flag reflects the thread that
    // made the analytics call.
    record.onMainThread = MainThread::IsMainThread();
    file_.Append(line);
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
}

namespace {
nlohmann::ordered_json LineHead() {
    nlohmann::ordered_json j;
    j["t"] = std::round(RealNow() * 1000.0) / 1000.0;
    j["utc"] = UtcIso();
    return j;
}
}  // namespace

void SimulatedAnalytics::SetUserId(const std::string& id) {
    auto j = LineHead();
    j["user_id"] = id;
    Add(Record{Record::Kind::UserId, id, {}, "", true}, std::move(j));
}

// Goes through the overload below with an empty list, so the line still carries "params" as an
// empty object.
void SimulatedAnalytics::LogEvent(const std::string& name) { LogEvent(name, {}); }

void SimulatedAnalytics::LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) {
    auto j = LineHead();
    j["event"] = name;
    j["params"] = ParameterJson(parameters);
    Add(Record{Record::Kind::Event, name, parameters, "", true}, std::move(j));
}

void SimulatedAnalytics::SetUserProperty(const std::string& name, const std::string& value) {
    auto j = LineHead();
    j["user_property"] = name;
    j["value"] = value;
    Add(Record{Record::Kind::UserProperty, name, {}, value, true}, std::move(j));
}

std::vector<SimulatedAnalytics::Record> SimulatedAnalytics::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<SimulatedAnalytics::Record> SimulatedAnalytics::recordsFrom(size_t first) const {
    std::lock_guard lock(mutex_);
    // Guards the iterator arithmetic below. A reader whose index is past the end, for instance
    // after ClearRecords(), gets an empty list.
    if (first >= records_.size()) return {};
    return {records_.begin() + static_cast<std::ptrdiff_t>(first), records_.end()};
}

std::vector<std::string> SimulatedAnalytics::eventNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& r : records_)
        if (r.kind == Record::Kind::Event) out.push_back(r.name);
    return out;
}

std::optional<SimulatedAnalytics::Record> SimulatedAnalytics::lastEvent(const std::string& name) const {
    std::lock_guard lock(mutex_);
    // Searches from the newest record backwards, so the first match is the latest event of that
    // name.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
        if (it->kind == Record::Kind::Event && it->name == name) return *it;
    return std::nullopt;
}

size_t SimulatedAnalytics::eventCount(const std::string& name) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& r : records_)
        if (r.kind == Record::Kind::Event && r.name == name) ++n;
    return n;
}

void SimulatedAnalytics::ClearRecords() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

// ---- remote configuration ----

namespace {

// Turns a typed default into text, the form in which server values are held too, so GetValue() can
// treat both alike: the integer 20 becomes "20" and 0.5 becomes "0.5".
std::string DefaultText(const ConfigDefault& d) {
    if (auto* i = std::get_if<int64_t>(&d)) return std::to_string(*i);
    if (auto* f = std::get_if<double>(&d)) return fmt::format("{}", *f);
    return std::get<std::string>(d);
}

// The server's values, or nothing when the file cannot be served at all. A broken file (a syntax error, a number
// out of range such as 1e309) fails the fetch and keeps the current values; nothing of it is thrown.
std::optional<std::map<std::string, std::string>> ReadServer(const std::filesystem::path& file) {
    using Values = std::map<std::string, std::string>;
    if (!Io().IsFile(file)) return Values{};  // no file: a server without values
    auto served = LoadJsonFile<Values>(file.string(), [](JsonReader& r, const Json& root) {
        Values values;
        if (!root.is_object()) {
            r.FailFile(fmt::format("must hold one JSON object of key -> value (found {})", root.type_name()));
            return values;
        }
        for (auto it = root.begin(); it != root.end(); ++it) {
            const auto& v = it.value();
            if (v.is_string()) {
                values[it.key()] = v.get<std::string>();
            } else if (v.is_boolean()) {
                // Booleans become words, so a reader has to parse "true" or "false" and not 1 or
                // 0.
                values[it.key()] = v.get<bool>() ? "true" : "false";
            } else if (v.is_number_unsigned()) {
                // Must come before the signed test, which also accepts unsigned numbers in this
                // JSON library; a value such as 18446744073709551615 would not survive the
                // conversion to int64_t.
                values[it.key()] = std::to_string(v.get<uint64_t>());
            } else if (v.is_number_integer()) {
                values[it.key()] = std::to_string(v.get<int64_t>());
            } else if (v.is_number_float()) {
                values[it.key()] = fmt::format("{}", v.get<double>());
            } else {
                Log::Warn("{}: \"{}\" has a value of type {}, which a remote value cannot be; it is not served",
                          r.file(), it.key(), v.type_name());
            }
        }
        return values;
    });
    if (!served) {
        for (const std::string& e : served.errors) Log::Warn("{}; the fetch fails and the current values stay", e);
        return std::nullopt;
    }
    return std::move(*served);
}

}  // namespace

SimulatedRemoteConfig::SimulatedRemoteConfig(std::filesystem::path file) : file_(std::move(file)) {}

void SimulatedRemoteConfig::SetDefaults(const std::map<std::string, ConfigDefault>& defaults) {
    // The new set replaces the old one completely; keys missing from `defaults` lose their earlier
    // default.
    defaults_.clear();
    for (const auto& [k, v] : defaults) defaults_[k] = DefaultText(v);
}

void SimulatedRemoteConfig::Fetch(double cacheExpirationSeconds, std::function<void(TaskStatus)> onMainThread) {
    MainThread::Attach();
    ++fetches_;
    // With a success at 100 s and an expiration of 3600, a call at 200 s is answered from the
    // cache, since 100 < 3600. An expiration of 0 goes to the server each time. Failures do not
    // set the success time, so they never make the cache look younger.
    if (lastSuccessRealTime_ && RealNow() - *lastSuccessRealTime_ < cacheExpirationSeconds) {
        // Young enough: answered from the cache without going to the server.
        Later(0, alive_, [cb = std::move(onMainThread)] { cb(TaskStatus::Completed); });
        return;
    }
    pending_ = std::move(onMainThread);
    if (scripted) return;
    Later(fetchLatency, alive_, [this] { Answer(); });
}

bool SimulatedRemoteConfig::CompleteFetch() {
    if (!pending_) return false;
    Answer();
    return true;
}

void SimulatedRemoteConfig::Answer() {
    if (!pending_) return;
    // Cleared before the callback runs, so that the callback can call Fetch() again and have its
    // new request stay pending.
    auto cb = std::move(pending_);
    pending_ = nullptr;
    TaskStatus task = TaskStatus::Completed;
    FetchOutcome outcome = nextOutcome;
    // Only a requested success depends on the network and the file; the forced outcomes skip both.
    // The change is made to the local copy, so nextOutcome still says Success for the next fetch.
    if (outcome == FetchOutcome::Success && (noNetwork || !NetworkReachable())) outcome = FetchOutcome::Failure;
    std::optional<std::map<std::string, std::string>> server;
    if (outcome == FetchOutcome::Success) {
        server = ReadServer(file_);
        if (!server) outcome = FetchOutcome::Failure;
    }
    switch (outcome) {
        case FetchOutcome::Success:
            // Parked here until Activate(); lookups keep returning the earlier values. Values from
            // a previous fetch that were never activated are overwritten.
            fetched_ = std::move(*server);
            info_.lastFetchStatus = LastFetchStatus::Success;
            // Invalid serves as the reason when there is no failure to report.
            info_.lastFetchFailureReason = FetchFailureReason::Invalid;
            info_.throttledEndTime.clear();
            info_.fetchTime = UtcGeneral();
            lastSuccessRealTime_ = RealNow();
            break;
        // Parked and active values, the fetch time and the last success time stay as they were.
        case FetchOutcome::Failure:
            task = TaskStatus::Faulted;
            info_.lastFetchStatus = LastFetchStatus::Failure;
            info_.lastFetchFailureReason = FetchFailureReason::Error;
            break;
        case FetchOutcome::Throttled:
            task = TaskStatus::Faulted;
            info_.lastFetchStatus = LastFetchStatus::Failure;
            info_.lastFetchFailureReason = FetchFailureReason::Throttled;
            // The throttle is reported as ending one hour from now; Fetch() itself does not
            // consult this time.
            info_.throttledEndTime = UtcGeneral(3600);
            break;
        // The task still completes here; the pending state shows only in Info().
        case FetchOutcome::Pending:
            info_.lastFetchStatus = LastFetchStatus::Pending;
            break;
        case FetchOutcome::Canceled:
            task = TaskStatus::Canceled;
            info_.lastFetchStatus = LastFetchStatus::Failure;
            info_.lastFetchFailureReason = FetchFailureReason::Invalid;
            break;
    }
    // Comes last so that the callback already sees the new Info() and can call Activate() at once.
    cb(task);
}

// Makes the parked values the active ones as a whole, without merging: a key the server no longer
// sends falls back to its default. Returns false when no fetch has succeeded since the last
// activation.
bool SimulatedRemoteConfig::Activate() {
    if (!fetched_) return false;
    active_ = std::move(*fetched_);
    // Moving the map out leaves the optional engaged, so without the reset a second Activate()
    // would succeed and replace the active values with a moved-from map.
    fetched_.reset();
    return true;
}

ConfigValue SimulatedRemoteConfig::GetValue(const std::string& key) const {
    // A remote value wins even when its text is empty, because presence of the key decides. A key
    // known to neither map gives an empty text marked Static.
    if (auto it = active_.find(key); it != active_.end()) return ConfigValue(it->second, ConfigValue::Source::Remote);
    if (auto it = defaults_.find(key); it != defaults_.end())
        return ConfigValue(it->second, ConfigValue::Source::Default);
    return ConfigValue("", ConfigValue::Source::Static);
}

}  // namespace engine::sdk
