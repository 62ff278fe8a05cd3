#pragma once
// The collector's default store: one SQLite file in write-ahead-log mode, one transaction a
// batch. One connection, used by one request at a time (SQLite writes one at a time anyway).
#include <memory>
#include <mutex>
#include <string>

#include "collector/EventStore.h"

struct sqlite3;

namespace voltwing::collector {

class SqliteStore final : public EventStore {
public:
    struct Options {
        int busyTimeoutMs = 5000;
        // Bounds the file's size in pages (0: no bound), to show what a full disk does.
        long long maxPageCount = 0;
    };
    // Creates the file and the schema when missing.
    static engine::Result<std::unique_ptr<EventStore>> Open(const std::string& path);
    static engine::Result<std::unique_ptr<EventStore>> Open(const std::string& path,
                                                            Options options);
    ~SqliteStore() override;

    engine::Result<StoreOutcome> Store(const Batch& batch) override;
    engine::Result<std::vector<StoredEvent>> ReadEvents() override;
    engine::Result<std::int64_t> CountEvents() override;

private:
    SqliteStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    engine::Result<StoreOutcome> StoreLocked(const Batch& batch);

    std::mutex mutex_;
    sqlite3* db_;
    std::string path_;
};

}  // namespace voltwing::collector
