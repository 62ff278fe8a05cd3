// How many signed batches a second one collector stores from many senders at once, on SQLite and
// on PostgreSQL (a server of the bench's own, as in the tests), and that none is lost: the count
// of events in the database must equal the count sent.
//   collector_bench [--senders 50] [--batches 40] [--events 20] [--store sqlite|postgres|both]
//                   [--quick]
#include <fmt/format.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "collector/CollectorServer.h"
#include "engine/platform/DateTime.h"
#include "network/HttpComponent.h"
#include "tests/support/PostgresServer.h"

namespace {

namespace col = voltwing::collector;
// Measure registers this key under the id "bench" and the senders sign with the same pair; the two
// uses must stay equal.
constexpr const char* kBenchKey = "bench-key-0123456789abcdefABCDEF";

// The defaults make 50 * 40 = 2,000 batches and 40,000 events.
struct Load {
    int senders = 50;
    int batches = 40;  // per sender
    int events = 20;   // per batch
};

// The batch id joins sender and batch number, so no two batches of a run share one. Doubled braces
// are the formatter's escape for literal ones.
std::string BatchBody(int sender, int batch, int events) {
    std::string body = fmt::format(R"({{"batch":"s{}-b{}","run":"run-{}","fight":1,"events":[)",
                                   sender, batch, sender);
    for (int i = 0; i < events; ++i) {
        // Times keep rising across a sender's batches: with 20 events each, event 3 of batch 2
        // gets 2 * 20 + 3, written 43.5.
        body += fmt::format(
            R"({}{{"time":{}.5,"kind":"design","name":"PlayerNormalShoot","value":1.0}})",
            i ? "," : "", batch * events + i);
    }
    return body + "]}";
}

// Answers false when any event was lost or any batch refused.
bool Measure(const char* name, std::shared_ptr<col::EventStore> store, const Load& load) {
    col::CollectorKeys keys;
    keys.Add("bench", kBenchKey);
    // The server shares the store with this function, which needs it again for the count after the
    // server has stopped.
    col::CollectorServer server(
        std::make_unique<col::RequestCheck>(std::move(keys), col::CheckSettings{}), store,
        [](const std::string& line) { fmt::print(stderr, "{}\n", line); });
    // Port 0 lets the system pick a free one; the senders connect to the port that comes back.
    auto port = server.Start("127.0.0.1", 0);
    if (!port) {
        fmt::print(stderr, "{}: {}\n", name, port.error());
        return false;
    }
    std::atomic<int> refused{0};
    std::atomic<int> resent{0};
    // Thread start-up, signing, connecting and the waits between attempts all fall inside the
    // measured time.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> senders;
    for (int s = 0; s < load.senders; ++s) {
        // `s` is copied because the loop changes it while the thread runs. The rest is captured by
        // reference, which holds because the threads are joined before this function returns.
        senders.emplace_back([&, s] {
            for (int b = 0; b < load.batches; ++b) {
                // Built once, outside the attempt loop, so a batch sent again carries the same id
                // and events.
                const std::string body = BatchBody(s, b, load.events);
                // As the game does: a batch not acknowledged goes again, signed afresh.
                for (int attempt = 0;; ++attempt) {
                    const gk::HttpSignature sig =
                        gk::HttpComponent::Sign("bench", kBenchKey, engine::HttpDateNow(), body);
                    httplib::Client client("127.0.0.1", *port);
                    client.set_read_timeout(30, 0);
                    auto answer = client.Post("/events",
                                              {{"date", sig.date},
                                               {"Digest", sig.digest},
                                               {"Authorization", sig.authorization}},
                                              body, "application/json");
                    if (answer && answer->status == 200) break;
                    // No answer, 503 and 409 lead to another attempt. Any other status but 200
                    // gives the batch up, and it counts as refused.
                    if (answer && answer->status != 503 && answer->status != 409) {
                        ++refused;
                        break;
                    }
                    ++resent;
                    // The wait grows by 20 ms an attempt: 20, 40, 60 and so on.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20 * (attempt + 1)));
                }
            }
        });
    }
    for (auto& t : senders) t.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    server.Stop();
    // The leading 1LL makes the whole product long long, as it is multiplied from left to right.
    const long long sent = 1LL * load.senders * load.batches * load.events;
    auto stored = store->CountEvents();
    // A failed count becomes -1, which can't equal the positive number sent, so the measurement
    // fails.
    const long long kept = stored ? *stored : -1;
    const int batches = load.senders * load.batches;
    fmt::print(
        "{}: {} senders, {} batches of {} events in {:.2f} s: {:.0f} batches/s, {:.0f} "
        "events/s; {} events stored of {} sent, {} lost, {} refused, {} sent again\n",
        name, load.senders, batches, load.events, seconds, batches / seconds,
        batches * load.events / seconds, kept, sent, sent - kept, refused.load(), resent.load());
    // Equality also catches events stored twice, which would show as a negative loss. Batches sent
    // again don't fail the run by themselves.
    return kept == sent && refused == 0;
}

}  // namespace

