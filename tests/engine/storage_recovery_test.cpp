// The settings store when things go wrong: a damaged file (a bad page, a truncation, a file that is not a
// database) is moved aside and the last good contents come back from the backup; a full disk is named as such
// and the store keeps working; the engine owns the store and closes it in order; a save that fails at exit is
// retried and what is lost is named.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/storage/settings_store.h"
#include "support/test_engine.h"

namespace {

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::MemorySettingsStore;
using engine::Settings;
using engine::SqliteSettingsStore;

std::string ReadBytes(const fs::path& p) {
    std::stringstream s;
    s << std::ifstream(p, std::ios::binary).rdbuf();
    return s.str();
}

// A store with enough rows to fill several pages, saved and closed (the journal folded into the file).
void WriteProfile(const fs::path& folder) {
    auto opened = SqliteSettingsStore::Open(folder);
    ASSERT_TRUE(opened.store) << opened.error;
    opened.store->SetString("user_data", R"({"name":"","cash":4200,"numTrackUnlocked":7})");
    for (int i = 0; i < 200; ++i)
        opened.store->SetString("filler_" + std::to_string(i), std::string(120, static_cast<char>('a' + i % 26)));
    ASSERT_TRUE(opened.store->Save());
}

std::vector<fs::path> Aside(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(prefix, 0) == 0 &&
            e.path().filename().string().find("-wal") == std::string::npos &&
            e.path().filename().string().find("-shm") == std::string::npos)
            found.push_back(e.path());
    return found;
}

struct Damage {
    const char* name;
    void (*apply)(const fs::path& file);
};

void BadPage(const fs::path& file) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096);  // the second page, the table's first, all garbage
    const std::string junk(4096, '\xA5');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}
void Truncated(const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2 + 1000); }
void NotADatabase(const fs::path& file) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "overwritten by something else entirely\n";
}

class DamagedStore : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedStore, IsMovedAsideAndTheLastGoodCopyComesBack) {
    testing_support::TempDir dir;
    const fs::path file = dir.path() / SqliteSettingsStore::kFileName;
    WriteProfile(dir.path());
    GetParam().apply(file);
    const std::string damagedBytes = ReadBytes(file);
    // Without the repair this is the message of every launch.
    EXPECT_FALSE(SqliteSettingsStore::OpenFile(file).store);

