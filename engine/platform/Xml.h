#pragma once
// A thin checked loader over pugixml; the document itself is pugixml's.
#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "engine/platform/Bytes.h"
#include "engine/platform/Result.h"

namespace engine {

class XmlDocument {
public:
    // Parse errors give pugixml's description and where it happened (byte offset, line, column).
    // pugixml's default options skip comments and processing instructions.
    static Result<XmlDocument> Parse(std::string_view utf8Text,
                                     unsigned options = pugi::parse_default);
    // The encoding is detected from the byte-order mark or the declaration; errors name the path.
    static Result<XmlDocument> LoadFile(const std::string& path,
                                        unsigned options = pugi::parse_default);
    // The same for a file's bytes already read; errors name `path`.
    static Result<XmlDocument> LoadBytes(ByteSpan bytes, const std::string& path,
                                         unsigned options = pugi::parse_default);

    pugi::xml_document& document() { return *document_; }
    const pugi::xml_document& document() const { return *document_; }
    pugi::xml_node root() const { return document_->document_element(); }

private:
    XmlDocument() : document_(std::make_unique<pugi::xml_document>()) {}
    std::unique_ptr<pugi::xml_document> document_;
};

}  // namespace engine
