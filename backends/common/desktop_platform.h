// Files, folders and the environment on a desktop (Linux): the engine's PlatformIO for the game binary, the
// tests and the benchmarks.
//
// Content root (levels/, cars/, fonts/), first that applies:
//   1. the folder given in the options (the binary's --content-dir);
//   2. $STUNTLINE_CONTENT_DIR;
//   3. an installed tree: <folder of the binary>/../share/stuntline/content;
//   4. a build tree: a file named `stuntline-data-root` in the binary's folder or one or two folders above it
//      (the build writes it at configure time), holding one line: the path of the folder with content/ and
//      config/ (the source checkout), relative to the folder the marker file is in. Being relative, it stays
//      right when the checkout and its build folder move together.
// The deployment settings (deployment.json) are in config/ beside content/ in cases 3 and 4; with 1 or 2 in
// config/ beside the given content folder when there is one, else found as in 3 and 4.
// Nothing of the source checkout's path is compiled in.
//
// Data folder, first that applies (empty values count as unset): the folder given in the options
// (--data-dir), $STUNTLINE_DATA_DIR, $XDG_DATA_HOME/stuntline (only when XDG_DATA_HOME is absolute, as the
// XDG rules require),
// ~/.local/share/stuntline.
//
// Fonts: <content>/fonts, then the Debian font folders (DejaVu, Font Awesome).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/platform.h"

namespace engine {

struct DesktopPlatformOptions {
    std::filesystem::path contentDir;  // --content-dir; empty: look it up
    std::filesystem::path dataDir;     // --data-dir; empty: the default rules
    std::filesystem::path executable;  // the running binary; empty: this process's own (/proc/self/exe)
};

class DesktopPlatform : public PlatformIO {
  public:
    explicit DesktopPlatform(DesktopPlatformOptions options = {});

    // The file name of the build tree's marker (see the header comment).
    static constexpr const char* kBuildTreeMarker = "stuntline-data-root";
    // The running binary.
    static std::filesystem::path ExecutablePath();

    std::filesystem::path contentRoot() const override { return content_; }
    std::string contentProblem() const override { return contentProblem_; }
    std::filesystem::path configDir() const override { return config_; }
    std::vector<std::filesystem::path> fontDirs() const override;

    LoadResult<std::string> ReadFile(const std::filesystem::path& path) const override;
    bool IsFile(const std::filesystem::path& path) const override;
    // Mapped from the file (pages are read in as they are touched).
    LoadResult<std::shared_ptr<const FileBytes>> MapFile(const std::filesystem::path& path) const override;
    std::string WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes) override;
    std::unique_ptr<AppendFile> OpenForAppend(const std::filesystem::path& path, std::string& error) override;
    std::string CreateFolders(const std::filesystem::path& path) override;

    // Where the data folder is, without touching the disk. Fails only when no rule applies (no HOME either).
    DataDirResult ResolveDataDir() const;
    DataDirResult DataDir() override;

    std::optional<std::string> Env(const std::string& name) const override;

  private:
    void FindContent(const DesktopPlatformOptions& options);

    std::filesystem::path dataDirOption_;
    std::filesystem::path content_;
    std::filesystem::path config_;
    std::string contentProblem_;
};

}  // namespace engine
