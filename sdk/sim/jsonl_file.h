// An append-only file of JSON lines: one JSON object per line, written and flushed line by line, so a crash
// loses at most the line being written and a person can read the file with any text tool.
//
// The file is opened (created when missing) through the platform on the first line. When it cannot be opened or written, a warning
// naming the file is logged once and lines are dropped; the caller is never stopped.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/platform/platform.h"

namespace engine::sdk {

class JsonLinesFile {
public:
    explicit JsonLinesFile(std::filesystem::path path);
    ~JsonLinesFile();
    JsonLinesFile(const JsonLinesFile&) = delete;
    JsonLinesFile& operator=(const JsonLinesFile&) = delete;

    // Appends one line (the compact form of `record`) and flushes it. Thread-safe.
    void Append(const nlohmann::ordered_json& record);
    const std::filesystem::path& path() const { return path_; }
    // Lines written since this object was made.
    size_t linesWritten() const;

private:
    std::filesystem::path path_;
    mutable std::mutex mutex_;
    std::unique_ptr<AppendFile> file_;  // through the platform (engine/platform/platform.h)
    bool failed_ = false;
    size_t lines_ = 0;
};

}  // namespace engine::sdk