    LogCapture log;
    auto opened = SqliteSettingsStore::Open(dir.path());
    ASSERT_TRUE(opened.store) << opened.error;
    EXPECT_EQ(opened.store->GetString("user_data"), R"({"name":"","cash":4200,"numTrackUnlocked":7})");
    EXPECT_EQ(opened.store->Keys().size(), 201u);
    EXPECT_NE(opened.notice.find(file.string()), std::string::npos) << opened.notice;
    EXPECT_NE(opened.notice.find("last good copy"), std::string::npos) << opened.notice;
    EXPECT_TRUE(log.Contains(opened.notice));
    // The damaged file is kept, byte for byte, under the name the notice gives.
    const auto aside = Aside(dir.path(), "settings.db.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(opened.notice.find(aside[0].filename().string()), std::string::npos) << opened.notice;
    EXPECT_EQ(ReadBytes(aside[0]), damagedBytes);
    // The restored store is a store like any other: saved and reopened cleanly.
    opened.store->SetInt("after", 1);
    ASSERT_TRUE(opened.store->Save());
    opened.store.reset();
    auto again = SqliteSettingsStore::Open(dir.path());
    ASSERT_TRUE(again.store) << again.error;
    EXPECT_TRUE(again.notice.empty()) << again.notice;
    EXPECT_EQ(again.store->GetInt("after"), 1);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedStore,
                         ::testing::Values(Damage{"BadPage", BadPage}, Damage{"Truncated", Truncated},
                                           Damage{"NotADatabase", NotADatabase}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(DamagedStoreWithoutBackup, StartsFreshAndSaysSo) {
    testing_support::TempDir dir;
    WriteProfile(dir.path());
    fs::remove(dir.path() / SqliteSettingsStore::kBackupFileName);
    BadPage(dir.path() / SqliteSettingsStore::kFileName);
    auto opened = SqliteSettingsStore::Open(dir.path());
    ASSERT_TRUE(opened.store) << opened.error;
    EXPECT_TRUE(opened.store->Keys().empty());
    EXPECT_NE(opened.notice.find("a new game was started"), std::string::npos) << opened.notice;
    EXPECT_EQ(Aside(dir.path(), "settings.db.damaged-").size(), 1u);
    // A damaged backup is no better: it is set aside too, never read as good.
    opened.store->SetString("user_data", "{}");
    ASSERT_TRUE(opened.store->Save());
    opened.store.reset();
    NotADatabase(dir.path() / SqliteSettingsStore::kBackupFileName);
    BadPage(dir.path() / SqliteSettingsStore::kFileName);
    auto second = SqliteSettingsStore::Open(dir.path());
    ASSERT_TRUE(second.store) << second.error;
    EXPECT_NE(second.notice.find("a new game was started"), std::string::npos) << second.notice;
    EXPECT_EQ(Aside(dir.path(), "settings.db.damaged-").size(), 2u);
}

// ---- a full disk ---------------------------------------------------------------------------------------------

// The outside world's disk, filled up on request: a SQLite file layer over the real one whose writes fail with
// SQLITE_FULL while `full` is set, as the real one does when the disk has no room.
struct FullDisk {
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };
    static inline sqlite3_vfs* real = nullptr;
    static inline sqlite3_vfs vfs{};
    static inline sqlite3_io_methods methods{};
    static inline bool full = false;

    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        File* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        const int rc = real->xOpen(real, name, file->real, flags, outFlags);
        file->base.pMethods = file->real->pMethods ? &methods : nullptr;
        return rc;
    }

    FullDisk() {
        real = sqlite3_vfs_find(nullptr);
        vfs = *real;
        vfs.zName = "stl-full-disk";
        vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
        vfs.xOpen = Open;
        methods.iVersion = 3;
        methods.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
        methods.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
            return Real(f)->pMethods->xRead(Real(f), p, n, o);
        };
        methods.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
            if (full) return SQLITE_FULL;
            return Real(f)->pMethods->xWrite(Real(f), p, n, o);
        };
        methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return Real(f)->pMethods->xTruncate(Real(f), n); };
        methods.xSync = [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); };
        methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return Real(f)->pMethods->xFileSize(Real(f), n); };
        methods.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
        methods.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
        methods.xCheckReservedLock = [](sqlite3_file* f, int* r) {
            return Real(f)->pMethods->xCheckReservedLock(Real(f), r);
        };
        methods.xFileControl = [](sqlite3_file* f, int op, void* a) {
            return Real(f)->pMethods->xFileControl(Real(f), op, a);
        };
        methods.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
        methods.xDeviceCharacteristics = [](sqlite3_file* f) {
            return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
        };
        methods.xShmMap = [](sqlite3_file* f, int i, int sz, int e, void volatile** p) {
            return Real(f)->pMethods->xShmMap(Real(f), i, sz, e, p);
        };
        methods.xShmLock = [](sqlite3_file* f, int o, int n, int fl) {
            return Real(f)->pMethods->xShmLock(Real(f), o, n, fl);
        };
        methods.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
        methods.xShmUnmap = [](sqlite3_file* f, int d) { return Real(f)->pMethods->xShmUnmap(Real(f), d); };
        methods.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
            return Real(f)->pMethods->xFetch(Real(f), o, n, p);
        };
        methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
            return Real(f)->pMethods->xUnfetch(Real(f), o, p);
        };
        full = false;
        sqlite3_vfs_register(&vfs, 1);
    }
    ~FullDisk() {
        sqlite3_vfs_unregister(&vfs);
        sqlite3_vfs_register(real, 1);
        full = false;
    }
};

