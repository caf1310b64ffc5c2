// The key-value settings store: int, float and string values under string keys.
//
// Each key holds one value of one type; setting a key replaces its value and its type (SetInt on a key that
// held a string makes it an int). Reading a key as another type than it holds answers the default, as a
// missing key does. Changes live in memory until Save(), which writes them durably in one step: after a crash
// the store holds either everything up to the last successful Save() or, if that Save() was cut off,
// everything up to the one before. A failed Save() keeps the changes pending and the next Save() tries again;
// a store that is destroyed with unsaved changes drops them (and says so in the log).
//
// Implementations:
//   SqliteSettingsStore  the real store, a SQLite file `settings.db` in the per-user data folder, with a backup
//                        of the last good contents beside it (see below).
//   MemorySettingsStore  in memory only, for tests and as the fallback when nothing was installed.
//
// `Settings::Current()` is the store the game uses: the one the current `Engine` owns (the binary installs the
// SQLite store once its engine exists; the engine closes it when it goes, after its objects). At exit the
// binary calls `Settings::SaveBeforeExit()`, which retries a failing save a few times and reports plainly what
// could not be saved.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

using SettingValue = std::variant<int, float, std::string>;

class SettingsStore {
  public:
    virtual ~SettingsStore() = default;

    virtual bool HasKey(const std::string& key) const = 0;
    // The value and its type, or nothing for a missing key.
    virtual std::optional<SettingValue> Get(const std::string& key) const = 0;
    virtual int GetInt(const std::string& key, int defaultValue = 0) const = 0;
    virtual float GetFloat(const std::string& key, float defaultValue = 0.0f) const = 0;
    virtual std::string GetString(const std::string& key, const std::string& defaultValue = "") const = 0;
    virtual void SetInt(const std::string& key, int value) = 0;
    virtual void SetFloat(const std::string& key, float value) = 0;
    virtual void SetString(const std::string& key, const std::string& value) = 0;
    virtual void DeleteKey(const std::string& key) = 0;
    virtual void DeleteAll() = 0;
    // All keys, sorted.
    virtual std::vector<std::string> Keys() const = 0;
    // Writes every change durably. Returns false (and logs an error naming the store and the cause) when that
    // failed; the changes then stay pending and the next Save() tries again.
    virtual bool Save() = 0;

    // Keys changed since the last successful Save() (sorted; "*" stands for "every key was deleted"), and
    // whether there are any.
    virtual std::vector<std::string> unsavedKeys() const = 0;
    bool hasUnsavedChanges() const { return !unsavedKeys().empty(); }
    // Why the last Save() failed, in words ("disk full: no room left in folder ..."); empty after a success.
    const std::string& lastSaveError() const { return lastSaveError_; }

  protected:
    std::string lastSaveError_;
};

// The in-memory part shared by both stores: the values and, for stores backed by a file, what changed.
class CachedSettings {
  public:
    bool Has(const std::string& key) const { return values_.count(key) != 0; }
    const SettingValue* Find(const std::string& key) const;
    void Set(const std::string& key, SettingValue value);
    void Erase(const std::string& key);
    void EraseAll();
    std::vector<std::string> Keys() const;

    // Loading from a file: values that are not changes.
    void Load(const std::string& key, SettingValue value) { values_[key] = std::move(value); }
    const std::map<std::string, SettingValue>& values() const { return values_; }
    const std::set<std::string>& dirtyKeys() const { return dirty_; }
    bool clearedAll() const { return clearedAll_; }
    bool HasChanges() const { return clearedAll_ || !dirty_.empty(); }
    void MarkSaved() {
        dirty_.clear();
        clearedAll_ = false;
    }

  private:
    std::map<std::string, SettingValue> values_;
    std::set<std::string> dirty_;
    bool clearedAll_ = false;
};

// Shared typed accessors on top of a CachedSettings.
class CachedSettingsStore : public SettingsStore {
  public:
    bool HasKey(const std::string& key) const override { return cache_.Has(key); }
    std::optional<SettingValue> Get(const std::string& key) const override;
    int GetInt(const std::string& key, int defaultValue = 0) const override;
    float GetFloat(const std::string& key, float defaultValue = 0.0f) const override;
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const override;
    void SetInt(const std::string& key, int value) override { cache_.Set(key, value); }
    void SetFloat(const std::string& key, float value) override { cache_.Set(key, value); }
    void SetString(const std::string& key, const std::string& value) override { cache_.Set(key, value); }
    void DeleteKey(const std::string& key) override { cache_.Erase(key); }
    void DeleteAll() override { cache_.EraseAll(); }
    std::vector<std::string> Keys() const override { return cache_.Keys(); }
    std::vector<std::string> unsavedKeys() const override;

