#include "collector/PostgresStore.h"

#include <libpq-fe.h>

#include <optional>

#include "collector/StoreSchema.h"

namespace voltwing::collector {
namespace {

// The shared statements use '?' for each parameter; PostgreSQL numbers them.
std::string Numbered(const char* sql) {
    std::string out;
    int n = 0;
    for (const char* c = sql; *c; ++c) {
        if (*c == '?') {
            out += "$" + std::to_string(++n);
        } else {
            out += *c;
        }
    }
    return out;
}

std::string FirstLine(const char* text) {
    std::string line = text ? text : "";
    if (auto nl = line.find('\n'); nl != std::string::npos) line.resize(nl);
    return line;
}

// A result, cleared on every path out.
class PgResult {
public:
    explicit PgResult(PGresult* result) : result_(result) {}
    ~PgResult() { PQclear(result_); }
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    PGresult* get() const { return result_; }
    bool ok() const {
        const auto status = PQresultStatus(result_);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }

private:
    PGresult* result_;
};

// Parameters as texts; nullopt is NULL.
PGresult* Exec(pg_conn* conn, const std::string& sql,
               const std::vector<std::optional<std::string>>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    return PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                        nullptr, nullptr, 0);
}

std::optional<std::string> TextOrNull(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

std::string Number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

}  // namespace

engine::Result<std::unique_ptr<EventStore>> PostgresStore::Open(const std::string& address,
                                                                std::size_t connections) {
    std::unique_ptr<PostgresStore> store(new PostgresStore(address));
    for (std::size_t i = 0; i < std::max<std::size_t>(connections, 1); ++i) {
        pg_conn* conn = PQconnectdb(address.c_str());
        store->all_.push_back(conn);
        // The server's notices ("relation already exists, skipping") are not the collector's news.
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        if (PQstatus(conn) != CONNECTION_OK) {
            return engine::Fail("cannot connect to {}: {}", RedactAddress(address),
                                FirstLine(PQerrorMessage(conn)));
        }
        store->idle_.push_back(conn);
    }
    pg_conn* conn = store->idle_.front();
    // Collectors starting together would race to create the tables: one at a time.
    PgResult locked(PQexec(conn, "SELECT pg_advisory_lock(727001)"));
    PgResult schema(PQexec(conn, StoreSchema("BIGSERIAL").c_str()));
    PgResult unlocked(PQexec(conn, "SELECT pg_advisory_unlock(727001)"));
    if (!schema.ok()) {
        return engine::Fail("cannot set up the tables in {}: {}", RedactAddress(address),
                            FirstLine(PQerrorMessage(conn)));
    }
    return std::unique_ptr<EventStore>(std::move(store));
}

PostgresStore::~PostgresStore() {
    for (pg_conn* conn : all_) PQfinish(conn);
}

engine::Result<pg_conn*> PostgresStore::Take() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return !idle_.empty(); });
    pg_conn* conn = idle_.back();
    idle_.pop_back();
    lock.unlock();
    if (PQstatus(conn) != CONNECTION_OK) PQreset(conn);
    if (PQstatus(conn) != CONNECTION_OK) {
        auto failure = engine::Fail("the database {} cannot be reached: {}",
                                    RedactAddress(address_), FirstLine(PQerrorMessage(conn)));
        Give(conn);
        return failure;
    }
    return conn;
}

void PostgresStore::Give(pg_conn* conn) {
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(conn);
    }
    freed_.notify_one();
}

engine::Result<StoreOutcome> PostgresStore::Store(const Batch& batch) {
    auto conn = Take();
    if (!conn) return conn.failure();
    auto outcome = StoreOn(*conn, batch);
    if (!outcome && PQstatus(*conn) != CONNECTION_OK) {
        // The connection went down with the batch: its transaction is gone with it.
        PQreset(*conn);
    }
    Give(*conn);
    return outcome;
}

