#pragma once
// A loopback HTTP server written on raw sockets, for tests that check the bytes on the wire.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace voltwing::testing {

// A socket bound to a free loopback port, listening when asked; `port` gets the port.
inline int BindLoopback(bool listening, int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (listening) listen(fd, 16);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Keeps the raw bytes of each request and answers with fixed bytes, to see the wire exactly.
class RawServer {
public:
    static constexpr const char* kOk =
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    // Promises 100 bytes, sends 12 ("partial text") and stalls: with AfterReply::AwaitClientClose,
    // a transfer that only its time-out ends.
    static constexpr const char* kPartialThenStall =
        "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial text";

    // What the server does with a connection once it has replied.
    enum class AfterReply {
        Close,
        // Leave it open, as a keep-alive server does, and note whether the client closes it
        // within a few seconds.
        AwaitClientClose
    };

    explicit RawServer(std::string reply = kOk, AfterReply after = AfterReply::Close)
        : reply_(std::move(reply)), after_(after) {
        fd_ = BindLoopback(true, port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~RawServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Connections the client closed after the reply (AfterReply::AwaitClientClose).
    int clientClosedCount() const { return clientClosed_; }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int client = accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            std::string data;
            char buffer[4096];
            size_t needed = std::string::npos;
            for (;;) {
                pollfd c{client, POLLIN, 0};
                if (poll(&c, 1, 2000) <= 0) break;
                ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                data.append(buffer, static_cast<size_t>(n));
                auto end = data.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                if (needed == std::string::npos) {
                    size_t length = 0;
                    std::string lower = data.substr(0, end);
                    for (auto& ch : lower) ch = static_cast<char>(std::tolower(ch));
                    auto at = lower.find("\r\ncontent-length:");
                    if (at != std::string::npos) length = std::stoul(lower.substr(at + 17));
                    needed = end + 4 + length;
                }
                if (data.size() >= needed) break;
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(data);
            }
            send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            if (after_ == AfterReply::AwaitClientClose) {
                pollfd c{client, POLLIN, 0};
                if (poll(&c, 1, 3000) > 0 && recv(client, buffer, sizeof buffer, 0) == 0) {
                    ++clientClosed_;
                }
            }
            close(client);
        }
    }

    std::string reply_;
    AfterReply after_ = AfterReply::Close;
    std::atomic<int> clientClosed_{0};
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

// A socket on a loopback port that nothing serves, listening or not.
class IdlePort {
public:
    explicit IdlePort(bool listening) { fd_ = BindLoopback(listening, port_); }
    ~IdlePort() { close(fd_); }
    IdlePort(const IdlePort&) = delete;
    IdlePort& operator=(const IdlePort&) = delete;
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback port that is bound but not listening: connections to it are refused at once.
class ClosedPort : public IdlePort {
public:
    ClosedPort() : IdlePort(false) {}
};

// A loopback port that listens and never accepts: connections complete in the kernel's backlog
// and requests are taken in, but no answer ever comes.
class SilentPort : public IdlePort {
public:
    SilentPort() : IdlePort(true) {}
};

}  // namespace voltwing::testing