  protected:
    CachedSettings cache_;
};

class MemorySettingsStore final : public CachedSettingsStore {
  public:
    bool Save() override;

    // Test hooks: how many times Save() was called, and a switch that makes the next `count` saves fail like a
    // full disk (a negative count: every save until switched off with 0).
    int saveCount() const { return saveCount_; }
    void SetFailSaves(bool fail) { failSaves_ = fail ? -1 : 0; }
    void FailNextSaves(int count) { failSaves_ = count; }

  private:
    int saveCount_ = 0;
    int failSaves_ = 0;
};

// The SQLite file: table kv(key TEXT PRIMARY KEY, type INTEGER, ival INTEGER, fval REAL, sval TEXT), journal
// in WAL mode with synchronous=FULL, so a committed Save() survives a crash or power cut. Save() writes all
// changed keys in one transaction. Keys and values only ever reach SQL as bound parameters.
//
// The backup: after every successful Save() the whole contents (known good: they are what was just written)
// go to `settings.backup.db` beside the store, a second SQLite file of the same layout written in one
// transaction with a rollback journal and synchronous=FULL. A failed backup write is logged and the store
// carries on.
//
// A damaged store (a bad page, a truncation, a file that is not a database) is found when it is opened
// (PRAGMA quick_check and the read of every row). Open(folder) then moves the damaged file and its journal
// files aside to `settings.db.damaged-<UTC yyyymmddThhmmss>` (never deleting anything), starts a new
// `settings.db` from the backup when the backup reads cleanly (or empty when there is none), and says what
// happened in `OpenResult::notice`. OpenFile() alone refuses a damaged file and leaves it as it is.
class SqliteSettingsStore final : public CachedSettingsStore {
  public:
    static constexpr const char* kFileName = "settings.db";
    static constexpr const char* kBackupFileName = "settings.backup.db";

    struct OpenResult {
        std::unique_ptr<SqliteSettingsStore> store;
        std::string error;   // empty on success; otherwise names the file and what is wrong with it
        std::string notice;  // on success after a repair: what was found and done, for the player to read
    };
    // Opens (or creates) `settings.db` in `folder`, repairing a damaged one as described above. The folder
    // must exist.
    static OpenResult Open(const std::filesystem::path& folder);
    // Opens (or creates) the given file, without a backup and without repairs.
    static OpenResult OpenFile(const std::filesystem::path& file);

    ~SqliteSettingsStore() override;
    SqliteSettingsStore(const SqliteSettingsStore&) = delete;
    SqliteSettingsStore& operator=(const SqliteSettingsStore&) = delete;

    bool Save() override;
    const std::filesystem::path& path() const { return path_; }

  private:
    struct Connection;
    SqliteSettingsStore(std::unique_ptr<Connection> main, std::filesystem::path path);
    // Opens and reads one file; a damaged file fills `damage` (when given) with what is wrong with it.
    static OpenResult OpenConnection(const std::filesystem::path& file, std::string* damage);
    void WriteBackup();

    std::unique_ptr<Connection> db_;
    std::unique_ptr<Connection> backup_;  // null when this store keeps no backup (OpenFile)
    std::filesystem::path path_;
};

// The store in use: the current engine's. Code that runs with no engine at all (a tool, a test of the profile
// alone) gets one store of its own, which Install(nullptr) closes.
class Settings {
  public:
    // The installed store; a MemorySettingsStore (with a warning) when none was installed.
    static SettingsStore& Current();
    // Replaces the store in use (nullptr goes back to a fresh in-memory store). The previous store is
    // destroyed.
    static void Install(std::unique_ptr<SettingsStore> store);

    // How a save that must not be lost is retried: `attempts` saves in all, with a pause before each retry
    // that starts at `firstPauseSeconds` and doubles.
    struct RetryPlan {
        int attempts = 4;
        double firstPauseSeconds = 0.25;
    };
    struct FinalSave {
        bool saved = true;                     // nothing is left unsaved
        int attempts = 0;                      // saves tried here (0 when everything was on disk already)
        std::vector<std::string> unsavedKeys;  // what is lost when the process ends now
        std::string error;                     // why the last attempt failed
    };
    // At exit: saves whatever is still unsaved, retrying by `plan` and pausing through `pause` (real time; the
    // binary passes the system's, tests a recorder). When every attempt fails, logs an error naming the keys
    // that are not saved.
    static FinalSave SaveBeforeExit(const RetryPlan& plan, const std::function<void(double seconds)>& pause);
};

}  // namespace engine
