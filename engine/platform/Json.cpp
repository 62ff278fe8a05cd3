#include "engine/platform/Json.h"

#include <algorithm>
#include <optional>

#include "engine/platform/Files.h"

namespace engine {

namespace {

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; callers want the words.
std::string_view StripExceptionTag(std::string_view message) {
    if (!message.empty() && message.front() == '[') {
        const auto end = message.find("] ");
        if (end != std::string_view::npos) message.remove_prefix(end + 2);
    }
    return message;
}

}  // namespace

// Where the nesting of brackets outside strings first goes deeper than `limit`, counted in bytes
// read as the parser counts them; found in one pass (nlohmann's callback parser could count it,
// but rescans each container as it closes, which is quadratic).
static std::optional<std::size_t> FindTooDeep(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return i + 1;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

Result<JsonValue> Json::Parse(std::string_view text) {
    // The parser recurses per level: refuse deep input before it can exhaust the stack.
    if (const auto at = FindTooDeep(text, kMaxDepth)) {
        return Fail("invalid JSON at byte {}: nested deeper than {} levels", *at, kMaxDepth);
    }
    try {
        return JsonValue::parse(text.begin(), text.end());
    } catch (const JsonValue::parse_error& e) {
        return Fail("invalid JSON at byte {}: {}", e.byte, StripExceptionTag(e.what()));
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
