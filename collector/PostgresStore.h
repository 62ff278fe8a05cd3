#pragma once
// The store for a postgres:// address: the same schema in a PostgreSQL database, which many
// collectors can write to at once. A few connections, each used by one request at a time; a
// connection found broken is reset once before the request fails.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "collector/EventStore.h"

struct pg_conn;

namespace voltwing::collector {

class PostgresStore final : public EventStore {
public:
    // Connects and creates the schema when missing.
    static engine::Result<std::unique_ptr<EventStore>> Open(const std::string& address,
                                                            std::size_t connections = 4);
    ~PostgresStore() override;

    engine::Result<StoreOutcome> Store(const Batch& batch) override;
    engine::Result<std::vector<StoredEvent>> ReadEvents() override;
    engine::Result<std::int64_t> CountEvents() override;

private:
    explicit PostgresStore(std::string address) : address_(std::move(address)) {}
    // Waits for a free connection, making sure it is up.
    engine::Result<pg_conn*> Take();
    void Give(pg_conn* conn);
    engine::Result<StoreOutcome> StoreOn(pg_conn* conn, const Batch& batch);

    std::string address_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<pg_conn*> all_;
    std::vector<pg_conn*> idle_;
};

}  // namespace voltwing::collector
