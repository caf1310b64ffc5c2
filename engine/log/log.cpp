/*
 * Sends every line of both channels through one function, which under a single process-wide mutex
 * prints it, copies it to each live capture and last hands it to the optional sink. Captures
 * register, unregister and read their lines under that same mutex. The debug switch stays outside
 * it and is tested by the header's templates before they format anything.
 */
#include "engine/log/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace engine {
namespace {

std::atomic<bool> g_debugEnabled{true};

struct LogState {
    // Not recursive: a sink that logs or queries a capture would lock it again on the same thread.
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> game;
    std::shared_ptr<spdlog::logger> engine;
    Debug::Sink sink;
    // Not owned; each capture adds itself when constructed and removes itself when destroyed.
    std::vector<LogCapture*> captures;

    LogState() {
        // One stderr sink shared by both channels; not registered globally so nothing else can reconfigure
        // it.
        auto out = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        out->set_pattern("[%n] [%l] %v");
        game = std::make_shared<spdlog::logger>("game", out);
        engine = std::make_shared<spdlog::logger>("engine", out);
        // A new spdlog logger drops levels below info; trace lets everything through.
        game->set_level(spdlog::level::trace);
        engine->set_level(spdlog::level::trace);
    }
};

// Never destroyed: objects that close during static destruction (a store that outlived main, a thread still
// reporting) may still log on their way out, so the log must outlive every other static.
LogState& State() {
    // Built on first use, so constructors of other statics can log too.
    static LogState* state = new LogState;
    return *state;
}

spdlog::level::level_enum ToSpd(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return spdlog::level::info;
        case LogLevel::Warning:
            return spdlog::level::warn;
        case LogLevel::Error:
            return spdlog::level::err;
    }
    return spdlog::level::info;
}

}  // namespace

namespace detail {

void WriteLogLine(LogChannel channel, LogLevel level, std::string text) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    auto& logger = channel == LogChannel::Debug ? state.game : state.engine;
    // The text goes in as an argument, not as the format, so braces in it print literally instead
    // of being parsed again.
    logger->log(ToSpd(level), "{}", text);
    LogLine line{channel, level, std::move(text)};
    for (LogCapture* capture : state.captures) capture->Add(line);
    if (state.sink) state.sink(line);
}

}  // namespace detail

namespace Debug {

void SetLogEnabled(bool enabled) {
    // Relaxed order is enough because the flag publishes no other data; a thread already past the
    // check may still emit its line.
    g_debugEnabled.store(enabled, std::memory_order_relaxed);
}
bool IsLogEnabled() {
    return g_debugEnabled.load(std::memory_order_relaxed);
}

Sink SetSink(Sink sink) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // After the swap the parameter holds the previous receiver.
    std::swap(state.sink, sink);
    return sink;
}

}  // namespace Debug

LogCapture::LogCapture() {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.captures.push_back(this);
}

LogCapture::~LogCapture() {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // Waiting for the lock lets a line in progress finish before the storage goes away.
    std::erase(state.captures, this);
}

void LogCapture::Add(const LogLine& line) {
    // Takes no lock, because WriteLogLine already holds it.
    lines_.push_back(line);
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(State().mutex);
    // The copy is made before the lock is released.
    return lines_;
}

bool LogCapture::Contains(std::string_view fragment) const {
    std::lock_guard lock(State().mutex);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const LogLine& l) { return l.text.find(fragment) != std::string::npos; });
}

bool LogCapture::Contains(LogChannel channel, std::string_view fragment) const {
    std::lock_guard lock(State().mutex);
    return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) {
        return l.channel == channel && l.text.find(fragment) != std::string::npos;
    });
}

void LogCapture::Clear() {
    std::lock_guard lock(State().mutex);
    lines_.clear();
}

}  // namespace engine
