#pragma once
// Where the collector keeps the batches it accepted: the batch parsed from its body, and the
// store's interface with its two back-ends (SQLite by default, PostgreSQL for a postgres://
// address). Every store keeps one schema: a batch row (its id, user, run, fight, version, send
// time and received time) and one row per event, written in one transaction.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/Result.h"

namespace voltwing::collector {

struct BatchEvent {
    double time = 0;  // game time
    std::string kind;
    std::string name;
    std::optional<double> value;
    std::string status;
    std::string json;  // the event as it came
};

struct Batch {
    std::string user;
    std::string batchId;  // empty when the game sent none
    std::string runId;
    std::optional<std::int64_t> fight;
    std::string version;
    std::string sent;
    std::string receivedAt;  // UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ"
    std::vector<BatchEvent> events;
};

// Reads {"events":[{"time":..,"kind":..,"name":..,...}], "batch":.., "run":.., "fight":..,
// "version":.., "sent":..}: the events are required, the rest is kept when present. The error
// is one line naming what is wrong.
engine::Result<Batch> ParseBatch(std::string_view body);

// One stored event as the report reads it, in the order it was stored.
struct StoredEvent {
    std::string user;
    std::string runId;
    std::optional<std::int64_t> fight;
    std::string day;  // of its received time, "YYYY-MM-DD"
    std::string kind;
    std::string name;
    std::string status;
};

enum class StoreOutcome { Stored, AlreadyHeld };

class EventStore {
public:
    virtual ~EventStore() = default;
    // Any thread. Stores the batch whole or not at all; a batch id the user stored before is
    // not stored again. A failure (a full disk, a lost connection) stores nothing.
    virtual engine::Result<StoreOutcome> Store(const Batch& batch) = 0;
    // Every event, ordered by user, run, batch and position.
    virtual engine::Result<std::vector<StoredEvent>> ReadEvents() = 0;
    // The number of events stored.
    virtual engine::Result<std::int64_t> CountEvents() = 0;
    // Tests only: runs after each event row is written, inside the batch's transaction.
    std::function<void(std::size_t)> afterEventWritten;
};

// A postgres:// or postgresql:// address opens PostgreSQL; anything else is a SQLite file path.
engine::Result<std::unique_ptr<EventStore>> OpenStore(const std::string& address);
bool IsPostgresAddress(std::string_view address);
// The address with any password blanked out, for messages.
std::string RedactAddress(const std::string& address);

// The current UTC time in the received-time form.
std::string UtcTimestampNow();

}  // namespace voltwing::collector
