/*
 * Keeps typed settings (int, float or string) in a kv table of an SQLite file, with a cached copy
 * in memory and a second database as backup. Opening checks the file, prepares the statements and
 * loads the rows into the cache; Save later writes the changed keys in one transaction and then
 * rewrites the backup from the cache. When the main file is damaged, Open moves it aside, starts a
 * new one and fills it from the backup if that can be read. SQLite result codes travel with the
 * error texts, because the code decides between recovery and a plain error.
 */
#include <fmt/format.h>
#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "engine/app/wall_clock.h"
#include "engine/log/log.h"
#include "engine/storage/settings_store.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// These numbers are stored in the type column of existing files, so changing one would make old
// rows load as the wrong type or be ignored.
enum StoredType : int { kInt = 0, kFloat = 1, kString = 2 };

// sqlite3_errmsg describes the latest call on the connection, so this must run before another call
// on the same db. The result is a copy and stays valid after the connection closes.
std::string Describe(sqlite3* db, int rc) {
    if (db) return sqlite3_errmsg(db);
    return sqlite3_errstr(rc);
}

// A bare file name has an empty parent path; it is shown as "." so that messages still name a
// folder.
std::string FolderOf(const fs::path& file) {
    const fs::path parent = file.parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// What a failed write means for the player: a full disk and a lock held by another program are named as such.
std::string WriteFailure(sqlite3* db, int rc, const fs::path& file) {
    // Extended result codes keep the primary code in the low byte: SQLITE_IOERR_WRITE is 778, and
    // 778 & 0xff is 10, which is SQLITE_IOERR.
    const int primary = rc & 0xff;
    const std::string detail = Describe(db, rc);
    // A full disk can also surface as an I/O error with ENOSPC from the system, so this test has
    // to come before the SQLITE_IOERR one.
    if (primary == SQLITE_FULL || (db && sqlite3_system_errno(db) == ENOSPC))
        return fmt::format("disk full: no room left in folder {} ({})", FolderOf(file), detail);
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return fmt::format("the file is locked by another program ({})", detail);
    if (primary == SQLITE_READONLY) return fmt::format("the file cannot be written ({})", detail);
    if (primary == SQLITE_IOERR)
        return fmt::format("the disk refused the write in folder {} ({})", FolderOf(file), detail);
    return detail;
}

// Decides whether Open may move a file aside. A locked, read-only or otherwise unreadable file
// gives other codes and stays where it is.
bool IsDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// "cannot be read: ..." for a read that failed, "is damaged (...)" when what failed was the file's contents.
std::string ReadFailure(int rc, const std::string& error) {
    if ((rc & 0xff) == SQLITE_NOTADB) return "is not a settings database (" + error + ")";
    if ((rc & 0xff) == SQLITE_CORRUPT) return "is damaged (" + error + ")";
    return "cannot be read: " + error;
}

// Resets a prepared statement on every path out of a scope.
struct StatementUse {
    sqlite3_stmt* stmt;
    // The reset lets the statement run again. Clearing sets each parameter back to NULL, so an int
    // written after a string doesn't carry the old text in sval, and no pointer to the caller's
    // strings stays bound.
    ~StatementUse() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

// `settings.db.damaged-20261224T171000` (with "_2", "_3" ... when taken).
fs::path AsideName(const fs::path& file) {
    const CivilTime t = CurrentWallClock()->UtcNow();
    const std::string base = fmt::format("{}.damaged-{:04}{:02}{:02}T{:02}{:02}{:02}", file.filename().string(),
                                         t.year, t.month, t.day, t.hour, t.minute, t.second);
    std::error_code ec;
    fs::path aside = file.parent_path() / base;
    // The "-wal" name is tested too, so that the moved database isn't paired with an older file's
    // journal. If the base name and "_2" are both taken, the loop tries "_2", then stops at "_3".
    // An error from exists counts as "not there" and ends the search.
    for (int n = 2; fs::exists(aside, ec) || fs::exists(aside.string() + "-wal", ec); ++n)
        aside = file.parent_path() / fmt::format("{}_{}", base, n);
    return aside;
}

// Moves a damaged database and its journal files aside, keeping every byte. Returns the new name of the main
// file, or empty (with `error`) when it could not be moved.
fs::path MoveAside(const fs::path& file, std::string& error) {
    const fs::path aside = AsideName(file);
    std::error_code ec;
    // The main file goes first: if this fails, nothing has moved and the journal files still lie
    // beside their database.
    fs::rename(file, aside, ec);
    if (ec) {
        error = ec.message();
        return {};
    }
    // SQLite finds a journal by the database name plus a suffix, so each one keeps its suffix
    // under the new name. The "-wal" file can hold committed data that is not in the main file
    // yet.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const fs::path from = file.string() + suffix;
        if (!fs::exists(from, ec)) continue;
        fs::rename(from, aside.string() + suffix, ec);
        if (ec)
            Log::Warn("settings: {} could not be moved aside ({}); it is left in place", from.string(), ec.message());
    }
    return aside;
}

}  // namespace