engine::Result<StoreOutcome> PostgresStore::StoreOn(pg_conn* conn, const Batch& batch) {
    auto failure = [&](const char* doing) {
        auto f = engine::Fail("the database {} could not {}: {}", RedactAddress(address_), doing,
                              FirstLine(PQerrorMessage(conn)));
        PgResult rollback(PQexec(conn, "ROLLBACK"));
        return f;
    };
    PgResult begin(PQexec(conn, "BEGIN"));
    if (!begin.ok()) return failure("start a transaction");
    static const std::string insertBatch = Numbered(kInsertBatchSql);
    static const std::string insertEvent = Numbered(kInsertEventSql);
    PgResult row(Exec(conn, insertBatch,
                      {batch.user, TextOrNull(batch.batchId), TextOrNull(batch.runId),
                       batch.fight ? std::optional(std::to_string(*batch.fight)) : std::nullopt,
                       TextOrNull(batch.version), TextOrNull(batch.sent), batch.receivedAt,
                       std::to_string(batch.events.size())}));
    if (!row.ok()) return failure("store the batch");
    if (PQntuples(row.get()) == 0) {
        PgResult commit(PQexec(conn, "COMMIT"));
        return StoreOutcome::AlreadyHeld;
    }
    const std::string id = PQgetvalue(row.get(), 0, 0);
    for (std::size_t i = 0; i < batch.events.size(); ++i) {
        const BatchEvent& event = batch.events[i];
        PgResult stored(Exec(conn, insertEvent,
                             {id, std::to_string(i), batch.user, Number(event.time),
                              TextOrNull(event.kind), TextOrNull(event.name),
                              event.value ? std::optional(Number(*event.value)) : std::nullopt,
                              TextOrNull(event.status), batch.receivedAt, event.json}));
        if (!stored.ok()) return failure("store an event");
        if (afterEventWritten) afterEventWritten(i);
    }
    PgResult commit(PQexec(conn, "COMMIT"));
    if (!commit.ok()) return failure("commit the batch");
    return StoreOutcome::Stored;
}

engine::Result<std::vector<StoredEvent>> PostgresStore::ReadEvents() {
    auto conn = Take();
    if (!conn) return conn.failure();
    PgResult rows(PQexec(*conn, kReadEventsSql));
    std::vector<StoredEvent> events;
    const bool ok = rows.ok();
    if (ok) {
        for (int r = 0; r < PQntuples(rows.get()); ++r) {
            StoredEvent e;
            e.user = PQgetvalue(rows.get(), r, 0);
            e.runId = PQgetvalue(rows.get(), r, 1);
            if (!PQgetisnull(rows.get(), r, 2)) e.fight = std::stoll(PQgetvalue(rows.get(), r, 2));
            e.day = PQgetvalue(rows.get(), r, 3);
            e.kind = PQgetvalue(rows.get(), r, 4);
            e.name = PQgetvalue(rows.get(), r, 5);
            e.status = PQgetvalue(rows.get(), r, 6);
            events.push_back(std::move(e));
        }
    }
    auto failure = engine::Fail("the database {} could not read the events: {}",
                                RedactAddress(address_), FirstLine(PQerrorMessage(*conn)));
    Give(*conn);
    if (!ok) return failure;
    return events;
}

engine::Result<std::int64_t> PostgresStore::CountEvents() {
    auto conn = Take();
    if (!conn) return conn.failure();
    PgResult rows(PQexec(*conn, kCountEventsSql));
    std::optional<std::int64_t> count;
    if (rows.ok() && PQntuples(rows.get()) == 1) count = std::stoll(PQgetvalue(rows.get(), 0, 0));
    auto failure = engine::Fail("the database {} could not count the events: {}",
                                RedactAddress(address_), FirstLine(PQerrorMessage(*conn)));
    Give(*conn);
    if (!count) return failure;
    return *count;
}

}  // namespace voltwing::collector