TEST(FullDisk, SaysDiskFullNamesTheFolderAndKeepsWorking) {
    testing_support::TempDir dir;
    FullDisk disk;
    auto opened = SqliteSettingsStore::Open(dir.path());
    ASSERT_TRUE(opened.store) << opened.error;
    SqliteSettingsStore& store = *opened.store;
    store.SetString("user_data", R"({"cash":100})");
    ASSERT_TRUE(store.Save());

    LogCapture log;
    FullDisk::full = true;
    store.SetString("user_data", R"({"cash":900})");
    EXPECT_FALSE(store.Save());
    EXPECT_NE(store.lastSaveError().find("disk full"), std::string::npos) << store.lastSaveError();
    EXPECT_NE(store.lastSaveError().find(dir.path().string()), std::string::npos) << store.lastSaveError();
    EXPECT_TRUE(log.Contains("disk full"));
    EXPECT_EQ(store.unsavedKeys(), std::vector<std::string>{"user_data"});
    EXPECT_EQ(store.GetString("user_data"), R"({"cash":900})");  // play goes on with the value in memory

    // Room again: the next save writes what the failed one could not, and so does the backup.
    FullDisk::full = false;
    EXPECT_TRUE(store.Save());
    EXPECT_TRUE(store.lastSaveError().empty());
    opened.store.reset();
    auto reopened = SqliteSettingsStore::OpenFile(dir.path() / SqliteSettingsStore::kFileName);
    ASSERT_TRUE(reopened.store) << reopened.error;
    EXPECT_EQ(reopened.store->GetString("user_data"), R"({"cash":900})");
    auto backup = SqliteSettingsStore::OpenFile(dir.path() / SqliteSettingsStore::kBackupFileName);
    ASSERT_TRUE(backup.store) << backup.error;
    EXPECT_EQ(backup.store->GetString("user_data"), R"({"cash":900})");
}

// ---- ownership and the end of a run -------------------------------------------------------------------------

TEST(SettingsOwnership, EachEngineHasItsOwnStoreAndClosesItWhenItGoes) {
    testing_support::TempDir dir;
    {
        auto first = std::make_unique<engine::Engine>();
        auto opened = SqliteSettingsStore::Open(dir.path());
        ASSERT_TRUE(opened.store) << opened.error;
        Settings::Install(std::move(opened.store));
        Settings::Current().SetInt("kept", 1);
        ASSERT_TRUE(Settings::Current().Save());
        Settings::Current().SetInt("unsaved", 2);
        LogCapture log;
        first.reset();  // the store goes with its engine, and says what it dropped
        EXPECT_TRUE(log.Contains("closed with unsaved changes"));

        engine::Engine second;
        LogCapture fresh;
        EXPECT_FALSE(Settings::Current().HasKey("kept"));  // a new engine starts clean
        EXPECT_TRUE(fresh.Contains("no settings store installed"));
    }
    // The file was closed by the engine, so it opens again at once.
    auto again = SqliteSettingsStore::OpenFile(dir.path() / SqliteSettingsStore::kFileName);
    ASSERT_TRUE(again.store) << again.error;
    EXPECT_EQ(again.store->GetInt("kept"), 1);
    EXPECT_FALSE(again.store->HasKey("unsaved"));
}

TEST(SaveBeforeExit, RetriesWithGrowingPausesAndNamesWhatIsLost) {
    engine::Engine eng;
    auto owned = std::make_unique<MemorySettingsStore>();
    MemorySettingsStore* store = owned.get();
    Settings::Install(std::move(owned));
    std::vector<double> pauses;
    auto pause = [&](double s) { pauses.push_back(s); };

    // Nothing to do: no save, no pause.
    auto nothing = Settings::SaveBeforeExit({}, pause);
    EXPECT_TRUE(nothing.saved);
    EXPECT_EQ(nothing.attempts, 0);

    // The disk frees up after two failures: the third attempt saves.
    store->SetString("user_data", "{}");
    store->FailNextSaves(2);
    auto late = Settings::SaveBeforeExit({4, 0.25}, pause);
    EXPECT_TRUE(late.saved);
    EXPECT_EQ(late.attempts, 3);
    EXPECT_EQ(pauses, (std::vector<double>{0.25, 0.5}));
    EXPECT_FALSE(store->hasUnsavedChanges());

    // It never does: every attempt is used and the log says plainly what is not saved.
    pauses.clear();
    store->SetString("user_data", "{\"cash\":5}");
    store->SetInt("sound", 0);
    store->FailNextSaves(-1);
    LogCapture log;
    auto lost = Settings::SaveBeforeExit({4, 0.25}, pause);
    EXPECT_FALSE(lost.saved);
    EXPECT_EQ(lost.attempts, 4);
    EXPECT_EQ(pauses, (std::vector<double>{0.25, 0.5, 1.0}));
    EXPECT_EQ(lost.unsavedKeys, (std::vector<std::string>{"sound", "user_data"}));
    EXPECT_NE(lost.error.find("disk full"), std::string::npos) << lost.error;
    EXPECT_TRUE(log.Contains("NOT SAVED"));
    EXPECT_TRUE(log.Contains("sound, user_data"));
    store->SetFailSaves(false);
}

}  // namespace
