#pragma once
// The tables both stores keep, written so that SQLite and PostgreSQL read the same text; only
// the batch key column's type differs.
#include <string>

namespace voltwing::collector {

inline std::string StoreSchema(const char* batchKeyType) {
    return std::string(
               "CREATE TABLE IF NOT EXISTS batches ("
               "  id ") +
           batchKeyType +
           " PRIMARY KEY,"
           "  user_name TEXT NOT NULL,"
           "  batch_key TEXT,"
           "  run_id TEXT,"
           "  fight BIGINT,"
           "  version TEXT,"
           "  sent_at TEXT,"
           "  received_at TEXT NOT NULL,"
           "  event_count INTEGER NOT NULL,"
           "  UNIQUE (user_name, batch_key));"
           "CREATE TABLE IF NOT EXISTS events ("
           "  batch_id BIGINT NOT NULL REFERENCES batches(id),"
           "  position INTEGER NOT NULL,"
           "  user_name TEXT NOT NULL,"
           "  game_time DOUBLE PRECISION NOT NULL,"
           "  kind TEXT NOT NULL,"
           "  name TEXT NOT NULL,"
           "  value DOUBLE PRECISION,"
           "  status TEXT,"
           "  received_at TEXT NOT NULL,"
           "  body TEXT NOT NULL,"
           "  PRIMARY KEY (batch_id, position));";
}

// The batch row; answers its id, or no row when the user already stored this batch key.
inline constexpr const char* kInsertBatchSql =
    "INSERT INTO batches (user_name, batch_key, run_id, fight, version, sent_at, received_at, "
    "event_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (user_name, batch_key) DO NOTHING "
    "RETURNING id";
inline constexpr const char* kInsertEventSql =
    "INSERT INTO events (batch_id, position, user_name, game_time, kind, name, value, status, "
    "received_at, body) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
inline constexpr const char* kReadEventsSql =
    "SELECT b.user_name, COALESCE(b.run_id, ''), b.fight, substr(e.received_at, 1, 10), e.kind, "
    "e.name, COALESCE(e.status, '') FROM events e JOIN batches b ON b.id = e.batch_id "
    "ORDER BY b.user_name, COALESCE(b.run_id, ''), b.id, e.position";
inline constexpr const char* kCountEventsSql = "SELECT COUNT(*) FROM events";

}  // namespace voltwing::collector
