/*
 * Checks the free functions behind the data folder: ResolveDataDir picks the path, and DataDir
 * also creates it. Their input is process-wide, namely three environment variables and the path
 * given to SetDataDirOverride. Each case therefore holds an EnvGuard, which on leaving restores
 * the variables and clears the override.
 */
#include "engine/storage/data_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
  public:
    void Set(const char* name, const char* value) {
        // Only the first Set for a name saves the old value; later ones would save the test's own.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // The override is global as well; left set, it would win over every variable in the next
        // row or test.
        engine::SetDataDirOverride({});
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
    const Case cases[] = {
        {"/cli", "/env", "/xdg", "/home/p", "/cli"},
        {nullptr, "/env", "/xdg", "/home/p", "/env"},
        {nullptr, "", "/xdg", "/home/p", "/xdg/stuntline"},
        {nullptr, nullptr, "relative/xdg", "/home/p", "/home/p/.local/share/stuntline"},
        {nullptr, nullptr, nullptr, "/home/p", "/home/p/.local/share/stuntline"},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EnvGuard env;
        env.Set("STUNTLINE_DATA_DIR", c.stuntline);
        env.Set("XDG_DATA_HOME", c.xdg);
        env.Set("HOME", c.home);
        // Set on every row, with an empty path meaning no override.
        engine::SetDataDirOverride(c.override_ ? fs::path(c.override_) : fs::path());
        const auto result = engine::ResolveDataDir();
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
    std::string pattern = (fs::temp_directory_path() / "stl_datadir_XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string itself, so root may only be taken from pattern
    // after this call.
    ASSERT_TRUE(mkdtemp(pattern.data()));
    const fs::path root = pattern;
    // Sets no variable here; it is held for its destructor, which clears the override.
    EnvGuard env;

    engine::SetDataDirOverride(root / "a" / "b" / "stuntline");
    auto result = engine::DataDir();
    EXPECT_TRUE(result.ok()) << result.error;
    EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "stuntline"));

    std::ofstream(root / "file") << "x";
    engine::SetDataDirOverride(root / "file");
    result = engine::DataDir();
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find((root / "file").string()), std::string::npos) << result.error;

    // The parent is the regular file made above, so no folder can be created under it.
    engine::SetDataDirOverride(root / "file" / "below");
    result = engine::DataDir();
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("cannot be created"), std::string::npos) << result.error;

    fs::remove_all(root);
}

}  // namespace
