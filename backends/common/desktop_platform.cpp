/*
 * Gives the engine its Linux access to files, folders and environment variables. The constructor
 * works out the content and config folders once and keeps either the paths or a sentence saying
 * what is wrong; the data folder is instead worked out anew on request. Environment lookups go
 * through Env, so an empty variable counts as unset in the rules for both. Reading, mapping and
 * writing take the caller's path as given and report trouble as text, with an empty string
 * standing for success in the writers.
 */
#include "backends/common/desktop_platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace engine {

namespace fs = std::filesystem;

namespace {

bool IsDir(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// What went wrong with a write, in words a player understands.
std::string WriteFailure(int err) {
    if (err == ENOSPC || err == EDQUOT) return "disk full";
    return std::strerror(err);
}

// Owns the open stream from construction to destruction, so the pointer handed in must be non-null
// and must not be closed elsewhere. OpenForAppend builds it after fopen has succeeded.
class DesktopAppendFile : public AppendFile {
  public:
    DesktopAppendFile(fs::path path, std::FILE* f) : path_(std::move(path)), file_(f) {}
    ~DesktopAppendFile() override { std::fclose(file_); }
    std::string Append(std::string_view bytes) override {
        // The flush hands the bytes to the system before Append returns, so a full disk shows up
        // in this call and not a later one. Unlike the fsync in WriteFileAtomic, it does not force
        // them onto the disk.
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0)
            return fmt::format("{}: writing failed ({})", path_.string(), WriteFailure(errno));
        return {};
    }

  private:
    fs::path path_;
    std::FILE* file_;
};

}  // namespace

DesktopPlatform::DesktopPlatform(DesktopPlatformOptions options) : dataDirOption_(options.dataDir) {
    FindContent(options);
}

fs::path DesktopPlatform::ExecutablePath() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

// Finds the tree around the binary first, even when a content folder was given, because config_
// may still have to come from that tree. Ends with content_ and config_ set, or with
// contentProblem_ set and both of them empty.
void DesktopPlatform::FindContent(const DesktopPlatformOptions& options) {
    std::vector<std::string> looked;
    // The installed or build tree of the binary: the folder holding content/ and config/.
    fs::path exe = options.executable.empty() ? ExecutablePath() : options.executable;
    fs::path tree;
    if (!exe.empty()) {
        std::error_code ec;
        // For /opt/game/bin/stuntline, exeDir is /opt/game/bin and installed is
        // /opt/game/share/stuntline. Links are resolved first, so a symlink to the binary leads to
        // the tree it really lives in.
        const fs::path exeDir = fs::weakly_canonical(fs::absolute(exe, ec), ec).parent_path();
        const fs::path installed = exeDir.parent_path() / "share" / "stuntline";
        looked.push_back((installed / "content").string());
        if (IsDir(installed / "content")) {
            tree = installed;
        } else {
            // The binary's folder and up to two above it (tests and tools live in subfolders of the build).
            fs::path dir = exeDir;
            for (int up = 0; up < 3 && tree.empty(); ++up) {
                const fs::path marker = dir / kBuildTreeMarker;
                looked.push_back(marker.string());
                std::ifstream in(marker);
                std::string rel;
                if (in && std::getline(in, rel)) {
                    while (!rel.empty() && (rel.back() == '\r' || rel.back() == ' ')) rel.pop_back();
                    // A marker in /src/build holding ".." gives root /src. If that folder has no
                    // content/, tree stays empty and the search goes on one folder up.
                    const fs::path root = fs::weakly_canonical(dir / rel, ec);
                    if (!ec && IsDir(root / "content")) tree = root;
                }
                if (dir == dir.parent_path()) break;
                dir = dir.parent_path();
            }
        }
    }
    fs::path chosen = options.contentDir;
    const char* chosenBy = "--content-dir";
    if (chosen.empty()) {
        if (auto env = Env("STUNTLINE_CONTENT_DIR")) {
            chosen = *env;
            chosenBy = "STUNTLINE_CONTENT_DIR";
        }
    }
    if (!chosen.empty()) {
        if (!IsDir(chosen)) {
            contentProblem_ = fmt::format("the content folder '{}' ({}) does not exist or is not a folder",
                                          chosen.string(), chosenBy);
            return;
        }
        std::error_code ec;
        content_ = fs::absolute(chosen, ec);
        const fs::path beside = content_.parent_path() / "config";
        // The folder beside the content wins when it exists, and also when there is no tree to
        // turn to, so config_ may then name a folder that is not there.
        config_ = IsDir(beside) || tree.empty() ? beside : tree / "config";
        return;
    }
    if (tree.empty()) {
        std::string list;
        for (const auto& l : looked) list += (list.empty() ? "" : ", ") + l;
        contentProblem_ = fmt::format(
            "cannot find the game's content (looked at {}); give the folder with --content-dir or "
            "STUNTLINE_CONTENT_DIR",
            list.empty() ? std::string("nothing: the binary's own path is unknown") : list);
        return;
    }
    content_ = tree / "content";
    config_ = tree / "config";
}

// The game's own fonts come first, and FontLibrary searches in this order, so they win over system
// copies of the same name. The folders are not checked for existence.
std::vector<fs::path> DesktopPlatform::fontDirs() const {
    std::vector<fs::path> dirs;
    if (!content_.empty()) dirs.push_back(content_ / "fonts");
    for (const char* d : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts-font-awesome/fonts",
                          "/usr/share/fonts/truetype/font-awesome"})
        dirs.emplace_back(d);
    return dirs;
}

