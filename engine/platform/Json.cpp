#include "engine/platform/Json.h"

#include "engine/platform/Files.h"

namespace engine {

namespace {

struct TooDeep {
    std::size_t depth;
};

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; callers want the words.
std::string_view StripExceptionTag(std::string_view message) {
    if (!message.empty() && message.front() == '[') {
        const auto end = message.find("] ");
        if (end != std::string_view::npos) message.remove_prefix(end + 2);
    }
    return message;
}

}  // namespace

Result<JsonValue> Json::Parse(std::string_view text) {
    const JsonValue::parser_callback_t limitDepth = [](int depth, JsonValue::parse_event_t event,
                                                       JsonValue&) {
        if (depth > kMaxDepth && (event == JsonValue::parse_event_t::object_start ||
                                  event == JsonValue::parse_event_t::array_start)) {
            throw TooDeep{static_cast<std::size_t>(depth)};
        }
        return true;
    };
    try {
        return JsonValue::parse(text.begin(), text.end(), limitDepth);
    } catch (const JsonValue::parse_error& e) {
        return Fail("invalid JSON at byte {}: {}", e.byte, StripExceptionTag(e.what()));
    } catch (const TooDeep&) {
        return Fail("invalid JSON: nested deeper than {} levels", kMaxDepth);
    } catch (const JsonValue::exception& e) {
        return Fail("invalid JSON: {}", StripExceptionTag(e.what()));
    }
}

Result<JsonValue> Json::ParseFile(const std::string& path) {
    auto text = Files::ReadAllText(path);
    if (!text) return text.failure();
    auto value = Parse(*text);
    if (!value) return Fail("'{}': {}", path, value.error());
    return value;
}

std::string Json::Dump(const JsonValue& value) {
    return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

Result<std::string> Json::DumpStrict(const JsonValue& value) {
    try {
        return value.dump(-1, ' ', false, JsonValue::error_handler_t::strict);
    } catch (const JsonValue::type_error& e) {
        return Fail("cannot write JSON: {}", StripExceptionTag(e.what()));
    }
}

std::string Json::DumpPretty(const JsonValue& value, int indent) {
    return value.dump(indent < 0 ? 0 : indent, ' ', false, JsonValue::error_handler_t::replace);
}

}  // namespace engine
