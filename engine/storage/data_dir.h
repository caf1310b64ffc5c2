// The per-user data folder (settings.db, analytics.jsonl, captures).
//
// Chosen in this order: the override set from the command line (--data-dir), the environment variable
// STUNTLINE_DATA_DIR, $XDG_DATA_HOME/stuntline (only when XDG_DATA_HOME is an absolute path, as the XDG rules
// require), then ~/.local/share/stuntline. Empty values count as unset.
#pragma once

#include <filesystem>
#include <string>

namespace engine {

struct DataDirResult {
    std::filesystem::path path;
    std::string error;  // empty on success; otherwise says which folder could not be used and why
    bool ok() const { return error.empty(); }
};

// Sets (or, with an empty path, clears) the command-line override.
void SetDataDirOverride(const std::filesystem::path& folder);

// Where the folder is, without touching the disk. Fails only when no candidate exists (no HOME either).
DataDirResult ResolveDataDir();

// The folder, created with its parents when missing.
DataDirResult DataDir();

}  // namespace engine