LoadResult<std::string> DesktopPlatform::ReadFile(const fs::path& path) const {
    if (IsDir(path))
        return LoadResult<std::string>::Fail(path.string() + ": cannot be read (it is a folder)");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return LoadResult<std::string>::Fail(path.string() + ": cannot be read (missing or not accessible)");
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return LoadResult<std::string>::Fail(path.string() + ": cannot be read (read error)");
    return LoadResult<std::string>::Ok(std::move(ss).str());
}

namespace {
// Owns one mapping and unmaps it on destruction; a copy would unmap the same pages twice, hence no
// copying. An empty file is held as a null pointer with size 0.
class MappedBytes : public FileBytes {
  public:
    MappedBytes(void* at, size_t size) : at_(at), size_(size) {}
    ~MappedBytes() override {
        if (at_) ::munmap(at_, size_);
    }
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    const uint8_t* data() const override { return static_cast<const uint8_t*>(at_); }
    size_t size() const override { return size_; }

  private:
    void* at_;
    size_t size_;
};
}  // namespace

LoadResult<std::shared_ptr<const FileBytes>> DesktopPlatform::MapFile(const fs::path& path) const {
    using Result = LoadResult<std::shared_ptr<const FileBytes>>;
    if (IsDir(path)) return Result::Fail(path.string() + ": cannot be read (it is a folder)");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Result::Fail(path.string() + ": cannot be read (missing or not accessible)");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Result::Fail(path.string() + ": cannot be read (not a regular file)");
    }
    const auto size = static_cast<size_t>(st.st_size);
    void* at = nullptr;
    // mmap refuses a length of zero, so an empty file succeeds with no mapping.
    if (size > 0) {
        at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (at == MAP_FAILED) {
            // close may overwrite errno, so it is saved first.
            const int err = errno;
            ::close(fd);
            return Result::Fail(fmt::format("{}: cannot be read ({})", path.string(), std::strerror(err)));
        }
    }
    ::close(fd);  // the mapping stays valid without the descriptor
    return Result::Ok(std::make_shared<MappedBytes>(at, size));
}

bool DesktopPlatform::IsFile(const fs::path& path) const {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Writes a temporary file next to the target, flushes it to disk and renames it over the target.
// Since rename replaces the name in one step, a reader sees the old contents or the new ones, not
// a half-written file.
std::string DesktopPlatform::WriteFileAtomic(const fs::path& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep writers apart, as in save.json.4211-0.part and then 4211-1 for
    // the next write. The file sits in the target's folder because rename cannot cross file
    // systems.
    const fs::path tmp = path.string() + fmt::format(".{}-{}.part", getpid(), counter++);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fmt::format("cannot write '{}': {}", path.string(),
                           errno == ENOENT ? std::string("the folder does not exist") : WriteFailure(errno));
    size_t done = 0;
    int err = 0;
    // write may take fewer bytes than offered: of 10 bytes it may take 6, and the next round
    // offers the last 4. An interrupted call is simply repeated.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Must come before the rename, or a power cut could leave the target's name on data that had
    // not reached the disk.
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && std::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err) {
        std::remove(tmp.c_str());
        return fmt::format("cannot write '{}': {}", path.string(), WriteFailure(err));
    }
    return {};
}

std::string DesktopPlatform::CreateFolders(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return {};
    fs::create_directories(path, ec);
    if (ec) return fmt::format("cannot make the folder '{}': {}", path.string(), ec.message());
    if (!fs::is_directory(path, ec))
        return fmt::format("cannot make the folder '{}': something else of that name is in the way", path.string());
    return {};
}

std::unique_ptr<AppendFile> DesktopPlatform::OpenForAppend(const fs::path& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) {
        error = fmt::format("{}: cannot be opened for appending ({})", path.string(), std::strerror(errno));
        return nullptr;
    }
    error.clear();
    return std::make_unique<DesktopAppendFile>(path, f);
}

// An option or variable is returned without a check that the folder exists; DataDir does that. A
// relative XDG_DATA_HOME is passed over and the search goes on to HOME.
DataDirResult DesktopPlatform::ResolveDataDir() const {
    if (!dataDirOption_.empty()) return {dataDirOption_, {}};
    if (auto dir = Env("STUNTLINE_DATA_DIR")) return {*dir, {}};
    if (auto xdg = Env("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute())
        return {fs::path(*xdg) / "stuntline", {}};
    if (auto home = Env("HOME")) return {fs::path(*home) / ".local" / "share" / "stuntline", {}};
    return {{}, "no data folder: neither --data-dir, STUNTLINE_DATA_DIR, XDG_DATA_HOME nor HOME is set"};
}

// Creates the folder when it is missing. On the failures found here the result carries the path as
// well as the error.
DataDirResult DesktopPlatform::DataDir() {
    DataDirResult result = ResolveDataDir();
    if (!result.ok()) return result;
    std::error_code ec;
    if (fs::is_directory(result.path, ec)) return result;
    if (fs::exists(result.path, ec)) {
        result.error =
            "data folder " + result.path.string() + " cannot be used: it exists and is not a folder";
        return result;
    }
    fs::create_directories(result.path, ec);
    if (ec || !fs::is_directory(result.path)) {
        result.error = "data folder " + result.path.string() +
                       " cannot be created: " + (ec ? ec.message() : std::string("unknown error"));
    }
    return result;
}

std::optional<std::string> DesktopPlatform::Env(const std::string& name) const {
    const char* v = std::getenv(name.c_str());
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

}  // namespace engine
