#include "collector/EventStore.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>

#include "collector/PostgresStore.h"
#include "collector/SqliteStore.h"
#include "engine/platform/Json.h"

namespace voltwing::collector {
namespace {

// A text field, a number written as text, or empty when absent.
engine::Result<std::string> OptionalText(const engine::JsonValue& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return std::string();
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return engine::Json::Dump(*it);
    return engine::Fail("\"{}\" must be text", key);
}

}  // namespace

engine::Result<Batch> ParseBatch(std::string_view body) {
    auto parsed = engine::Json::Parse(body);
    if (!parsed) return engine::Fail("the body is not JSON: {}", parsed.error());
    const engine::JsonValue& json = *parsed;
    if (!json.is_object()) return engine::Fail("the body is not a JSON object");
    auto events = json.find("events");
    if (events == json.end() || !events->is_array()) {
        return engine::Fail("the body has no \"events\" array");
    }
    Batch batch;
    for (const char* key : {"batch", "run", "version", "sent"}) {
        auto text = OptionalText(json, key);
        if (!text) return text.failure();
        std::string& into = key == std::string_view("batch")     ? batch.batchId
                            : key == std::string_view("run")     ? batch.runId
                            : key == std::string_view("version") ? batch.version
                                                                 : batch.sent;
        into = std::move(*text);
    }
    if (auto fight = json.find("fight"); fight != json.end() && !fight->is_null()) {
        if (!fight->is_number_integer()) return engine::Fail("\"fight\" must be a whole number");
        batch.fight = fight->get<std::int64_t>();
    }
    std::size_t index = 0;
    for (const auto& item : *events) {
        if (!item.is_object()) return engine::Fail("event {} is not an object", index);
        BatchEvent event;
        auto kind = item.find("kind");
        auto name = item.find("name");
        if (kind == item.end() || !kind->is_string() ||
            kind->get_ref<const std::string&>().empty() || name == item.end() ||
            !name->is_string() || name->get_ref<const std::string&>().empty()) {
            return engine::Fail("event {} has no \"kind\" and \"name\" texts", index);
        }
        event.kind = kind->get<std::string>();
        event.name = name->get<std::string>();
        if (auto time = item.find("time"); time != item.end() && time->is_number()) {
            event.time = time->get<double>();
        }
        if (auto value = item.find("value"); value != item.end() && value->is_number()) {
            event.value = value->get<double>();
        }
        if (auto status = item.find("status"); status != item.end() && status->is_string()) {
            event.status = status->get<std::string>();
        }
        event.json = engine::Json::Dump(item);
        batch.events.push_back(std::move(event));
        ++index;
    }
    return batch;
}

bool IsPostgresAddress(std::string_view address) {
    return address.starts_with("postgres://") || address.starts_with("postgresql://");
}

std::string RedactAddress(const std::string& address) {
    if (!IsPostgresAddress(address)) return address;
    std::string out = address;
    // postgres://user:password@host/db
    const auto scheme = out.find("://") + 3;
    const auto query = out.find('?');
    const auto at = out.rfind('@', query == std::string::npos ? std::string::npos : query);
    const auto colon = out.find(':', scheme);
    if (at != std::string::npos && at > scheme && colon != std::string::npos && colon < at) {
        out = out.substr(0, colon + 1) + "***" + out.substr(at);
    }
    // postgres:///db?password=...
    const auto params = out.find('?');
    if (params == std::string::npos) return out;
    for (auto key = out.find("password=", params); key != std::string::npos;
         key = out.find("password=", key + 1)) {
        if (out[key - 1] != '?' && out[key - 1] != '&') continue;
        const auto value = key + 9;
        const auto end = out.find('&', value);
        out = out.substr(0, value) + "***" + (end == std::string::npos ? "" : out.substr(end));
    }
    return out;
}

std::string UtcTimestampNow() {
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - seconds).count();
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", seconds, millis);
}

engine::Result<std::unique_ptr<EventStore>> OpenStore(const std::string& address) {
    if (IsPostgresAddress(address)) return PostgresStore::Open(address);
    return SqliteStore::Open(address);
}

}  // namespace voltwing::collector
