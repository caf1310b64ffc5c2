#include "sdk/sim/jsonl_file.h"

#include <cerrno>
#include <cstring>

#include "engine/log/log.h"

namespace engine::sdk {

JsonLinesFile::JsonLinesFile(std::filesystem::path path) : path_(std::move(path)) {}

JsonLinesFile::~JsonLinesFile() {
    if (file_) std::fclose(file_);
}

void JsonLinesFile::Append(const nlohmann::ordered_json& record) {
    // Invalid UTF-8 in a text is replaced rather than refused: a record is never lost to one bad byte.
    std::string line = record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    line.push_back('\n');
    std::lock_guard lock(mutex_);
    if (failed_ || path_.empty()) return;  // no file (no data folder): the caller was told already
    if (!file_) {
        file_ = std::fopen(path_.c_str(), "ab");
        if (!file_) {
            failed_ = true;
            Log::Warn("{}: cannot be opened for appending ({}); its records are dropped", path_.string(),
                      std::strerror(errno));
            return;
        }
    }
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
        failed_ = true;
        Log::Warn("{}: writing failed ({}); later records are dropped", path_.string(), std::strerror(errno));
        return;
    }
    ++lines_;
}

size_t JsonLinesFile::linesWritten() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

}  // namespace engine::sdk
