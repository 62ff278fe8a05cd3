/*
 * Checks JSON and XML parsing and JSON dumping against exact texts, including what the error
 * messages say. Failures come back as results whose ok() is false, so each bad input is followed
 * by searches of error() for a place and a reason. The in-memory tests pass literals straight to
 * Parse, while the file tests first write bytes into a TempDir so that byte-order marks, encodings
 * and paths take part. JSON positions count from 1 and XML byte offsets from 0, which matters when
 * adding rows to the tables.
 */
#include <gtest/gtest.h>

#include "engine/platform/Files.h"
#include "engine/platform/Json.h"
#include "engine/platform/Xml.h"
#include "tests/engine/platform/TempDir.h"

namespace engine {
namespace {

// "z" stands before "a" and "y" before "b", so a parser that sorted its members would fail the
// comparison.
TEST(JsonTest, ParseKeepsMemberOrderAndDumpIsCompactUtf8) {
    auto value = Json::Parse(
        R"( {"z": 1, "a": [true, null, 1.5], "名字": "中文 ☃", "m": {"y": 2, "b": 3}} )");
    ASSERT_TRUE(value.ok()) << value.error();
    EXPECT_EQ(Json::Dump(*value),
              R"({"z":1,"a":[true,null,1.5],"名字":"中文 ☃","m":{"y":2,"b":3}})");

    JsonValue built;
    built["msg"] = "提示";
    built["count"] = 3;
    built["pi"] = 0.1;
    EXPECT_EQ(Json::Dump(built), R"({"msg":"提示","count":3,"pi":0.1})");
    EXPECT_EQ(Json::DumpStrict(built).value(), Json::Dump(built));
    EXPECT_EQ(Json::DumpPretty(JsonValue{{"a", 1}}), "{\n  \"a\": 1\n}");
}

TEST(JsonTest, InvalidUtf8InAStringIsReplacedOrReported) {
    JsonValue value;
    // The literal is split because a hex escape takes in as many hex digits as follow it, and "cd"
    // would otherwise become part of \xFF.
    value["bad"] = std::string(
        "ab\xFF"
        "cd");
    // The one bad byte turns into EF BF BD, the UTF-8 form of U+FFFD, and the text on both sides
    // of it stays.
    EXPECT_EQ(Json::Dump(value),
              "{\"bad\":\"ab\xEF\xBF\xBD"
              "cd\"}");
    auto strict = Json::DumpStrict(value);
    ASSERT_FALSE(strict.ok());
    EXPECT_NE(strict.error().find("UTF-8"), std::string::npos) << strict.error();
}

TEST(JsonTest, MalformedTextGivesWhereAndWhat) {
    struct Case {
        std::string text;
        const char* where;
        const char* what;
    };
    // Places are 1-based: in {"a":} the closing brace is the sixth byte. Input that ends too soon
    // is reported one past its last byte, so the five bytes of "[1, 2" give byte 6 and "tru" gives
    // byte 4.
    const Case cases[] = {
        {"", "at byte 1", "unexpected end of input"},
        {"{\"a\":}", "at byte 6", "unexpected '}'"},
        {"{\"a\":1,}", "at byte 8", "object key"},
        {"[1, 2", "at byte 6", "end of input"},
        {"{\"a\":1}\n{\"b\":2}", "line 2, column 1", "end of input"},
        {"\"ab\xFF\"", "at byte 4", "UTF-8"},
        {"tru", "at byte 4", "invalid literal"},
    };
    for (const Case& c : cases) {
        auto value = Json::Parse(c.text);
        ASSERT_FALSE(value.ok()) << c.text;
        EXPECT_NE(value.error().find("invalid JSON"), std::string::npos) << value.error();
        EXPECT_NE(value.error().find(c.where), std::string::npos) << value.error();
        EXPECT_NE(value.error().find(c.what), std::string::npos) << value.error();
        // The JSON library's own exception prefix must not leak into the message.
        EXPECT_EQ(value.error().find("[json.exception"), std::string::npos) << value.error();
    }
}

// Exactly kMaxDepth brackets still parse. In the deep text each of the first 100000 bytes opens
// one more level, so the first one past 512 is byte 513, and parsing has to stop there instead of
// recursing on.
TEST(JsonTest, NestingBeyondTheLimitIsRefusedNotACrash) {
    const int ok = Json::kMaxDepth;
    EXPECT_TRUE(Json::Parse(std::string(ok, '[') + std::string(ok, ']')).ok());
    auto deep = Json::Parse(std::string(100000, '[') + std::string(100000, ']'));
    ASSERT_FALSE(deep.ok());
    EXPECT_NE(deep.error().find("at byte 513: nested deeper than 512"), std::string::npos)
        << deep.error();
}

TEST(JsonTest, ParseFileNamesThePath) {
    test::TempDir dir;
    const std::string good = dir.File("good.json");
    const std::string bad = dir.File("bad.json");
    // The leading EF BB BF is a UTF-8 byte-order mark, which ParseFile has to skip before the JSON
    // starts.
    ASSERT_TRUE(Files::WriteAllText(good, "\xEF\xBB\xBF{\"mapMainfest\":[]}").ok());
    ASSERT_TRUE(Files::WriteAllText(bad, "{\"mapMainfest\":").ok());
    EXPECT_TRUE(Json::ParseFile(good)->at("mapMainfest").empty());

    auto broken = Json::ParseFile(bad);
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().find(bad), std::string::npos) << broken.error();
    EXPECT_NE(broken.error().find("invalid JSON"), std::string::npos) << broken.error();

