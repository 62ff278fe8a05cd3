/*
 * Checks the text code without a GL context, from bytes to placed glyphs: UTF-8 decoding first,
 * then loading a font file, then laying out quads from a font's atlas. The decoding tests need no
 * font, while the layout tests share a fixture that loads the default font and takes one atlas
 * from it, and are skipped where that file is missing. Layout works with y upwards, so upper lines
 * have the larger y values.
 */
#include "engine/render/gl/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "tests/engine/platform/TempDir.h"

namespace engine::gl {
namespace {

TEST(Utf8Test, DecodesAndReplacesMalformedBytes) {
    struct Case {
        std::string text;
        std::vector<uint32_t> expected;
    };
    // The valid sequences join the low bits of each byte: C3 A9 gives 3 * 64 + 0x29 = 0xE9. A
    // malformed sequence costs one 0xFFFD and decoding resumes at the byte that broke it, which is
    // why 0x28 still comes out as '('.
    const Case cases[] = {
        {"Ab", {'A', 'b'}},
        {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x9A\x80", {0x1F680}},
        {"a\xC3", {'a', 0xFFFD}},                 // cut short
        {"\xE2\x28\xA1", {0xFFFD, '(', 0xFFFD}},  // bad continuation
        {"\xFF", {0xFFFD}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.text), c.expected) << c.text;
}

TEST(FontTest, BadFontFilesAreRefusedWithTheReason) {
    Font font;
    std::string error;
    EXPECT_FALSE(font.Load("/nonexistent/font.ttf", error));
    EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
    engine::test::TempDir dir;
    std::ofstream(dir.File("junk.ttf")) << "not a font";
    EXPECT_FALSE(font.Load(dir.File("junk.ttf"), error));
    EXPECT_NE(error.find("not a TrueType font"), std::string::npos) << error;
    EXPECT_FALSE(font.loaded());

    // A real font cut short keeps its table directory, whose tables now run past the end.
    std::ifstream in(Font::kDefaultPath, std::ios::binary);
    // The checks above have already run by now, so a missing default font leaves out just the
    // truncated case.
    if (!in) GTEST_SKIP() << "no " << Font::kDefaultPath;
    std::vector<char> head(4096);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(dir.File("cut.ttf"), std::ios::binary).write(head.data(), in.gcount());
    EXPECT_FALSE(font.Load(dir.File("cut.ttf"), error));
    EXPECT_NE(error.find(dir.File("cut.ttf")), std::string::npos) << error;
    // The message must differ from the one for a file that was never a font, so the two causes can
    // be told apart.
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    EXPECT_FALSE(font.loaded());
}

class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!font_.Load(Font::kDefaultPath, error)) GTEST_SKIP() << error;
        // The pointer refers to an atlas obtained from font_, so it must not be used after font_
        // is gone. A skip above leaves it null, but then the test body does not run.
        atlas_ = &font_.Atlas(20);
    }
    struct Box {
        // The box starts inside out so that the first quad replaces all four limits. With no quads
        // it stays that way, so callers need at least one.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    };
    static Box Bounds(const std::vector<GlyphQuad>& quads) {
        Box b;
        for (const auto& q : quads) {
            b.x0 = std::min(b.x0, q.x0), b.y0 = std::min(b.y0, q.y0);
            b.x1 = std::max(b.x1, q.x1), b.y1 = std::max(b.y1, q.y1);
        }
        return b;
    }
    Font font_;
    FontAtlas* atlas_ = nullptr;
};

TEST_F(TextLayoutTest, AlignsInsideTheRectangle) {
    const Rect rect(100, 50, 300, 120);
    struct Case {
        TextAnchor anchor;
        int column, row;  // 0 left/upper, 1 centre/middle, 2 right/lower
    };
    const Case cases[] = {{TextAnchor::UpperLeft, 0, 0},  {TextAnchor::MiddleCenter, 1, 1},
                          {TextAnchor::LowerRight, 2, 2}, {TextAnchor::UpperRight, 2, 0},
                          {TextAnchor::LowerLeft, 0, 2},  {TextAnchor::MiddleLeft, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        auto quads = LayoutText(*atlas_, "Hello", rect, c.anchor, false);
        ASSERT_EQ(quads.size(), 5u);
        Box b = Bounds(quads);
        // The margins allow for glyph shapes that reach slightly past their nominal position, such
        // as side bearings.
        EXPECT_GE(b.x0, rect.xMin() - 2);
        EXPECT_LE(b.x1, rect.xMax() + 2);
        EXPECT_GE(b.y0, rect.yMin() - 6);
        EXPECT_LE(b.y1, rect.yMax() + 1);
        float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
        // For this rectangle the expected centres are x = 140, 250, 360 and y = 160, 110, 60. The
        // tolerances of 40 and 12 are under half the spacing, so text in a wrong column or row
        // cannot pass.
        const float xs[] = {rect.xMin() + 40, rect.center().x, rect.xMax() - 40};
        const float ys[] = {rect.yMax() - 10, rect.center().y, rect.yMin() + 10};
        EXPECT_NEAR(cx, xs[c.column], 40) << "horizontal";
        EXPECT_NEAR(cy, ys[c.row], 12) << "vertical";
    }
    Box centred = Bounds(LayoutText(*atlas_, "Hello", rect, TextAnchor::MiddleCenter, false));
    EXPECT_NEAR((centred.x0 + centred.x1) / 2, rect.center().x, 3);
}

TEST_F(TextLayoutTest, BreaksAtNewlinesAndWrapsLongLines) {
    const Rect rect(0, 0, 1000, 400);
    Box one = Bounds(LayoutText(*atlas_, "Ag", rect, TextAnchor::UpperLeft, true));
    Box two = Bounds(LayoutText(*atlas_, "Ag\nAg", rect, TextAnchor::UpperLeft, true));
    EXPECT_NEAR(two.y1, one.y1, 0.5f) << "the first line stays put";
    // The lower edge drops by one line height while the top stays, because y grows upwards and
    // further lines are added below.
    EXPECT_NEAR(one.y0 - two.y0, atlas_->lineHeight(), 1.5f) << "the second goes one line down";

    const Rect narrow(0, 0, 60, 400);
    auto wrapped = LayoutText(*atlas_, "one two three", narrow, TextAnchor::UpperLeft, true);
    auto unwrapped = LayoutText(*atlas_, "one two three", narrow, TextAnchor::UpperLeft, false);
    // Thirteen characters minus two spaces make eleven quads; wrapping moves words but loses no
    // letters.
    EXPECT_EQ(wrapped.size(), 11u) << "spaces leave no quads";
    EXPECT_LE(Bounds(wrapped).x1, 62) << "no line passes the right edge";
    EXPECT_GT(Bounds(unwrapped).x1, 100);
    EXPECT_TRUE(LayoutText(*atlas_, "", narrow, TextAnchor::UpperLeft, true).empty());
}

TEST_F(TextLayoutTest, UnknownCharactersDrawAsQuestionMarks) {
    const Rect rect(0, 0, 500, 100);
    // The three bytes decode to a single character, so one quad is expected, not three.
    auto euro = LayoutText(*atlas_, "\xE2\x82\xAC", rect, TextAnchor::UpperLeft, false);
    auto question = LayoutText(*atlas_, "?", rect, TextAnchor::UpperLeft, false);
    ASSERT_EQ(euro.size(), 1u);
    ASSERT_EQ(question.size(), 1u);
    // Equal texture coordinates mean both quads take the same picture from the atlas, that of the
    // question mark.
    EXPECT_EQ(euro[0].u0, question[0].u0);
    EXPECT_EQ(euro[0].v0, question[0].v0);
}

}  // namespace
}  // namespace engine::gl
