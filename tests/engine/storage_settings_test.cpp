/*
 * Checks the settings stores through their public calls. One parameterised test runs the same
 * typed-key rules on the memory store and the SQLite store, and two more tests cover what concerns
 * files alone. Each test works in a temporary folder of its own, so no settings file is shared
 * between tests. The persistence test opens one folder four times in turn, and each opening finds
 * just what the one before it had saved. The last test gives the SQLite store a file and a folder
 * it cannot use and reads the returned error text.
 */
#include "engine/storage/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using engine::MemorySettingsStore;
using engine::SettingsStore;
using engine::SqliteSettingsStore;

// Makes a unique directory and deletes it with all its contents at the end of the test. Declare it
// before any store opened in it: locals are destroyed in reverse order, so the store closes its
// file first.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "stl_storage_XXXXXX").string();
        // mkdtemp replaces the trailing X characters inside the buffer it is given, so it needs a
        // writable string, and the real name is known only after it returns.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing, which
        // inside a destructor would end the test program.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// A failed open is recorded as a test failure but does not stop the test, so the result can be
// null.
std::unique_ptr<SqliteSettingsStore> OpenOrFail(const fs::path& folder) {
    auto result = SqliteSettingsStore::Open(folder);
    EXPECT_TRUE(result.error.empty()) << result.error;
    return std::move(result.store);
}

// The typed-key rules hold for both stores.
struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<SettingsStore>(const fs::path&)> make;
};

class SettingsStoreRules : public ::testing::TestWithParam<StoreKind> {
  protected:
    TempFolder folder;
};

TEST_P(SettingsStoreRules, KeysHoldOneTypedValue) {
    auto store = GetParam().make(folder.path());
    EXPECT_FALSE(store->HasKey("a"));
    EXPECT_EQ(store->GetInt("a", 7), 7);
    EXPECT_EQ(store->GetString("a", "none"), "none");

    store->SetString("a", "text");
    store->SetInt("a", 5);  // replaces the string and its type
    EXPECT_TRUE(store->HasKey("a"));
    // The key now holds an int and no getter converts: asking for a string or a float returns the
    // caller's default, as if the key were absent.
    EXPECT_EQ(store->GetInt("a"), 5);
    EXPECT_EQ(store->GetString("a", "def"), "def");
    EXPECT_FLOAT_EQ(store->GetFloat("a", 2.5f), 2.5f);

    store->SetFloat("a", 0.3f);
    EXPECT_EQ(store->GetFloat("a"), 0.3f);
    EXPECT_EQ(store->GetInt("a", -1), -1);
    ASSERT_TRUE(store->Get("a").has_value());
    EXPECT_TRUE(std::holds_alternative<float>(*store->Get("a")));

    store->SetString("b", "");
    EXPECT_TRUE(store->HasKey("b"));  // an empty string is still a value
    EXPECT_EQ(store->Keys(), (std::vector<std::string>{"a", "b"}));

    store->DeleteKey("a");
    EXPECT_FALSE(store->HasKey("a"));
    store->DeleteAll();
    EXPECT_TRUE(store->Keys().empty());
    EXPECT_TRUE(store->Save());
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SettingsStoreRules,
    ::testing::Values(
        StoreKind{"Memory", [](const fs::path&) { return std::make_unique<MemorySettingsStore>(); }},
        StoreKind{"Sqlite",
                  [](const fs::path& dir) -> std::unique_ptr<SettingsStore> { return OpenOrFail(dir); }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SqliteSettingsStore, SavedValuesSurviveReopenAndUnsavedOnesDoNot) {
    TempFolder folder;
    const std::string tricky = "it's \"quoted\"'); DROP TABLE kv; --\n\xC3\xA9\xE2\x82\xAC";
    // The length is passed explicitly because construction from the bare literal would stop at the
    // zero byte and keep just "a".
    const std::string withNul("a\0b", 3);
    {
        auto store = OpenOrFail(folder.path());
        ASSERT_TRUE(store);
        // The smallest int is written as a subtraction because 2147483648 does not fit in an int
        // before the minus sign is applied.
        store->SetInt("int", -2147483647 - 1);
        store->SetFloat("float", 0.3f);
        store->SetString("string", tricky);
        store->SetString(tricky, "key text is data too");
        store->SetString("nul", withNul);
        store->SetInt("gone", 1);
        ASSERT_TRUE(store->Save());
        // This deletion comes after Save, so it is lost on close and the key is back at the next
        // opening.
        store->DeleteKey("gone");
        store->SetInt("int", 42);  // not saved: the store drops it on close
    }
    EXPECT_TRUE(fs::exists(folder.path() / "settings.db"));
    {
        auto store = OpenOrFail(folder.path());
        ASSERT_TRUE(store);
        EXPECT_EQ(store->GetInt("int"), -2147483647 - 1);
        EXPECT_EQ(store->GetFloat("float"), 0.3f);
        EXPECT_EQ(store->GetString("string"), tricky);
        EXPECT_EQ(store->GetString(tricky), "key text is data too");
        EXPECT_EQ(store->GetString("nul"), withNul);
        EXPECT_TRUE(store->HasKey("gone"));

        store->DeleteKey("gone");
        store->SetString("int", "now a string");
        ASSERT_TRUE(store->Save());
    }
    {
        auto store = OpenOrFail(folder.path());
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->HasKey("gone"));
        EXPECT_EQ(store->GetString("int"), "now a string");
        EXPECT_EQ(store->GetInt("int", -5), -5);

        // Clearing and then setting before a single Save must keep that order: only the later key
        // may remain.
        store->DeleteAll();
        store->SetInt("fresh", 1);
        ASSERT_TRUE(store->Save());
    }
    auto store = OpenOrFail(folder.path());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Keys(), std::vector<std::string>{"fresh"});
}

// Opening one file names what is wrong with it and changes nothing (the data folder's store repairs instead: see
// storage_recovery_test.cpp).
TEST(SqliteSettingsStore, RefusesFilesItCannotUseAndLeavesThemAlone) {
    TempFolder folder;
    const fs::path file = folder.path() / "settings.db";
    const std::string garbage = "this is not a database, but someone's file\n";
    {
        // The block closes the stream, which puts the text on disk before the store looks at the
        // file.
        std::ofstream out(file, std::ios::binary);
        out << garbage;
    }
    auto result = SqliteSettingsStore::OpenFile(file);
    EXPECT_FALSE(result.store);
    EXPECT_NE(result.error.find("not a settings database"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(file.string()), std::string::npos) << result.error;
    std::stringstream content;
    content << std::ifstream(file, std::ios::binary).rdbuf();
    EXPECT_EQ(content.str(), garbage);

    // The parent folders do not exist either, and Open reports that instead of creating them.
    auto missing = SqliteSettingsStore::Open(folder.path() / "no" / "such" / "folder");
    EXPECT_FALSE(missing.store);
    EXPECT_NE(missing.error.find("cannot be opened"), std::string::npos) << missing.error;
    EXPECT_NE(missing.error.find("no/such/folder"), std::string::npos) << missing.error;
}

}  // namespace
