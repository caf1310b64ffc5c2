#include "engine/storage/data_dir.h"

#include <cstdlib>
#include <mutex>

namespace engine {
namespace {

std::mutex g_mutex;
std::filesystem::path g_override;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

void SetDataDirOverride(const std::filesystem::path& folder) {
    std::lock_guard lock(g_mutex);
    g_override = folder;
}

DataDirResult ResolveDataDir() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_override.empty()) return {g_override, {}};
    }
    if (std::string dir = Env("STUNTLINE_DATA_DIR"); !dir.empty()) return {dir, {}};
    if (std::string xdg = Env("XDG_DATA_HOME"); !xdg.empty() && std::filesystem::path(xdg).is_absolute())
        return {std::filesystem::path(xdg) / "stuntline", {}};
    if (std::string home = Env("HOME"); !home.empty())
        return {std::filesystem::path(home) / ".local" / "share" / "stuntline", {}};
    return {{}, "no data folder: neither --data-dir, STUNTLINE_DATA_DIR, XDG_DATA_HOME nor HOME is set"};
}

DataDirResult DataDir() {
    DataDirResult result = ResolveDataDir();
    if (!result.ok()) return result;
    std::error_code ec;
    if (std::filesystem::is_directory(result.path, ec)) return result;
    if (std::filesystem::exists(result.path, ec)) {
        result.error =
            "data folder " + result.path.string() + " cannot be used: it exists and is not a folder";
        return result;
    }
    std::filesystem::create_directories(result.path, ec);
    if (ec || !std::filesystem::is_directory(result.path)) {
        result.error = "data folder " + result.path.string() +
                       " cannot be created: " + (ec ? ec.message() : std::string("unknown error"));
    }
    return result;
}

}  // namespace engine