    auto missing = Json::ParseFile(dir.File("none.json"));
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("none.json"), std::string::npos) << missing.error();
}

constexpr const char* kMapXml = R"(<?xml version="1.0" encoding="utf-8"?>
<gameObjects>
  <scene name="Assets/Level01.scene">
    <!-- skipped by the default options -->
    <object name="Cube">
      <transform><position><x>1.5</x><y>-2</y><z>3</z></position></transform>
    </object>
  </scene>
</gameObjects>)";

TEST(XmlTest, ParsesIntoAPugixmlDocument) {
    auto doc = XmlDocument::Parse(kMapXml);
    ASSERT_TRUE(doc.ok()) << doc.error();
    const pugi::xml_node scene = doc->root().first_child();
    EXPECT_STREQ(doc->root().name(), "gameObjects");
    EXPECT_STREQ(scene.attribute("name").value(), "Assets/Level01.scene");
    // This reaches the object only because both the comment and the whitespace before it are
    // dropped; keeping either would make it the first child.
    const pugi::xml_node object = scene.first_child();
    EXPECT_STREQ(object.name(), "object");  // the comment is not a node
    EXPECT_STREQ(object.child("transform").child("position").child_value("x"), "1.5");

    auto withComments = XmlDocument::Parse(kMapXml, pugi::parse_default | pugi::parse_comments);
    ASSERT_TRUE(withComments.ok());
    EXPECT_EQ(withComments->root().first_child().first_child().type(), pugi::node_comment);
}

TEST(XmlTest, MalformedTextGivesDescriptionAndPlace) {
    struct Case {
        std::string text;
        const char* where;
        const char* what;
    };
    const Case cases[] = {
        {"<a><b></a>", "byte 8 (line 1, column 9)", "Start-end tags mismatch"},
        {"<a>\n  <b x=1/>\n</a>", "line 2", "attribute"},
        {"", "byte 0", "No document element"},
        {"<a></a><", "byte", "tag"},
        {"<a>\n<b name=\"caf\xE9\"/></a>", "byte 16 (line 2, column 13)", "not valid UTF-8"},
    };
    for (const Case& c : cases) {
        auto doc = XmlDocument::Parse(c.text);
        ASSERT_FALSE(doc.ok()) << c.text;
        EXPECT_NE(doc.error().find("invalid XML"), std::string::npos) << doc.error();
        EXPECT_NE(doc.error().find(c.where), std::string::npos) << doc.error();
        EXPECT_NE(doc.error().find(c.what), std::string::npos) << doc.error();
    }
}

TEST(XmlTest, LoadFileDetectsEncodingAndNamesThePathOnError) {
    test::TempDir dir;
    const std::string utf16 = dir.File("map_utf16.xml");
    // UTF-16LE with a byte-order mark: <a>é</a>
    const Bytes bytes = {0xFF, 0xFE, '<', 0,   'a', 0,   '>', 0,   0xE9,
                         0,    '<',  0,   '/', 0,   'a', 0,   '>', 0};
    ASSERT_TRUE(Files::WriteAllBytes(utf16, bytes).ok());
    auto doc = XmlDocument::LoadFile(utf16);
    ASSERT_TRUE(doc.ok()) << doc.error();
    // The file holds the code unit 0x00E9, low byte first; the document hands it out as UTF-8, so
    // the comparison is with a two-byte string.
    EXPECT_STREQ(doc->root().child_value(), "é");

    const std::string bad = dir.File("bad.xml");
    ASSERT_TRUE(Files::WriteAllText(bad, "<gameObjects><scene></gameObjects>").ok());
    auto broken = XmlDocument::LoadFile(bad);
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().find(bad), std::string::npos) << broken.error();
    EXPECT_NE(broken.error().find("mismatch"), std::string::npos) << broken.error();

    const std::string latin = dir.File("latin1.xml");
    // Without a declaration the text is taken as UTF-8, where E9 has to be followed by
    // continuation bytes and '<' is not one. Three bytes of tag and three of "caf" put it at
    // offset 6.
    ASSERT_TRUE(Files::WriteAllText(latin, "<a>caf\xE9</a>").ok());
    auto undeclared = XmlDocument::LoadFile(latin);
    ASSERT_FALSE(undeclared.ok());
    EXPECT_NE(undeclared.error().find(latin), std::string::npos) << undeclared.error();
    EXPECT_NE(undeclared.error().find("byte 6"), std::string::npos) << undeclared.error();
    // Declared, the same bytes are fine.
    ASSERT_TRUE(
        Files::WriteAllText(latin, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>")
            .ok());
    auto declared = XmlDocument::LoadFile(latin);
    ASSERT_TRUE(declared.ok()) << declared.error();
    EXPECT_STREQ(declared->root().child_value(), "café");

    auto missing = XmlDocument::LoadFile(dir.File("map_001.xml"));
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("map_001.xml"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace engine
