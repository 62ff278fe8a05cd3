#pragma once
// A collector on a loopback port with a SQLite file in a fresh folder, and a client that signs
// its requests the way the game does (or, for the refusals, deliberately not quite).
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "collector/CollectorServer.h"
#include "collector/SqliteStore.h"
#include "engine/platform/DateTime.h"
#include "network/HttpComponent.h"

namespace voltwing::testing {

inline const char* kAliceKey = "alice-key-0123456789abcdefABCDEF";
inline const char* kBobKey = "bob-key-0123456789abcdefABCDEFGH";

// One request as the game would send it, every part open to a test's changes.
struct OutgoingRequest {
    std::string user = "alice";
    std::string key = kAliceKey;
    std::string body = R"({"events":[{"time":1.5,"kind":"design","name":"GameOpen","value":1.0}]})";
    std::chrono::system_clock::time_point date = std::chrono::system_clock::now();
    const char* dateHeader = "date";

    // Signs the body as it stands now.
    httplib::Headers Sign() const {
        const gk::HttpSignature s =
            gk::HttpComponent::Sign(user, key, engine::FormatHttpDate(date), body);
        return {{dateHeader, s.date}, {"Digest", s.digest}, {"Authorization", s.authorization}};
    }
};

inline std::filesystem::path FreshFolder(const char* name) {
    auto dir = std::filesystem::temp_directory_path() /
               (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

class CollectorFixture : public ::testing::Test {
protected:
    void SetUp() override { dir = FreshFolder("voltwing-collector"); }
    void TearDown() override {
        server.reset();
        std::filesystem::remove_all(dir);
    }

    // Starts a collector over `store` (by default a SQLite file in the folder).
    void StartCollector(std::shared_ptr<collector::EventStore> over = nullptr,
                        collector::CheckSettings settings = {}) {
        if (!over) {
            auto opened = collector::SqliteStore::Open((dir / "events.db").string());
            ASSERT_TRUE(opened) << opened.error();
            over = std::move(*opened);
        }
        store = over;
        collector::CollectorKeys keys;
        keys.Add("alice", kAliceKey);
        keys.Add("bob", kBobKey);
        server = std::make_unique<collector::CollectorServer>(
            std::make_unique<collector::RequestCheck>(std::move(keys), settings), store,
            [this](const std::string& line) {
                std::lock_guard lock(logMutex);
                log.push_back(line);
            });
        auto bound = server->Start("127.0.0.1", 0);
        ASSERT_TRUE(bound) << bound.error();
        port = *bound;
    }

    httplib::Result Send(const OutgoingRequest& request, const httplib::Headers& headers) {
        httplib::Client client("127.0.0.1", port);
        return client.Post("/collect", headers, request.body, "application/json");
    }
    httplib::Result Send(const OutgoingRequest& request) { return Send(request, request.Sign()); }

    std::int64_t StoredEvents() {
        auto count = store->CountEvents();
        EXPECT_TRUE(count) << count.error();
        return count.value_or(-1);
    }
    std::string Log() {
        std::lock_guard lock(logMutex);
        std::string all;
        for (const auto& line : log) all += line + "\n";
        return all;
    }

    std::filesystem::path dir;
    std::shared_ptr<collector::EventStore> store;
    std::unique_ptr<collector::CollectorServer> server;
    int port = 0;
    std::mutex logMutex;
    std::vector<std::string> log;
};

}  // namespace voltwing::testing
