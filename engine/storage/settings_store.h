// The key-value settings store: int, float and string values under string keys.
//
// Each key holds one value of one type; setting a key replaces its value and its type (SetInt on a key that
// held a string makes it an int). Reading a key as another type than it holds answers the default, as a
// missing key does. Changes live in memory until Save(), which writes them durably in one step: after a crash
// the store holds either everything up to the last successful Save() or, if that Save() was cut off,
// everything up to the one before. A store that is destroyed with unsaved changes drops them (and says so in
// the log).
//
// Implementations:
//   SqliteSettingsStore  the real store, a SQLite file `settings.db` in the per-user data folder.
//   MemorySettingsStore  in memory only, for tests and as the fallback when nothing was installed.
//
// `Settings::Current()` is the store the game uses; the binary installs the SQLite store at start.
#pragma once

#include <filesystem>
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
    // Writes every change durably. Returns false (and logs an error naming the store) when that failed; the
    // changes then stay pending and the next Save() tries again.
    virtual bool Save() = 0;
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

  protected:
    CachedSettings cache_;
};

class MemorySettingsStore final : public CachedSettingsStore {
  public:
    bool Save() override;

    // Test hooks: how many times Save() was called, and a switch that makes Save() fail like a full disk.
    int saveCount() const { return saveCount_; }
    bool hasUnsavedChanges() const { return cache_.HasChanges(); }
    void SetFailSaves(bool fail) { failSaves_ = fail; }

  private:
    int saveCount_ = 0;
    bool failSaves_ = false;
};

// The SQLite file: table kv(key TEXT PRIMARY KEY, type INTEGER, ival INTEGER, fval REAL, sval TEXT), journal
// in WAL mode with synchronous=FULL, so a committed Save() survives a crash or power cut. Save() writes all
// changed keys in one transaction. Keys and values only ever reach SQL as bound parameters.
class SqliteSettingsStore final : public CachedSettingsStore {
  public:
    static constexpr const char* kFileName = "settings.db";

    struct OpenResult {
        std::unique_ptr<SqliteSettingsStore> store;
        std::string error;  // empty on success; otherwise names the file and what is wrong with it
    };
    // Opens (or creates) `settings.db` in `folder`. The folder must exist.
    static OpenResult Open(const std::filesystem::path& folder);
    // Opens (or creates) the given file.
    static OpenResult OpenFile(const std::filesystem::path& file);

    ~SqliteSettingsStore() override;
    SqliteSettingsStore(const SqliteSettingsStore&) = delete;
    SqliteSettingsStore& operator=(const SqliteSettingsStore&) = delete;

    bool Save() override;
    const std::filesystem::path& path() const { return path_; }

  private:
    SqliteSettingsStore(sqlite3* db, std::filesystem::path path) : db_(db), path_(std::move(path)) {}
    std::string LoadAll();
    bool Exec(const char* sql, std::string& error);

    sqlite3* db_ = nullptr;
    std::filesystem::path path_;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
};

// The process-wide store.
class Settings {
  public:
    // The installed store; a MemorySettingsStore (with a one-time warning) when none was installed.
    static SettingsStore& Current();
    // Replaces the store in use (nullptr goes back to a fresh in-memory store). The previous store is
    // destroyed.
    static void Install(std::unique_ptr<SettingsStore> store);
};

}  // namespace engine
