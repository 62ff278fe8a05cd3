#pragma once
// JSON over nlohmann::ordered_json: members keep their insertion order, dumps are compact and keep
// non-ASCII text as UTF-8.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "engine/platform/Result.h"

namespace engine {

using JsonValue = nlohmann::ordered_json;

class Json {
public:
    // Nesting deeper than this is refused: printing or walking such a value would recurse that
    // deep.
    static constexpr int kMaxDepth = 512;

    // A parse error names the byte offset, line and column and what was expected there.
    static Result<JsonValue> Parse(std::string_view text);
    // Reads the file as UTF-8 text first; errors name the path.
    static Result<JsonValue> ParseFile(const std::string& path);

    // Compact; never throws: invalid UTF-8 in a string is written as U+FFFD.
    static std::string Dump(const JsonValue& value);
    // As Dump, but invalid UTF-8 in a string is an error.
    static Result<std::string> DumpStrict(const JsonValue& value);
    static std::string DumpPretty(const JsonValue& value, int indent = 2);
};

}  // namespace engine
