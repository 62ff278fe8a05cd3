#pragma once
// An httplib server on an ephemeral loopback port, for tests that need a real HTTP peer. Derived
// servers add their routes, then call Start(); they call Stop() in their own destructor, since
// their handlers may use their members.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace voltwing::testing {

class LoopbackServer {
public:
    LoopbackServer() = default;
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    virtual ~LoopbackServer() { Stop(); }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    bool bound() const { return port_ > 0; }

protected:
    void Start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the accept loop runs would be lost, and the join would never return.
        while (port_ > 0 && !server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Stop() {
        {
            std::lock_guard lock(stopMutex_);
            if (stopping_) return;
            stopping_ = true;
        }
        released_.notify_all();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    // For a handler that should answer late: waits until the server stops, at most `limit`.
    void HoldUntilStopping(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(stopMutex_);
        released_.wait_for(lock, limit, [this] { return stopping_; });
    }

    httplib::Server server_;

private:
    int port_ = -1;
    std::thread thread_;
    std::mutex stopMutex_;
    std::condition_variable released_;
    bool stopping_ = false;
};

}  // namespace voltwing::testing