// Exits with 2 for bad arguments, 1 when a store can't be opened or a measurement fails, and 0
// otherwise.
int main(int argc, char** argv) {
    Load load;
    std::string which = "both";
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // scripts/bench.sh passes these to every program: a smoke-sized load, and a table this
        // bench has no columns in (its figures are in the README).
        if (flag == "--quick") {
            // Replaces the whole load, so order matters: `--quick --senders 8` runs 8 senders,
            // `--senders 8 --quick` runs 10.
            load = Load{10, 5, 20};
            continue;
        }
        if (flag.starts_with("--benchmark_")) continue;
        if (i + 1 >= argc) {
            fmt::print(stderr, "collector_bench: {} needs a value\n", flag);
            return 2;
        }
        const std::string value = argv[++i];
        // Tested after the value is taken, so the file name is skipped along with the flag.
        if (flag == "--csv") continue;
        if (flag == "--store") {
            which = value;
        } else if (flag == "--senders" || flag == "--batches" || flag == "--events") {
            int& into = flag == "--senders"   ? load.senders
                        : flag == "--batches" ? load.batches
                                              : load.events;
            // Text that doesn't start with a number gives 0, which the range check below turns
            // away.
            into = std::atoi(value.c_str());
        } else {
            fmt::print(stderr, "collector_bench: unknown option {}\n", flag);
            return 2;
        }
    }
    if (which != "sqlite" && which != "postgres" && which != "both") {
        fmt::print(stderr, "collector_bench: --store takes sqlite, postgres or both\n");
        return 2;
    }
    if (load.senders <= 0 || load.batches <= 0 || load.events <= 0) {
        fmt::print(
            stderr,
            "collector_bench: --senders, --batches and --events take whole numbers above 0\n");
        return 2;
    }
    bool ok = true;
    if (which == "sqlite" || which == "both") {
        // The process id keeps the folders of runs going on at the same time apart.
        const auto dir = std::filesystem::temp_directory_path() /
                         ("voltwing-collector-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        auto store = col::OpenStore((dir / "events.db").string());
        if (!store) {
            fmt::print(stderr, "{}\n", store.error());
            return 1;
        }
        // Measure stands before `&& ok` so that it runs whatever came earlier, while a failure
        // still sticks.
        ok = Measure("sqlite", std::move(*store), load) && ok;
        // The store was moved into Measure, so this function no longer holds it when the folder
        // goes.
        std::filesystem::remove_all(dir);
    }
    if (which == "postgres" || which == "both") {
        voltwing::testing::PostgresServer server;
        // A server that isn't running is a skip, leaving `ok` and so the exit code as they were.
        if (!server.running()) {
            fmt::print(stderr, "postgres: skipped: {}\n", server.why);
        } else {
            auto store = col::OpenStore(server.Address());
            if (!store) {
                fmt::print(stderr, "{}\n", store.error());
                return 1;
            }
            ok = Measure("postgres", std::move(*store), load) && ok;
        }
    }
    return ok ? 0 : 1;
}
