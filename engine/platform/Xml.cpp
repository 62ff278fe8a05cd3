#include "engine/platform/Xml.h"

#include <algorithm>

#include "engine/platform/Files.h"

namespace engine {

namespace {

Failure DescribeError(const pugi::xml_parse_result& result, std::string_view source,
                      std::string_view where) {
    // Line and column are counted over the bytes as given, which for UTF-8 is what an editor shows
    // for ASCII lines.
    const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
    const std::string_view before = source.substr(0, std::min(offset, source.size()));
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const auto lastBreak = before.find_last_of('\n');
    const std::size_t column =
        lastBreak == std::string_view::npos ? offset + 1 : offset - lastBreak;
    return Fail("invalid XML{} at byte {} (line {}, column {}): {}", where, offset, line, column,
                result.description());
}

}  // namespace

Result<XmlDocument> XmlDocument::Parse(std::string_view utf8Text, unsigned options) {
    XmlDocument doc;
    const auto result =
        doc.document_->load_buffer(utf8Text.data(), utf8Text.size(), options, pugi::encoding_utf8);
    if (!result) return DescribeError(result, utf8Text, "");
    return doc;
}

Result<XmlDocument> XmlDocument::LoadFile(const std::string& path, unsigned options) {
    auto bytes = Files::ReadAllBytes(path);
    if (!bytes) return bytes.failure();
    XmlDocument doc;
    const auto result =
        doc.document_->load_buffer(bytes->data(), bytes->size(), options, pugi::encoding_auto);
    if (!result) return DescribeError(result, AsText(*bytes), fmt::format(" in '{}'", path));
    return doc;
}

}  // namespace engine
