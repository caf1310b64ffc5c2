#include "engine/log/log.h"
#include "engine/storage/settings_store.h"

#include <sqlite3.h>

#include <climits>

namespace engine {
namespace {

enum StoredType : int { kInt = 0, kFloat = 1, kString = 2 };

std::string Describe(sqlite3* db, int rc) {
    if (db) return sqlite3_errmsg(db);
    return sqlite3_errstr(rc);
}

// Resets a prepared statement on every path out of a scope.
struct StatementUse {
    sqlite3_stmt* stmt;
    ~StatementUse() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

}  // namespace

SqliteSettingsStore::OpenResult SqliteSettingsStore::Open(const std::filesystem::path& folder) {
    return OpenFile(folder / kFileName);
}

SqliteSettingsStore::OpenResult SqliteSettingsStore::OpenFile(const std::filesystem::path& file) {
    OpenResult result;
    const std::string name = file.string();
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        result.error = "settings file " + name + " cannot be opened: it is a folder";
        return result;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        result.error = "settings file " + name + " cannot be opened: " + Describe(db, rc);
        sqlite3_close(db);
        return result;
    }
    std::unique_ptr<SqliteSettingsStore> store(new SqliteSettingsStore(db, file));
    if (sqlite3_db_readonly(db, "main") == 1) {
        result.error = "settings file " + name + " cannot be opened for writing (read-only)";
        return result;
    }
    std::string error = store->LoadAll();
    if (!error.empty()) {
        result.error = "settings file " + name + " " + error;
        return result;
    }
    result.store = std::move(store);
    return result;
}

bool SqliteSettingsStore::Exec(const char* sql, std::string& error) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        error = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Sets up the connection and reads every row into memory. Returns an error text, or empty on success.
std::string SqliteSettingsStore::LoadAll() {
    std::string error;
    sqlite3_busy_timeout(db_, 5000);

    // The first statement touches the file: a file that is not a database fails here.
    sqlite3_stmt* mode = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &mode, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(mode);
    if (rc != SQLITE_ROW) {
        error = Describe(db_, rc);
        sqlite3_finalize(mode);
        return rc == SQLITE_NOTADB ? "is not a settings database (" + error + ")"
                                   : "cannot be read: " + error;
    }
    const unsigned char* modeText = sqlite3_column_text(mode, 0);
    const std::string journal = modeText ? reinterpret_cast<const char*>(modeText) : "";
    sqlite3_finalize(mode);
    if (journal != "wal")
        Log::Warn("settings: {} cannot use a write-ahead journal (journal mode is '{}'); saves stay atomic",
                  path_.string(), journal);

    if (!Exec("PRAGMA synchronous=FULL", error)) return "cannot be configured: " + error;
    if (!Exec("CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, type INTEGER NOT NULL, ival INTEGER, "
              "fval REAL, sval TEXT)",
              error))
        return "cannot be prepared: " + error;

    sqlite3_stmt* select = nullptr;
    rc = sqlite3_prepare_v2(db_, "SELECT key, type, ival, fval, sval FROM kv", -1, &select, nullptr);
    if (rc != SQLITE_OK) return "has an unexpected layout: " + Describe(db_, rc);
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const char* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        const std::string key(keyText ? keyText : "", static_cast<size_t>(sqlite3_column_bytes(select, 0)));
        const int type = sqlite3_column_int(select, 1);
        // Rows this version cannot read are left in the file untouched (only changed keys are ever written).
        if (type == kInt) {
            const sqlite3_int64 v = sqlite3_column_int64(select, 2);
            if (v < INT_MIN || v > INT_MAX) {
                Log::Warn("settings: key '{}' in {} holds an out-of-range int ({}); ignored", key,
                          path_.string(), v);
                continue;
            }
            cache_.Load(key, static_cast<int>(v));
        } else if (type == kFloat) {
            cache_.Load(key, static_cast<float>(sqlite3_column_double(select, 3)));
        } else if (type == kString) {
            const char* s = reinterpret_cast<const char*>(sqlite3_column_text(select, 4));
            cache_.Load(key, std::string(s ? s : "", static_cast<size_t>(sqlite3_column_bytes(select, 4))));
        } else {
            Log::Warn("settings: key '{}' in {} has an unknown value type {}; ignored", key, path_.string(),
                      type);
        }
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok) error = Describe(db_, rc);
    sqlite3_finalize(select);
    if (!ok) return "cannot be read: " + error;

    rc = sqlite3_prepare_v2(
        db_, "INSERT OR REPLACE INTO kv(key, type, ival, fval, sval) VALUES(?1, ?2, ?3, ?4, ?5)", -1,
        &upsert_, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db_, "DELETE FROM kv WHERE key = ?1", -1, &delete_, nullptr);
    if (rc != SQLITE_OK) return "cannot be prepared: " + Describe(db_, rc);
    return {};
}

SqliteSettingsStore::~SqliteSettingsStore() {
    if (cache_.HasChanges())
        Log::Warn("settings: {} closed with unsaved changes; they are dropped", path_.string());
    sqlite3_finalize(upsert_);
    sqlite3_finalize(delete_);
    sqlite3_close(db_);
}

bool SqliteSettingsStore::Save() {
    if (!cache_.HasChanges()) return true;
    std::string error;
    auto fail = [&](const std::string& what) {
        char* ignored = nullptr;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, &ignored);
        sqlite3_free(ignored);
        Log::Error("settings: saving {} failed ({}); changes are kept in memory and saved next time",
                   path_.string(), what);
        return false;
    };
    if (!Exec("BEGIN IMMEDIATE", error)) return fail(error);
    if (cache_.clearedAll() && !Exec("DELETE FROM kv", error)) return fail(error);

    for (const std::string& key : cache_.dirtyKeys()) {
        const SettingValue* value = cache_.Find(key);
        sqlite3_stmt* stmt = value ? upsert_ : delete_;
        StatementUse use{stmt};
        sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (value) {
            if (const int* i = std::get_if<int>(value)) {
                sqlite3_bind_int(stmt, 2, kInt);
                sqlite3_bind_int64(stmt, 3, *i);
            } else if (const float* f = std::get_if<float>(value)) {
                sqlite3_bind_int(stmt, 2, kFloat);
                sqlite3_bind_double(stmt, 4, static_cast<double>(*f));
            } else {
                const std::string& s = std::get<std::string>(*value);
                sqlite3_bind_int(stmt, 2, kString);
                sqlite3_bind_text(stmt, 5, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
            }
        }
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) return fail(Describe(db_, rc));
    }
    if (!Exec("COMMIT", error)) return fail(error);
    cache_.MarkSaved();
    return true;
}

}  // namespace engine
