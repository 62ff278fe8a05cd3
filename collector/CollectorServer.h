#pragma once
// The collector's HTTP end: takes the game's signed batches by POST on any path, checks each
// (RequestCheck), stores the accepted ones (EventStore) and answers. Answers 200 with
// {"stored":N} or {"stored":0,"held":true} for a batch already held; a refusal is a 4xx with a
// one-line reason, a store that fails is 503 (the batch is not acknowledged, so the game sends
// it again). Every refusal is logged with the user and the reason, never the key or signature.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "collector/EventStore.h"
#include "collector/RequestCheck.h"

namespace httplib {
class Server;
}

namespace voltwing::collector {

class CollectorServer {
public:
    // `log` takes one line at a time, from any thread; by default the engine's log.
    CollectorServer(std::unique_ptr<RequestCheck> check, std::shared_ptr<EventStore> store,
                    std::function<void(const std::string&)> log = nullptr);
    ~CollectorServer();
    CollectorServer(const CollectorServer&) = delete;
    CollectorServer& operator=(const CollectorServer&) = delete;

    // Binds (port 0: any free port) and serves on a thread of its own; answers the port, or the
    // reason it could not bind.
    engine::Result<int> Start(const std::string& host, int port);
    // Blocks until Stop, serving on the calling thread; the port bound goes to `bound` first.
    engine::Status Serve(const std::string& host, int port, const std::function<void(int)>& bound);
    // Any thread; waits for the requests being answered.
    void Stop();

    std::int64_t acceptedBatches() const { return accepted_; }
    std::int64_t refusedRequests() const { return refused_; }

private:
    void Configure();

    std::unique_ptr<RequestCheck> check_;
    std::shared_ptr<EventStore> store_;
    std::function<void(const std::string&)> log_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<std::int64_t> accepted_{0};
    std::atomic<std::int64_t> refused_{0};
};

}  // namespace voltwing::collector
