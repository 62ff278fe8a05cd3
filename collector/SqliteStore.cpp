#include "collector/SqliteStore.h"

#include <sqlite3.h>

#include "collector/StoreSchema.h"

namespace voltwing::collector {
namespace {

// A prepared statement, finalised on every path out.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    // After a failed prepare stmt_ is still null, which sqlite3_finalize accepts.
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return rc_ == SQLITE_OK; }
    sqlite3_stmt* get() { return stmt_; }
    // Empty text is stored as NULL: an absent field.
    void Text(int index, const std::string& text) {
        if (text.empty()) {
            sqlite3_bind_null(stmt_, index);
        } else {
            // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not outlive
            // the call.
            sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
        }
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

// Reads the connection's latest error, so call it before anything else runs on db.
engine::Failure SqliteFailure(sqlite3* db, const std::string& path, const char* doing) {
    return engine::Fail("the database {} could not {}: {}", path, doing, sqlite3_errmsg(db));
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = sqlite3_column_text(stmt, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

engine::Result<std::unique_ptr<EventStore>> SqliteStore::Open(const std::string& path) {
    return Open(path, Options{});
}

engine::Result<std::unique_ptr<EventStore>> SqliteStore::Open(const std::string& path,
                                                              Options options) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The message belongs to the handle, so it is copied before the close; even a failed open
        // can leave a handle to free.
        std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return engine::Fail("cannot open the database {}: {}", path, why);
    }
    // From here the store owns db, so a failed setup closes it through the destructor.
    std::unique_ptr<SqliteStore> store(new SqliteStore(db, path));
    sqlite3_busy_timeout(db, options.busyTimeoutMs);
    std::string setup =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;";
    if (options.maxPageCount > 0) {
        setup += "PRAGMA max_page_count=" + std::to_string(options.maxPageCount) + ";";
    }
    // "INTEGER PRIMARY KEY" makes id the rowid, so SQLite assigns it when the insert leaves it
    // out.
    setup += StoreSchema("INTEGER");
    if (sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        return SqliteFailure(db, path, "be set up");
    }
    return std::unique_ptr<EventStore>(std::move(store));
}

SqliteStore::~SqliteStore() {
    sqlite3_close(db_);
}

engine::Result<StoreOutcome> SqliteStore::Store(const Batch& batch) {
    std::lock_guard lock(mutex_);
    // IMMEDIATE takes the write lock now, so waiting for another writer happens before any row is
    // written.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return SqliteFailure(db_, path_, "start a transaction");
    }
    auto outcome = StoreLocked(batch);
    // AlreadyHeld counts as success too and commits a transaction that changed nothing.
    const char* end = outcome ? "COMMIT" : "ROLLBACK";
    if (sqlite3_exec(db_, end, nullptr, nullptr, nullptr) != SQLITE_OK && outcome) {
        // Built before the ROLLBACK, which would replace the error message; the rollback keeps a
        // failed commit from blocking the next BEGIN.
        auto failure = SqliteFailure(db_, path_, "commit the batch");
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return failure;
    }
    return outcome;
}

// Needs mutex_ held and a transaction open; on failure the caller rolls back whatever was written.
engine::Result<StoreOutcome> SqliteStore::StoreLocked(const Batch& batch) {
    Statement insertBatch(db_, kInsertBatchSql);
    if (!insertBatch.ok()) return SqliteFailure(db_, path_, "prepare the batch row");
    insertBatch.Text(1, batch.user);
    // An empty batchId becomes NULL, and NULLs never conflict under UNIQUE, so such batches are
    // stored every time.
    insertBatch.Text(2, batch.batchId);
    insertBatch.Text(3, batch.runId);
    if (batch.fight) {
        sqlite3_bind_int64(insertBatch.get(), 4, *batch.fight);
    } else {
        sqlite3_bind_null(insertBatch.get(), 4);
    }
    insertBatch.Text(5, batch.version);
    insertBatch.Text(6, batch.sent);
    insertBatch.Text(7, batch.receivedAt);
    sqlite3_bind_int64(insertBatch.get(), 8, static_cast<sqlite3_int64>(batch.events.size()));
    int rc = sqlite3_step(insertBatch.get());
    // The insert returns its id as a row; finishing without one means this user already has this
    // batch key.
    if (rc == SQLITE_DONE) return StoreOutcome::AlreadyHeld;
    if (rc != SQLITE_ROW) return SqliteFailure(db_, path_, "store the batch");
    const sqlite3_int64 id = sqlite3_column_int64(insertBatch.get(), 0);
    if (sqlite3_step(insertBatch.get()) != SQLITE_DONE) {
        return SqliteFailure(db_, path_, "store the batch");
    }

    Statement insertEvent(db_, kInsertEventSql);
    if (!insertEvent.ok()) return SqliteFailure(db_, path_, "prepare the event rows");
    for (std::size_t i = 0; i < batch.events.size(); ++i) {
        const BatchEvent& event = batch.events[i];
        sqlite3_stmt* stmt = insertEvent.get();
        // A stepped statement must be reset before it can be bound again.
        sqlite3_reset(stmt);
        sqlite3_bind_int64(stmt, 1, id);
        sqlite3_bind_int64(stmt, 2, static_cast<sqlite3_int64>(i));
        insertEvent.Text(3, batch.user);
        sqlite3_bind_double(stmt, 4, event.time);
        insertEvent.Text(5, event.kind);
        insertEvent.Text(6, event.name);
        if (event.value) {
            sqlite3_bind_double(stmt, 7, *event.value);
        } else {
            // Bindings survive a reset: without this, an event with no value after one with 2.5
            // would store 2.5 again.
            sqlite3_bind_null(stmt, 7);
        }
        insertEvent.Text(8, event.status);
        insertEvent.Text(9, batch.receivedAt);
        insertEvent.Text(10, event.json);
        if (sqlite3_step(stmt) != SQLITE_DONE) return SqliteFailure(db_, path_, "store an event");
        // Runs under the mutex and before the commit, so it must not call back into this store.
        if (afterEventWritten) afterEventWritten(i);
    }
    return StoreOutcome::Stored;
}

engine::Result<std::vector<StoredEvent>> SqliteStore::ReadEvents() {
    std::lock_guard lock(mutex_);
    Statement read(db_, kReadEventsSql);
    if (!read.ok()) return SqliteFailure(db_, path_, "read the events");
    std::vector<StoredEvent> events;
    int rc = 0;
    while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
        StoredEvent e;
        e.user = ColumnText(read.get(), 0);
        e.runId = ColumnText(read.get(), 1);
        // Reading NULL as an integer would give 0, so an absent fight is left unset.
        if (sqlite3_column_type(read.get(), 2) != SQLITE_NULL) {
            e.fight = sqlite3_column_int64(read.get(), 2);
        }
        e.day = ColumnText(read.get(), 3);
        e.kind = ColumnText(read.get(), 4);
        e.name = ColumnText(read.get(), 5);
        e.status = ColumnText(read.get(), 6);
        events.push_back(std::move(e));
    }
    // An error midway also ends the loop; the rows read so far are then dropped.
    if (rc != SQLITE_DONE) return SqliteFailure(db_, path_, "read the events");
    return events;
}

engine::Result<std::int64_t> SqliteStore::CountEvents() {
    std::lock_guard lock(mutex_);
    Statement count(db_, kCountEventsSql);
    // COUNT(*) gives one row even for an empty table, so no row means failure.
    if (!count.ok() || sqlite3_step(count.get()) != SQLITE_ROW) {
        return SqliteFailure(db_, path_, "count the events");
    }
    return static_cast<std::int64_t>(sqlite3_column_int64(count.get(), 0));
}

}  // namespace voltwing::collector