// One open SQLite file with the kv table and its two statements.
struct SqliteSettingsStore::Connection {
    // The handles stay null until Open reaches them. Open can therefore return at any step, since
    // finalizing or closing null does nothing.
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* erase = nullptr;
    fs::path file;

    ~Connection() {
        // Statements go before the connection: sqlite3_close refuses with SQLITE_BUSY while one is
        // still alive, and the file would stay open.
        sqlite3_finalize(upsert);
        sqlite3_finalize(erase);
        sqlite3_close(db);
    }

    bool Exec(const char* sql, int& rc, std::string& error) {
        char* message = nullptr;
        rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            // SQLite may leave the message null, for instance when memory runs out; the general
            // text for the code is used then. The message is SQLite's memory and is released with
            // sqlite3_free.
            error = message ? message : sqlite3_errstr(rc);
            sqlite3_free(message);
            return false;
        }
        return true;
    }

    struct Failure {
        int rc = SQLITE_OK;
        std::string text;  // "cannot be read: ...", completing "settings file <name> ..."
        // True means that something failed, so !failure reads as success.
        explicit operator bool() const { return rc != SQLITE_OK; }
    };

    // Opens the file, sets up the journal and the table, checks the pages, and prepares the statements.
    static std::unique_ptr<Connection> Open(const fs::path& file, bool wal, Failure& failure) {
        auto c = std::make_unique<Connection>();
        c->file = file;
        // A failed open usually still yields a handle. Describe reads its message, and the
        // destructor of c closes it on return.
        int rc = sqlite3_open_v2(file.string().c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            failure = {rc, "cannot be opened: " + Describe(c->db, rc)};
            return nullptr;
        }
        // For a write-protected file SQLite can fall back to read-only access and still report
        // SQLITE_OK, so the result is checked here rather than at the first save.
        if (sqlite3_db_readonly(c->db, "main") == 1) {
            failure = {SQLITE_READONLY, "cannot be opened for writing (read-only)"};
            return nullptr;
        }
        // Another program may hold the file for a moment (a backup tool); the game itself is one process per
        // data folder.
        sqlite3_busy_timeout(c->db, 1000);

        // The first statement touches the file: a file that is not a database fails here.
        sqlite3_stmt* mode = nullptr;
        rc = sqlite3_prepare_v2(c->db, wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE", -1, &mode,
                                nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(mode);
        if (rc != SQLITE_ROW) {
            const std::string error = Describe(c->db, rc);
            sqlite3_finalize(mode);
            failure = {rc, ReadFailure(rc, error)};
            return nullptr;
        }
        const unsigned char* modeText = sqlite3_column_text(mode, 0);
        // The text belongs to the statement and is gone after sqlite3_finalize, hence the copy.
        const std::string journal = modeText ? reinterpret_cast<const char*>(modeText) : "";
        sqlite3_finalize(mode);
        if (wal && journal != "wal")
            Log::Warn("settings: {} cannot use a write-ahead journal (journal mode is '{}'); saves stay atomic",
                      file.string(), journal);

        std::string error;
        // With FULL, a commit in WAL mode syncs the journal before it returns, so a finished save
        // survives a power cut.
        if (!c->Exec("PRAGMA synchronous=FULL", rc, error)) {
            failure = {rc, "cannot be configured: " + error};
            return nullptr;
        }
        // Every page is read once: a damaged page shows here, not in the middle of a session.
        sqlite3_stmt* check = nullptr;
        rc = sqlite3_prepare_v2(c->db, "PRAGMA quick_check", -1, &check, nullptr);
        std::string verdict;
        // The loop starts on SQLITE_OK from the prepare and is skipped if that failed, leaving its
        // code in rc. Only the first row is kept: it is "ok" for a sound file, or else the first
        // problem found.
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = sqlite3_step(check);
            if (rc == SQLITE_ROW && verdict.empty()) {
                const unsigned char* text = sqlite3_column_text(check, 0);
                verdict = text ? reinterpret_cast<const char*>(text) : "";
            }
        }
        if (rc != SQLITE_DONE) error = Describe(c->db, rc);
        sqlite3_finalize(check);
        if (rc != SQLITE_DONE) {
            failure = {rc, ReadFailure(rc, error)};
            return nullptr;
        }
        // quick_check reports problems as rows, not as an error code. SQLITE_CORRUPT is filled in
        // here so that IsDamage recognizes the case and Open starts its recovery.
        if (verdict != "ok") {
            failure = {SQLITE_CORRUPT, "is damaged (" + verdict + ")"};
            return nullptr;
        }
        // Each row fills one of ival, fval and sval, as chosen by type, and leaves the others
        // NULL. The primary key on key is what makes INSERT OR REPLACE overwrite an old value.
        if (!c->Exec("CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, type INTEGER NOT NULL, ival INTEGER, "
                     "fval REAL, sval TEXT)",
                     rc, error)) {
            failure = {rc, "cannot be prepared: " + error};
            return nullptr;
        }
        rc = sqlite3_prepare_v2(
            c->db, "INSERT OR REPLACE INTO kv(key, type, ival, fval, sval) VALUES(?1, ?2, ?3, ?4, ?5)", -1,
            &c->upsert, nullptr);
        // An existing kv table is kept as it is, so one that lacks a needed column fails at these
        // prepares. That is not a damage code, and the file is left alone.
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(c->db, "DELETE FROM kv WHERE key = ?1", -1, &c->erase, nullptr);
        if (rc != SQLITE_OK) {
            failure = {rc, "cannot be prepared: " + Describe(c->db, rc)};
            return nullptr;
        }
        return c;
    }

    // Reads every row into `cache`.
    Failure LoadInto(CachedSettings& cache) {
        sqlite3_stmt* select = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT key, type, ival, fval, sval FROM kv", -1, &select, nullptr);
        if (rc != SQLITE_OK) return {rc, "has an unexpected layout: " + Describe(db, rc)};
        while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
            const char* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
            // The explicit length keeps zero bytes inside a key. For NULL the length is 0, which
            // gives an empty string.
            const std::string key(keyText ? keyText : "", static_cast<size_t>(sqlite3_column_bytes(select, 0)));
            const int type = sqlite3_column_int(select, 1);
            // Rows this version cannot read are left in the file untouched (only changed keys are ever written).
            if (type == kInt) {
                // Read as 64 bits so the range test can work: sqlite3_column_int would cut
                // 4294967297 down to 1 and pass it off as valid.
                const sqlite3_int64 v = sqlite3_column_int64(select, 2);
                if (v < INT_MIN || v > INT_MAX) {
                    Log::Warn("settings: key '{}' in {} holds an out-of-range int ({}); ignored", key,
                              file.string(), v);
                    continue;
                }
                cache.Load(key, static_cast<int>(v));
            } else if (type == kFloat) {
                cache.Load(key, static_cast<float>(sqlite3_column_double(select, 3)));
            } else if (type == kString) {
                const char* s = reinterpret_cast<const char*>(sqlite3_column_text(select, 4));
                cache.Load(key, std::string(s ? s : "", static_cast<size_t>(sqlite3_column_bytes(select, 4))));
            } else {
                Log::Warn("settings: key '{}' in {} has an unknown value type {}; ignored", key, file.string(),
                          type);
            }
        }
        Failure failure;
        // Any end other than SQLITE_DONE means the cache holds just part of the rows. Callers must
        // discard it, as OpenConnection and Open do.
        if (rc != SQLITE_DONE) failure = {rc, ReadFailure(rc, Describe(db, rc))};
        sqlite3_finalize(select);
        return failure;
    }

    // Writes one value (or, with null, removes the key) inside the caller's transaction.
    int Write(const std::string& key, const SettingValue* value) {
        // Erasing a key that has no row still ends in SQLITE_DONE, so it counts as success.
        sqlite3_stmt* stmt = value ? upsert : erase;
        StatementUse use{stmt};
        // SQLITE_STATIC makes SQLite use the caller's bytes without copying. They must live until
        // the step is done, which holds because `use` clears the bindings before this method
        // returns.
        sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (value) {
            if (const int* i = std::get_if<int>(value)) {
                sqlite3_bind_int(stmt, 2, kInt);
                sqlite3_bind_int64(stmt, 3, *i);
            } else if (const float* f = std::get_if<float>(value)) {
                // A float 0.5 becomes type 1 with fval 0.5, while ival and sval stay unbound and
                // so NULL.
                sqlite3_bind_int(stmt, 2, kFloat);
                sqlite3_bind_double(stmt, 4, static_cast<double>(*f));
            } else {
                const std::string& s = std::get<std::string>(*value);
                sqlite3_bind_int(stmt, 2, kString);
                sqlite3_bind_text(stmt, 5, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
            }
        }
        const int rc = sqlite3_step(stmt);
        // A finished step returns SQLITE_DONE; it is mapped to SQLITE_OK so that loops and
        // Transaction need to test one success code.
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // One transaction around `body` (which returns an SQLite code); rolled back when anything fails. Returns
    // empty on success, or what went wrong in words.
    template <class Body>
    std::string Transaction(Body&& body) {
        int rc = SQLITE_OK;
        std::string error;
        auto fail = [&](int code) {
            // The message is built before the ROLLBACK, which would replace the connection's error
            // text.
            const std::string what = WriteFailure(db, code, file);
            char* ignored = nullptr;
            // Its result is ignored: there may be no transaction left to undo, because BEGIN
            // failed or SQLite has already rolled back by itself.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, &ignored);
            sqlite3_free(ignored);
            return what;
        };
        // IMMEDIATE takes the write lock at the start, so another program's lock shows up here,
        // after waiting up to the 1000 ms timeout, and before any row is touched.
        if (!Exec("BEGIN IMMEDIATE", rc, error)) return fail(rc);
        if ((rc = body()) != SQLITE_OK) return fail(rc);
        // A COMMIT that fails as busy leaves the transaction open. The rollback in fail closes it,
        // so that the next save can begin a new one.
        if (!Exec("COMMIT", rc, error)) return fail(rc);
        return {};
    }
};

SqliteSettingsStore::SqliteSettingsStore(std::unique_ptr<Connection> main, fs::path path)
    : db_(std::move(main)), path_(std::move(path)) {}

SqliteSettingsStore::~SqliteSettingsStore() {
    // Nothing is saved here; the owner has to call Save before letting the store go.
    if (cache_.HasChanges())
        Log::Warn("settings: {} closed with unsaved changes; they are dropped", path_.string());
}

// Sets `damage` only when the failure is damage to the contents, which tells Open that moving the
// file aside may help. With null, damage is reported like any other error.
SqliteSettingsStore::OpenResult SqliteSettingsStore::OpenConnection(const fs::path& file, std::string* damage) {
    OpenResult result;
    const std::string name = file.string();
    std::error_code ec;
    if (fs::is_directory(file, ec)) {
        result.error = "settings file " + name + " cannot be opened: it is a folder";
        return result;
    }
    Connection::Failure failure;
    auto connection = Connection::Open(file, /*wal=*/true, failure);
    std::unique_ptr<SqliteSettingsStore> store;
    if (connection) {
        store.reset(new SqliteSettingsStore(std::move(connection), file));
        // If loading fails, the local store is destroyed on return and its connection closes, so
        // Open can rename the file afterwards.
        failure = store->db_->LoadInto(store->cache_);
    }
    if (failure) {
        if (damage && IsDamage(failure.rc)) *damage = failure.text;
        result.error = "settings file " + name + " " + failure.text;
        if ((failure.rc & 0xff) == SQLITE_FULL)
            result.error += " (disk full: no room left in folder " + FolderOf(file) + ")";
        return result;
    }
    result.store = std::move(store);
    return result;
}

// Opens one file without recovery. backup_ stays empty, so Save writes no second copy.
SqliteSettingsStore::OpenResult SqliteSettingsStore::OpenFile(const fs::path& file) {
    return OpenConnection(file, nullptr);
}

SqliteSettingsStore::OpenResult SqliteSettingsStore::Open(const fs::path& folder) {
    const fs::path file = folder / kFileName;
    const fs::path backupFile = folder / kBackupFileName;
    std::string damage;
    OpenResult result = OpenConnection(file, &damage);
    // No store and no damage means a cause such as a lock or missing rights. The file may be fine,
    // so the error is returned without moving it.
    if (!result.store && damage.empty()) return result;

    if (!damage.empty()) {
        const std::string found = result.error;
        std::string error;
        const fs::path aside = MoveAside(file, error);
        if (aside.empty()) {
            result.error = found + "; it cannot be moved aside to start again (" + error + ")";
            return result;
        }
        // The last good contents, when the backup reads cleanly.
        CachedSettings restored;
        bool haveBackup = false;
        std::error_code ec;
        if (fs::exists(backupFile, ec)) {
            Connection::Failure backupFailure;
            // The backup uses a rollback journal instead of WAL, so between writes it is a single
            // file. This connection closes at the end of the block, and the backup is opened again
            // below.
            auto backup = Connection::Open(backupFile, /*wal=*/false, backupFailure);
            if (backup) backupFailure = backup->LoadInto(restored);
            haveBackup = !backupFailure;
            if (backupFailure) {
                // A failed load may have left some rows in `restored`; they are dropped so that a
                // partial copy is never restored.
                restored = CachedSettings{};
                Log::Warn("settings: the backup {} {}; it is not used", backupFile.string(), backupFailure.text);
            }
        }
        // Null is passed because recovery is tried once: if the new file fails too, its error goes
        // straight to the caller.
        result = OpenConnection(file, nullptr);
        if (!result.store) return result;
        for (const auto& [key, value] : restored.values()) result.store->cache_.Set(key, value);
        // A backup that reads well but has no rows counts as no good copy, so the notice then
        // speaks of a new game.
        result.notice = fmt::format("The saved game {} {}. The damaged file was kept as {}. {}",
                                    file.string(), damage, aside.filename().string(),
                                    haveBackup && !restored.values().empty()
                                        ? "The last good copy of the saved game was restored."
                                        : "No good copy was found: a new game was started.");
        Log::Warn("settings: {}", result.notice);
    }

    // The backup beside the store; a store without one still works (and says so).
    Connection::Failure backupFailure;
    auto backup = Connection::Open(backupFile, /*wal=*/false, backupFailure);
    if (!backup && IsDamage(backupFailure.rc)) {
        std::string error;
        const fs::path aside = MoveAside(backupFile, error);
        Log::Warn("settings: the backup {} {}; {}", backupFile.string(), backupFailure.text,
                  aside.empty() ? "it cannot be moved aside (" + error + ")"
                                : "it was kept as " + aside.filename().string());
        if (!aside.empty()) backup = Connection::Open(backupFile, /*wal=*/false, backupFailure);
    }
    if (!backup) {
        Log::Warn("settings: no backup of {} is kept: {} {}", file.string(), backupFile.string(), backupFailure.text);
    } else {
        // The backup must be attached before the calls below, because WriteBackup does nothing
        // without it.
        result.store->backup_ = std::move(backup);
    }
    SqliteSettingsStore& store = *result.store;
    if (store.cache_.HasChanges()) {
        store.Save();  // the restored contents, into the new file and the backup
    } else {
        store.WriteBackup();  // the backup follows the store as it was found good
    }
    return result;
}

void SqliteSettingsStore::WriteBackup() {
    if (!backup_) return;
    // Deleting and refilling share one transaction, so a failure halfway leaves the previous
    // backup contents in place. Because the whole cache is copied, a later run also makes up for
    // one that failed.
    const std::string error = backup_->Transaction([&]() -> int {
        char* ignored = nullptr;
        int rc = sqlite3_exec(backup_->db, "DELETE FROM kv", nullptr, nullptr, &ignored);
        sqlite3_free(ignored);
        for (auto it = cache_.values().begin(); rc == SQLITE_OK && it != cache_.values().end(); ++it)
            rc = backup_->Write(it->first, &it->second);
        return rc;
    });
    // A failed backup is logged and not passed on, so Save still reports success for the main
    // store.
    if (!error.empty())
        Log::Warn("settings: the backup {} was not written ({}); the store itself is saved",
                  backup_->file.string(), error);
}

bool SqliteSettingsStore::Save() {
    if (!cache_.HasChanges()) return true;
    const std::string error = db_->Transaction([&]() -> int {
        int rc = SQLITE_OK;
        // The clear has to come before the key writes; the other way round it would delete the
        // values set since the clear.
        if (cache_.clearedAll()) {
            char* ignored = nullptr;
            rc = sqlite3_exec(db_->db, "DELETE FROM kv", nullptr, nullptr, &ignored);
            sqlite3_free(ignored);
        }
        // A changed key that Find no longer has comes back as null, and Write then removes its
        // row. The first failing write ends the loop and undoes the whole save.
        for (auto it = cache_.dirtyKeys().begin(); rc == SQLITE_OK && it != cache_.dirtyKeys().end(); ++it)
            rc = db_->Write(*it, cache_.Find(*it));
        return rc;
    });
    if (!error.empty()) {
        lastSaveError_ = error;
        Log::Error(
            "settings: saving {} failed: {}; the changes stay in memory and the next save tries again (they are "
            "lost if the game ends before a save succeeds)",
            path_.string(), error);
        return false;
    }
    lastSaveError_.clear();
    // Changes are marked as saved only after the commit, so a failed save keeps them for the next
    // try. The backup comes last and copies contents the main file already holds.
    cache_.MarkSaved();
    WriteBackup();
    return true;
}

}  // namespace engine
