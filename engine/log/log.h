// Logging.
//
// Two channels, both written through spdlog to stderr:
//
//   engine::Debug::Log / LogWarning / LogError
//       The game's diagnostic lines ("null reward", "Duplicate Singleton: Destroy ..."). They obey one
//       process-wide switch, Debug::SetLogEnabled(); the loading screen switches it off at start, so a normal
//       run prints none of them. Arguments are not even formatted while the switch is off.
//
//   engine::Log::Info / Warn / Error
//       The engine's own operational messages: a corrupt save that was set aside, a settings file that could
//       not be opened, a broken content file. These are ALWAYS emitted, whatever the debug switch says: they
//       tell the player (or whoever reads the log) that data was rejected or may be lost, and hiding that
//       behind a switch the game turns off at start would make such losses silent.
//
// Lines carry the channel name and level but no time stamp: the log is meant to read the same on every run.
//
// Tests: a `LogCapture` object collects every line emitted while it lives (both channels), so a test can
// assert that a line was (or was not) written. `SetSink` installs a raw extra receiver for the same purpose.
// All functions are thread-safe (SDK callbacks may log from other threads), and logging keeps working until the
// process ends, static destruction included.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };
enum class LogChannel { Debug, Engine };

struct LogLine {
    LogChannel channel = LogChannel::Debug;
    LogLevel level = LogLevel::Info;
    std::string text;
};

namespace detail {
void WriteLogLine(LogChannel channel, LogLevel level, std::string text);
}

namespace Debug {

void SetLogEnabled(bool enabled);
bool IsLogEnabled();

template <typename... Args>
void Log(fmt::format_string<Args...> format, Args&&... args) {
    if (IsLogEnabled())
        detail::WriteLogLine(LogChannel::Debug, LogLevel::Info,
                             fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void LogWarning(fmt::format_string<Args...> format, Args&&... args) {
    if (IsLogEnabled())
        detail::WriteLogLine(LogChannel::Debug, LogLevel::Warning,
                             fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void LogError(fmt::format_string<Args...> format, Args&&... args) {
    if (IsLogEnabled())
        detail::WriteLogLine(LogChannel::Debug, LogLevel::Error,
                             fmt::format(format, std::forward<Args>(args)...));
}

// An extra receiver of every emitted line (after the switch has been applied). Passing an empty function
// removes it. Returns the receiver that was installed before, so a caller can restore it. The receiver runs
// under the log's lock and must not log itself.
using Sink = std::function<void(const LogLine&)>;
Sink SetSink(Sink sink);

}  // namespace Debug

namespace Log {

template <typename... Args>
void Info(fmt::format_string<Args...> format, Args&&... args) {
    detail::WriteLogLine(LogChannel::Engine, LogLevel::Info,
                         fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void Warn(fmt::format_string<Args...> format, Args&&... args) {
    detail::WriteLogLine(LogChannel::Engine, LogLevel::Warning,
                         fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void Error(fmt::format_string<Args...> format, Args&&... args) {
    detail::WriteLogLine(LogChannel::Engine, LogLevel::Error,
                         fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace Log

// Collects the lines emitted while it lives. Captures nest: each one sees every line.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    // True when some captured line's text contains `fragment` (optionally only on one channel).
    bool Contains(std::string_view fragment) const;
    bool Contains(LogChannel channel, std::string_view fragment) const;
    void Clear();

  private:
    friend void detail::WriteLogLine(LogChannel, LogLevel, std::string);
    void Add(const LogLine& line);
    std::vector<LogLine> lines_;
};

}  // namespace engine
