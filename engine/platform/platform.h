// Files, folders and the environment, as the platform the game runs on offers them.
//
// Nothing outside backends/ opens a file or reads an environment variable itself: it asks the installed
// `PlatformIO` through `engine::Io()`. The desktop implementation is backends/common/desktop_platform.h; a
// phone port installs its own (content from the app package, user data in the app's own folder).
//
// Three kinds of files:
//   - Content: what ships with the game (levels, cars, fonts, the deployment settings). Read-only. Content
//     files are addressed by their path under contentRoot() (`ReadContent("levels/catalogue.json")`) or by a
//     full path built from it; a phone platform serves paths under its content root from the package.
//   - User data: the profile store, the event logs, caches and captures, in the per-user data folder
//     (DataDir()). Whole files are written atomically (a failed write never leaves half a file under the name); event logs
//     are appended line by line.
//   - Files the player names on the command line (a screenshot path): read and written like user data.
//
// One object for the whole process, installed at start (the game binary:
// `InstallPlatformIO(DesktopPlatform)`, tests: their main). It is deliberately not part of an `Engine`: the
// data folder and the deployment settings are needed before the engine exists, content loaders are plain
// functions that tools and tests call without one, and the files a process sees do not change when a new
// engine starts. Install it before other threads start; until one is installed, a stand-in refuses every
// request with a message saying so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/load_result.h"

namespace engine {

// The per-user data folder, or why there is none.
struct DataDirResult {
    std::filesystem::path path;
    std::string error;  // empty on success; otherwise which folder could not be used and why
    bool ok() const { return error.empty(); }
};

// A file opened for appending (an event log). Each Append writes and flushes the bytes as one piece.
class AppendFile {
  public:
    virtual ~AppendFile() = default;
    // Empty on success, else what went wrong (naming the file).
    virtual std::string Append(std::string_view bytes) = 0;
};

// The bytes of a whole file, read-only, for as long as the object lives.
class FileBytes {
  public:
    virtual ~FileBytes() = default;
    virtual const uint8_t* data() const = 0;
    virtual size_t size() const = 0;
};

class PlatformIO {
  public:
    virtual ~PlatformIO() = default;

    // ---- content ----
    // The folder holding levels/, cars/ and fonts/; empty when none was found (contentProblem() says why).
    virtual std::filesystem::path contentRoot() const = 0;
    virtual std::string contentProblem() const = 0;
    // The folder holding deployment.json.
    virtual std::filesystem::path configDir() const = 0;
    // Folders searched for fonts, in order (the content's fonts/ first).
    virtual std::vector<std::filesystem::path> fontDirs() const = 0;
    // `relative` under the content root: "levels/track_01.json". Refused when it is absolute or climbs out
    // with
    // "..".
    LoadResult<std::string> ReadContent(std::string_view relative) const;

    // ---- any file by path (content under contentRoot(), user data, files named by the player) ----
    // The whole file (binary-safe). The error names the path.
    virtual LoadResult<std::string> ReadFile(const std::filesystem::path& path) const = 0;
    virtual bool IsFile(const std::filesystem::path& path) const = 0;
    // The whole file, read-only, for a reader that keeps it for long and reads little of it (a font). The
    // desktop maps it from the file, so only the parts read take memory; by default it is read in with
    // ReadFile. The error names the path.
    virtual LoadResult<std::shared_ptr<const FileBytes>> MapFile(const std::filesystem::path& path) const;
    // Replaces `path` with `bytes` atomically: written beside it, flushed, then renamed over it. Empty on
    // success, else what went wrong (naming the file; "disk full" when the disk is).
    virtual std::string WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes) = 0;
    // Opens `path` for appending, creating it when missing. Null with `error` set when it cannot be opened.
    virtual std::unique_ptr<AppendFile> OpenForAppend(const std::filesystem::path& path,
                                                      std::string& error) = 0;
    // Makes the folder `path` and any missing folders above it (nothing when it exists). Empty on success, else
    // what went wrong (naming the folder).
    virtual std::string CreateFolders(const std::filesystem::path& path) = 0;

    // ---- user data ----
    // The per-user data folder, created when missing.
    virtual DataDirResult DataDir() = 0;

    // ---- environment ----
    // The value of an environment variable; nothing when unset or empty.
    virtual std::optional<std::string> Env(const std::string& name) const = 0;
};

// The installed platform (the refusing stand-in when none is).
PlatformIO& Io();
std::shared_ptr<PlatformIO> CurrentPlatformIO();
// Installs `io` for the whole process; nullptr puts the stand-in back.
void InstallPlatformIO(std::shared_ptr<PlatformIO> io);

}  // namespace engine
