#include "engine/platform/platform.h"

#include <fmt/format.h>

#include <mutex>

namespace engine {

namespace {

constexpr const char* kNoPlatform = "no platform is installed (engine::InstallPlatformIO was not called)";

// Until a platform is installed: every request is refused, saying why.
class NoPlatform : public PlatformIO {
  public:
    // The empty root is what sends ReadContent into its failure branch, where contentProblem()
    // supplies the reason.
    std::filesystem::path contentRoot() const override { return {}; }
    std::string contentProblem() const override { return kNoPlatform; }
    std::filesystem::path configDir() const override { return {}; }
    std::vector<std::filesystem::path> fontDirs() const override { return {}; }
    LoadResult<std::string> ReadFile(const std::filesystem::path& path) const override {
        return LoadResult<std::string>::Fail(
            fmt::format("{}: cannot be read: {}", path.string(), kNoPlatform));
    }
    bool IsFile(const std::filesystem::path&) const override { return false; }
    std::string WriteFileAtomic(const std::filesystem::path& path, std::string_view) override {
        return fmt::format("cannot write '{}': {}", path.string(), kNoPlatform);
    }
    std::unique_ptr<AppendFile> OpenForAppend(const std::filesystem::path& path,
                                              std::string& error) override {
        error = fmt::format("{}: cannot be opened for appending: {}", path.string(), kNoPlatform);
        return nullptr;
    }
    std::string CreateFolders(const std::filesystem::path& path) override {
        return fmt::format("cannot make the folder '{}': {}", path.string(), kNoPlatform);
    }
    DataDirResult DataDir() override { return {{}, std::string("no data folder: ") + kNoPlatform}; }
    std::optional<std::string> Env(const std::string&) const override { return std::nullopt; }
};

// Guards g_io and the list of replaced platforms in InstallPlatformIO.
std::mutex g_mutex;
std::shared_ptr<PlatformIO> g_io;

}  // namespace

LoadResult<std::string> PlatformIO::ReadContent(std::string_view relative) const {
    const std::filesystem::path rel(relative);
    bool climbs = false;
    // Whole path components are compared, so "a..b.json" passes, while "levels/../cars/x.json" is
    // refused even though it would end inside the folder.
    for (const auto& part : rel) climbs = climbs || part == "..";
    if (relative.empty() || rel.is_absolute() || climbs)
        return LoadResult<std::string>::Fail(
            fmt::format("'{}': not a path inside the content folder", std::string(relative)));
    const std::filesystem::path root = contentRoot();
    // With an empty root the join below would give just the relative path, which would then be
    // looked up in the working directory.
    if (root.empty())
        return LoadResult<std::string>::Fail(
            fmt::format("{}: cannot be read: {}", std::string(relative), contentProblem()));
    return ReadFile(root / rel);
}

namespace {
// A file read in whole (platforms that cannot map files).
class ReadBytes : public FileBytes {
  public:
    explicit ReadBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    const uint8_t* data() const override { return reinterpret_cast<const uint8_t*>(bytes_.data()); }
    size_t size() const override { return bytes_.size(); }

  private:
    std::string bytes_;
};
}  // namespace

LoadResult<std::shared_ptr<const FileBytes>> PlatformIO::MapFile(const std::filesystem::path& path) const {
    auto file = ReadFile(path);
    if (!file) return LoadResult<std::shared_ptr<const FileBytes>>::FailWith(file);
    // The text is moved, not copied, into an object that owns it, so the pointer from data() holds
    // as long as someone keeps the shared pointer.
    return LoadResult<std::shared_ptr<const FileBytes>>::Ok(std::make_shared<ReadBytes>(std::move(*file)));
}

std::shared_ptr<PlatformIO> CurrentPlatformIO() {
    std::lock_guard lock(g_mutex);
    if (!g_io) g_io = std::make_shared<NoPlatform>();
    return g_io;
}

// The lock covers only the lookup; calls on the returned object run outside it.
PlatformIO& Io() {
    std::lock_guard lock(g_mutex);
    if (!g_io) g_io = std::make_shared<NoPlatform>();
    return *g_io;
}

void InstallPlatformIO(std::shared_ptr<PlatformIO> io) {
    // The one replaced stays alive until exit: a caller may still hold the reference Io() gave it.
    static std::vector<std::shared_ptr<PlatformIO>> retired;
    std::lock_guard lock(g_mutex);
    if (g_io) retired.push_back(std::move(g_io));
    g_io = std::move(io);
}

}  // namespace engine
