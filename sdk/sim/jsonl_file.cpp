#include "sdk/sim/jsonl_file.h"

#include "engine/log/log.h"

namespace engine::sdk {

JsonLinesFile::JsonLinesFile(std::filesystem::path path) : path_(std::move(path)) {}

JsonLinesFile::~JsonLinesFile() = default;

void JsonLinesFile::Append(const nlohmann::ordered_json& record) {
    // Invalid UTF-8 in a text is replaced rather than refused: a record is never lost to one bad byte.
    std::string line = record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    line.push_back('\n');
    std::lock_guard lock(mutex_);
    if (failed_ || path_.empty()) return;  // no file (no data folder): the caller was told already
    if (!file_) {
        std::string error;
        file_ = Io().OpenForAppend(path_, error);
        if (!file_) {
            failed_ = true;
            Log::Warn("{}; its records are dropped", error);
            return;
        }
    }
    if (std::string error = file_->Append(line); !error.empty()) {
        failed_ = true;
        Log::Warn("{}; later records are dropped", error);
        return;
    }
    ++lines_;
}

size_t JsonLinesFile::linesWritten() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

}  // namespace engine::sdk
