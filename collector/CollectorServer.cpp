/*
 * Receives signed event batches over HTTP and stores them. Configure registers the handlers once,
 * at construction; Start then runs the listening loop on its own thread, while Serve runs it on
 * the caller's. A POST passes through the signature check, the parsing, the claim of its signature
 * and the store, in that order, and the first step that fails decides the answer. Refusals and
 * failed stores count in one total, accepted batches in another.
 */
#include "collector/CollectorServer.h"

#include <fmt/format.h>
#include <httplib.h>

#include "engine/core/Debug.h"
#include "engine/platform/Json.h"

namespace voltwing::collector {
namespace {

void Answer(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text + "\n", "text/plain; charset=utf-8");
}

// A page may not set Date, so it signs X-Date; the header names of a preflight.
constexpr const char* kAllowedHeaders = "Content-Type, X-Date, Digest, Authorization";

// A user name or path goes into the log as sent (the path decoded), but a line break or control
// character in it would forge log lines.
std::string Printable(const std::string& text) {
    std::string out;
    // The cast keeps bytes from 0x80 up, such as UTF-8 letters, out of the control range where
    // char is signed. At most 64 bytes are kept, and "a\nb" becomes "a?b".
    for (char c : text.substr(0, 64))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return out;
}

}  // namespace

CollectorServer::CollectorServer(std::unique_ptr<RequestCheck> check,
                                 std::shared_ptr<EventStore> store,
                                 std::function<void(const std::string&)> log)
    : check_(std::move(check)),
      store_(std::move(store)),
      log_(log ? std::move(log) : [](const std::string& line) { engine::Debug::Log(line); }),
      server_(std::make_unique<httplib::Server>()) {
    // The check must not be null, since Configure reads its settings at once.
    Configure();
}

// The handlers and the thread use this object, so the loop has to end before the members go;
// destroying a joinable thread would also terminate the program.
CollectorServer::~CollectorServer() {
    Stop();
}

void CollectorServer::Configure() {
    const std::size_t limit = check_->settings().maxBodyBytes;
    // httplib answers a longer body itself (413) before any handler runs; the error handler
    // below gives that answer its reason and its log line.
    server_->set_payload_max_length(limit);
    // Ten seconds, so a client that stalls while sending doesn't hold a worker for long.
    server_->set_read_timeout(10, 0);
    // httplib also calls this for error statuses set by the POST handler. Those already have a
    // body, so they pass through unchanged and aren't counted twice. An unmatched method such as
    // GET arrives with an empty body and keeps its status, 404, with the text below.
    server_->set_error_handler([this, limit](const httplib::Request& req, httplib::Response& res) {
        if (res.status == 413 && res.body.empty()) {
            ++refused_;
            const std::string reason = fmt::format("the body is over the limit of {} bytes", limit);
            log_(fmt::format("collector: refused {} {} from {}: 413 {}", req.method,
                             Printable(req.path), req.remote_addr, reason));
            Answer(res, 413, reason);
        } else if (res.body.empty()) {
            Answer(res, res.status, "the collector takes signed POST requests only");
        }
    });
    // Browsers send this preflight without a signature before a cross-origin POST with these
    // headers, so it is answered without any check.
    server_->Options(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Access-Control-Allow-Origin", "*");
        res.set_header("Access-Control-Allow-Methods", "POST, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", kAllowedHeaders);
        res.status = 204;
    });
    server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Access-Control-Allow-Origin", "*");
        const auto now = std::chrono::system_clock::now();
        SignedRequest request;
        request.date = req.get_header_value("Date");
        if (request.date.empty()) request.date = req.get_header_value("X-Date");
        request.digest = req.get_header_value("Digest");
        request.authorization = req.get_header_value("Authorization");
        request.body = req.body;

        auto refuse = [&](int status, const std::string& reason, const std::string& user) {
            ++refused_;
            log_(fmt::format(
                "collector: refused {} {} from {}{}: {} {}", req.method, req.path, req.remote_addr,
                user.empty() ? "" : fmt::format(" (user {})", Printable(user)), status, reason));
            Answer(res, status, reason);
        };

        // Parsing comes after the check, so an unsigned body is never parsed. The claim comes
        // after parsing, so a malformed batch doesn't use up its signature. Check and Claim get
        // the same time, so both judge the request at one instant.
        CheckVerdict verdict = check_->Check(request, now);
        if (!verdict.ok()) return refuse(verdict.status, verdict.reason, verdict.user);
        auto batch = ParseBatch(req.body);
        if (!batch) return refuse(400, batch.error(), verdict.user);
        if (!check_->Claim(verdict.signature, now)) {
            return refuse(409, "this signed request was accepted already (a replay)", verdict.user);
        }
        // The user comes from the verdict and the time from this machine's clock, so neither rests
        // on what the body says.
        batch->user = verdict.user;
        batch->receivedAt = UtcTimestampNow();
        auto stored = store_->Store(*batch);
        // The claim is given up again here; otherwise a resend of this same request would be
        // answered with 409 although nothing was stored.
        if (!stored) {
            // Not acknowledged: the game keeps the batch and sends it again, signed afresh.
            check_->Release(verdict.signature);
            ++refused_;
            log_(fmt::format("collector: could not store a batch of {} events from user {}: {}",
                             batch->events.size(), Printable(verdict.user), stored.error()));
            res.set_header("Retry-After", "5");
            Answer(res, 503, "the batch could not be stored; send it again later");
            return;
        }
        ++accepted_;
        // A batch held already still answers 200 and counts as accepted, so the sender can drop
        // it. Three new events give "stored": 3; the same three already held give "stored": 0 and
        // "held": true.
        const bool held = *stored == StoreOutcome::AlreadyHeld;
        engine::JsonValue answer;
        answer["stored"] = held ? 0 : batch->events.size();
        if (held) answer["held"] = true;
        res.status = 200;
        res.set_content(engine::Json::Dump(answer), "application/json");
    });
}

engine::Result<int> CollectorServer::Start(const std::string& host, int port) {
    // Port 0 lets the system choose, and httplib returns the chosen port; a fixed port gives only
    // true or false, turned here into the port or -1. Binding on the caller's thread lets a
    // failure be returned before any thread exists.
    const int bound = port == 0 ? server_->bind_to_any_port(host)
                                : (server_->bind_to_port(host, port) ? port : -1);
    if (bound < 0) return engine::Fail("cannot listen on {}:{}", host, port);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Requests made before the loop runs wait in the listen queue, but Stop needs it running.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

engine::Status CollectorServer::Serve(const std::string& host, int port,
                                      const std::function<void(int)>& bound) {
    const int got = port == 0 ? server_->bind_to_any_port(host)
                              : (server_->bind_to_port(host, port) ? port : -1);
    if (got < 0) return engine::Fail("cannot listen on {}:{}", host, port);
    // Called after binding and before the blocking loop, the last moment to report the port; with
    // port 0 the caller can't know it otherwise.
    if (bound) bound(got);
    server_->listen_after_bind();
    return {};
}

void CollectorServer::Stop() {
    // The order matters: the thread ends only when the loop does, so joining first would wait
    // forever. After Serve there is no thread to join, and a second call finds it joined already.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace voltwing::collector
