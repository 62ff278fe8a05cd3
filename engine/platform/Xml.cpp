/*
 * Loads XML through pugixml and turns failures into messages that give the byte offset, line and
 * column. Text in memory is checked for valid UTF-8 before parsing, while file bytes are parsed
 * first, because their encoding is known only afterwards. Both routes build their errors through
 * the same helpers, so the positions count bytes of the input as it was given.
 */
#include "engine/platform/Xml.h"

#include <algorithm>
#include <optional>

#include "engine/platform/Encoding.h"
#include "engine/platform/Files.h"

namespace engine {

namespace {

Failure DescribeAt(std::size_t offset, std::string_view source, std::string_view where,
                   std::string_view what) {
    // Line and column are counted over the bytes as given, which for UTF-8 is what an editor shows
    // for ASCII lines.
    const std::string_view before = source.substr(0, std::min(offset, source.size()));
    // Lines and columns start at 1. For "ab\ncd" and offset 4, one break lies before it, so the
    // line is 2; the break is at 2, so the column is 4 - 2 = 2, the "d". On the first line there
    // is no break to subtract, hence offset + 1.
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const auto lastBreak = before.find_last_of('\n');
    const std::size_t column =
        lastBreak == std::string_view::npos ? offset + 1 : offset - lastBreak;
    return Fail("invalid XML{} at byte {} (line {}, column {}): {}", where, offset, line, column,
                what);
}

Failure DescribeError(const pugi::xml_parse_result& result, std::string_view source,
                      std::string_view where) {
    // pugixml's offset is signed; a negative one would turn into a huge number when cast, so it is
    // raised to 0.
    return DescribeAt(static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0)), source,
                      where, result.description());
}

// pugixml takes UTF-8 bytes as they come; a bad sequence would reach names and values unseen.
std::optional<Failure> CheckUtf8(std::string_view source, std::string_view where) {
    // A leading byte-order mark is left out of the check and added back to the offset: a bad byte
    // at 5 after the mark is reported at 8.
    const std::size_t bom = source.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    const auto bad = FindInvalidUtf8(source.substr(bom));
    if (!bad) return std::nullopt;
    return DescribeAt(*bad + bom, source, where, "the text is not valid UTF-8");
}

}  // namespace

Result<XmlDocument> XmlDocument::Parse(std::string_view utf8Text, unsigned options) {
    if (auto invalid = CheckUtf8(utf8Text, "")) return *invalid;
    XmlDocument doc;
    // load_buffer parses its own copy, so the caller's text need not outlive the document.
    const auto result =
        doc.document_->load_buffer(utf8Text.data(), utf8Text.size(), options, pugi::encoding_utf8);
    if (!result) return DescribeError(result, utf8Text, "");
    return doc;
}

Result<XmlDocument> XmlDocument::LoadFile(const std::string& path, unsigned options) {
    auto bytes = Files::ReadAllBytes(path);
    // A read failure is passed on as it came, before any parsing.
    if (!bytes) return bytes.failure();
    return LoadBytes(*bytes, path, options);
}

Result<XmlDocument> XmlDocument::LoadBytes(ByteSpan bytes, const std::string& path,
                                           unsigned options) {
    XmlDocument doc;
    const auto result =
        doc.document_->load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_auto);
    const std::string where = fmt::format(" in '{}'", path);
    if (!result) return DescribeError(result, AsText(bytes), where);
    // Other encodings were converted by pugixml, and their raw bytes would fail a UTF-8 check, so
    // only input detected as UTF-8 is checked.
    if (result.encoding == pugi::encoding_utf8) {
        if (auto invalid = CheckUtf8(AsText(bytes), where)) return *invalid;
    }
    return doc;
}

}  // namespace engine
