/*
 * Runs the desktop platform against real folders and environment variables: choosing and creating
 * the data folder, finding content and config, and reading, writing, appending and mapping files.
 * A DesktopPlatform is built from a content folder, a data folder and the executable's path, where
 * an empty path means not given. Failures come back as values, so the cases check pieces of the
 * error text. The environment belongs to the whole process, so a case that changes it holds an
 * EnvGuard. The last case swaps the installed platform instead and puts it back itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include "backends/common/desktop_platform.h"
#include "support/test_engine.h"

namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
  public:
    // Null unsets the variable, while "" sets it to an empty value; the two are different states.
    // Only the first call for a name records the old value, so a second Set cannot overwrite it
    // with the test's own.
    void Set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // Copied into a string at once, because the pointer from getenv may not outlive the
            // setenv below. nullopt means the variable was not set at all.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Runs on an early return from a failed ASSERT too. A variable that did not exist before is
    // removed, not left empty.
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(DataDir, ChoosesOverrideThenEnvironmentThenXdgThenHome) {
    struct Case {
        const char* override_;
        const char* stuntline;
        const char* xdg;
        const char* home;
        const char* expected;  // nullptr: an error
    };
    // The rows walk down the order of precedence. An empty STUNTLINE_DATA_DIR counts as not given,
    // and a relative XDG_DATA_HOME is passed over for HOME. The first two sources are used as they
    // stand; XDG gains /stuntline and HOME gains /.local/share/stuntline.
    const Case cases[] = {
        {"/cli", "/env", "/xdg", "/home/p", "/cli"},
        {nullptr, "/env", "/xdg", "/home/p", "/env"},
        {nullptr, "", "/xdg", "/home/p", "/xdg/stuntline"},
        {nullptr, nullptr, "relative/xdg", "/home/p", "/home/p/.local/share/stuntline"},
        {nullptr, nullptr, nullptr, "/home/p", "/home/p/.local/share/stuntline"},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // One guard per row, and each row sets all three variables, so neither the machine's
        // values nor the previous row's can decide the result.
        EnvGuard env;
        env.Set("STUNTLINE_DATA_DIR", c.stuntline);
        env.Set("XDG_DATA_HOME", c.xdg);
        env.Set("HOME", c.home);
        // The null check comes first because an fs::path cannot be built from a null pointer.
        const engine::DesktopPlatform platform({{}, c.override_ ? fs::path(c.override_) : fs::path(), {}});
        const auto result = platform.ResolveDataDir();
        if (c.expected) {
            EXPECT_TRUE(result.ok()) << result.error;
            EXPECT_EQ(result.path, fs::path(c.expected));
        } else {
            EXPECT_FALSE(result.ok());
            EXPECT_NE(result.error.find("HOME"), std::string::npos) << result.error;
        }
    }
}

TEST(DataDir, CreatesTheFolderWithParentsOrSaysWhyNot) {
    testing_support::TempDir tmp;
    const fs::path root = tmp.path();
    auto dataDir = [](const fs::path& p) { return engine::DesktopPlatform({{}, p, {}}).DataDir(); };

    auto result = dataDir(root / "a" / "b" / "stuntline");
    EXPECT_TRUE(result.ok()) << result.error;
    EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "stuntline"));

    // The temporary stream closes at the end of this statement, so the file is on disk before
    // DataDir looks. It serves both failures: first as the data folder itself, then as its parent.
    std::ofstream(root / "file") << "x";
    result = dataDir(root / "file");
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find((root / "file").string()), std::string::npos) << result.error;

    result = dataDir(root / "file" / "below");
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("cannot be created"), std::string::npos) << result.error;
}

// A tree laid out like an install (bin/ beside share/stuntline/) or a build (a marker file with a relative
// path).
struct FakeTree {
    testing_support::TempDir tmp;
    fs::path Make(const fs::path& dir) {
        fs::create_directories(tmp.path() / dir);
        return tmp.path() / dir;
    }
    // ofstream does not create folders, so the parents are made first. The text goes out by its
    // length, so zero bytes inside it are written too.
    void Write(const fs::path& file, const std::string& text) {
        fs::create_directories((tmp.path() / file).parent_path());
        std::ofstream(tmp.path() / file) << text;
    }
};

TEST(ContentLookup, FindsContentBesideAnInstalledOrABuildTreeBinary) {
    EnvGuard env;
    // A value from the developer's shell would win over the folders beside the binary.
    env.Set("STUNTLINE_CONTENT_DIR", nullptr);
    FakeTree t;
    // Installed: <prefix>/bin/stuntline, <prefix>/share/stuntline/{content,config}.
    t.Make("prefix/share/stuntline/content/levels");
    t.Make("prefix/share/stuntline/config");
    // Neither bin/ nor the executable is created here: the path prefix/bin/stuntline alone has to
    // lead to prefix/share/stuntline.
    const engine::DesktopPlatform installed({{}, {}, t.tmp.path() / "prefix" / "bin" / "stuntline"});
    EXPECT_EQ(installed.contentRoot(), t.tmp.path() / "prefix/share/stuntline/content")
        << installed.contentProblem();
    EXPECT_EQ(installed.configDir(), t.tmp.path() / "prefix/share/stuntline/config");
    EXPECT_EQ(installed.fontDirs().front(), installed.contentRoot() / "fonts");

    // Build tree: build/<preset>/stuntline and its tests one folder down; the marker names the checkout
    // relatively.
    t.Make("src/content/cars");
    t.Make("src/config");
    // From src/build/release, ../.. leads to src; the line break must not become part of the path.
    // For engine_tests the marker is one folder above the binary's own.
    t.Write("src/build/release/stuntline-data-root", "../..\n");
    for (const char* exe : {"src/build/release/stuntline", "src/build/release/tests/engine_tests"}) {
        SCOPED_TRACE(exe);
        const engine::DesktopPlatform build({{}, {}, t.tmp.path() / exe});
        // Paths compare by their text, so the expected one is put in its normal form, with links
        // and .. parts resolved.
        EXPECT_EQ(build.contentRoot(), fs::weakly_canonical(t.tmp.path() / "src/content"))
            << build.contentProblem();
        EXPECT_EQ(build.configDir(), fs::weakly_canonical(t.tmp.path() / "src/config"));
    }

    // Moved together with its checkout, the build tree still finds it: nothing absolute is stored.
    fs::rename(t.tmp.path() / "src", t.tmp.path() / "elsewhere");
    const engine::DesktopPlatform moved({{}, {}, t.tmp.path() / "elsewhere/build/release/stuntline"});
    EXPECT_EQ(moved.contentRoot(), fs::weakly_canonical(t.tmp.path() / "elsewhere/content"))
        << moved.contentProblem();

    // Nothing found: the message says where it looked and how to say where the content is.
    const engine::DesktopPlatform lost({{}, {}, t.tmp.path() / "nowhere" / "stuntline"});
    EXPECT_TRUE(lost.contentRoot().empty());
    EXPECT_NE(lost.contentProblem().find("--content-dir"), std::string::npos) << lost.contentProblem();
    EXPECT_NE(lost.contentProblem().find("share/stuntline/content"), std::string::npos)
        << lost.contentProblem();
    // With an empty root this name must not turn into a path relative to the working directory.
    EXPECT_FALSE(lost.ReadContent("levels/catalogue.json").ok());
}

// The order is option, then environment, then the folders beside the binary. The installed tree
// exists throughout, so falling back to it by mistake would show.
TEST(ContentLookup, AnExplicitFolderWinsAndAMissingOneIsRefused) {
    EnvGuard env;
    FakeTree t;
    t.Make("prefix/share/stuntline/content");
    t.Make("mods/content");
    t.Make("mods/config");
    const fs::path exe = t.tmp.path() / "prefix" / "bin" / "stuntline";
    env.Set("STUNTLINE_CONTENT_DIR", (t.tmp.path() / "mods" / "content").c_str());
    const engine::DesktopPlatform fromEnv({{}, {}, exe});
    EXPECT_EQ(fromEnv.contentRoot(), t.tmp.path() / "mods/content");
    // The config folder follows the chosen content: it is the one beside mods/content, not the
    // installed one.
    EXPECT_EQ(fromEnv.configDir(), t.tmp.path() / "mods/config");

    // The environment still names mods/content here, so getting the installed folder shows that
    // the option beats it.
    const engine::DesktopPlatform fromOption({t.tmp.path() / "prefix/share/stuntline/content", {}, exe});
    EXPECT_EQ(fromOption.contentRoot(), t.tmp.path() / "prefix/share/stuntline/content");

    // Both the environment's folder and the installed one exist, yet neither stands in for a
    // missing folder that was asked for.
    const engine::DesktopPlatform missing({t.tmp.path() / "no-such-folder", {}, exe});
    EXPECT_TRUE(missing.contentRoot().empty());
    EXPECT_NE(missing.contentProblem().find("no-such-folder"), std::string::npos) << missing.contentProblem();
    EXPECT_NE(missing.contentProblem().find("--content-dir"), std::string::npos) << missing.contentProblem();
}

TEST(PlatformFiles, ReadsContentInsideItsRootOnly) {
    FakeTree t;
    t.Write("content/levels/a.json", "{\"x\": 1}");
    t.Write("secret.txt", "s");
    const engine::DesktopPlatform p({t.tmp.path() / "content", {}, {}});
    auto a = p.ReadContent("levels/a.json");
    ASSERT_TRUE(a.ok()) << a.error;
    EXPECT_EQ(*a, "{\"x\": 1}");
    // secret.txt really exists one level above the root, so these must fail for where they point.
    // An absolute path matters because joining it to the root with / would discard the root.
    for (const char* bad : {"../secret.txt", "levels/../../secret.txt", "/etc/passwd", ""}) {
        auto r = p.ReadContent(bad);
        EXPECT_FALSE(r.ok()) << bad;
    }
    auto missing = p.ReadContent("levels/none.json");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error.find("none.json: cannot be read"), std::string::npos) << missing.error;
    auto folder = p.ReadFile(t.tmp.path() / "content");
    EXPECT_NE(folder.error.find("it is a folder"), std::string::npos) << folder.error;
}

TEST(PlatformFiles, AtomicWritesReplaceWholeFilesAndAppendsKeepEveryLine) {
    testing_support::TempDir tmp;
    engine::DesktopPlatform p({{}, tmp.path(), {}});
    const fs::path file = tmp.path() / "capture.png";
    // The length 11 keeps the zero byte and what follows it (5 + 1 + 5). An empty return means
    // success. The next write is shorter, so leftovers of this one would show.
    EXPECT_EQ(p.WriteFileAtomic(file, std::string("first\0bytes", 11)), "");
    EXPECT_EQ(p.WriteFileAtomic(file, "second"), "");
    EXPECT_EQ(*p.ReadFile(file), "second");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);

    const std::string err = p.WriteFileAtomic(tmp.path() / "missing" / "x.png", "x");
    EXPECT_NE(err.find("x.png"), std::string::npos) << err;
    EXPECT_NE(err.find("folder does not exist"), std::string::npos) << err;

    std::string openError;
    {
        // Each block closes its log before the next opens, so the second open has to continue the
        // existing file rather than empty it.
        auto log = p.OpenForAppend(tmp.path() / "events.jsonl", openError);
        ASSERT_TRUE(log) << openError;
        EXPECT_EQ(log->Append("{\"a\":1}\n"), "");
    }
    {
        auto log = p.OpenForAppend(tmp.path() / "events.jsonl", openError);
        ASSERT_TRUE(log) << openError;
        EXPECT_EQ(log->Append("{\"b\":2}\n"), "");
    }
    EXPECT_EQ(*p.ReadFile(tmp.path() / "events.jsonl"), "{\"a\":1}\n{\"b\":2}\n");
    EXPECT_FALSE(p.OpenForAppend(tmp.path() / "missing" / "e.jsonl", openError));
    EXPECT_NE(openError.find("e.jsonl"), std::string::npos) << openError;
}

// Mapped files (fonts) hold the file's exact bytes for as long as they live; the fallback of a platform that
// cannot map reads the same bytes; what cannot be read says which file and why.
TEST(PlatformFiles, MappedFilesHoldTheWholeFileOrSayWhyNot) {
    FakeTree t;
    // 4 + 1 + 4 + 1 = 10 bytes; without the length the string would end at the zero byte.
    const std::string bytes("font\0data\xff", 10);
    t.Write("fonts/a.ttf", bytes);
    t.Write("fonts/empty.ttf", "");
    const engine::DesktopPlatform p({{}, {}, {}});
    const fs::path a = t.tmp.path() / "fonts/a.ttf";
    auto mapped = p.MapFile(a);
    ASSERT_TRUE(mapped.ok()) << mapped.error;
    ASSERT_EQ((*mapped)->size(), bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>((*mapped)->data()), (*mapped)->size()), bytes);
    // The base platform's way (read in whole) gives the same bytes.
    auto read = p.engine::PlatformIO::MapFile(a);
    // The qualified call above skips virtual dispatch and runs PlatformIO's own version on the
    // same object.
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>((*read)->data()), (*read)->size()), bytes);

    // POSIX mmap refuses a length of zero, so an empty file cannot simply be mapped; it still has
    // to count as a success.
    auto empty = p.MapFile(t.tmp.path() / "fonts/empty.ttf");
    ASSERT_TRUE(empty.ok()) << empty.error;
    EXPECT_EQ((*empty)->size(), 0u);
    struct Case {
        fs::path path;
        const char* why;
    };
    for (const Case& c : {Case{t.tmp.path() / "fonts/none.ttf", "missing"}, Case{t.tmp.path() / "fonts", "folder"}}) {
        auto r = p.MapFile(c.path);
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_NE(r.error.find(c.path.string()), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.why), std::string::npos) << r.error;
    }
}

TEST(PlatformFiles, WithoutAnInstalledPlatformEveryRequestIsRefusedSayingWhy) {
    auto saved = engine::CurrentPlatformIO();
    engine::InstallPlatformIO(nullptr);
    auto r = engine::Io().ReadFile("/etc/hostname");
    const auto dir = engine::Io().DataDir();
    // Restored before the first ASSERT: a failed one returns from the test and would leave later
    // tests with no platform.
    engine::InstallPlatformIO(saved);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error.find("no platform is installed"), std::string::npos) << r.error;
    EXPECT_FALSE(dir.ok());
}

}  // namespace
