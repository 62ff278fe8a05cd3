/*
 * Turns a TrueType file and a string into textured quads. Loading checks the file and keeps its
 * bytes; an atlas of glyph pixels and metrics is then baked from them the first time a pixel size
 * is asked for, and kept for later calls. Layout decodes the UTF-8 text, breaks it into lines
 * using the atlas's advances, and places one quad per visible glyph inside the rectangle, with y
 * growing upwards. A successful load drops the baked atlases, so references handed out earlier
 * must not be used after it.
 */
#include "engine/render/gl/Text.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace engine::gl {

// Characters outside the baked range are drawn as '?', which must itself lie in that range. The
// glyph table must be filled already, as the index is not checked against its size.
const BakedGlyph& FontAtlas::Glyph(uint32_t codepoint) const {
    if (codepoint < Font::kFirstChar || codepoint >= Font::kFirstChar + Font::kCharCount)
        codepoint = '?';
    return glyphs[codepoint - Font::kFirstChar];
}

namespace {

// Font files store numbers with the high byte first: the bytes 01 02 give 258. The caller makes
// sure the range lies within the buffer, and more than four bytes would push the first ones out of
// the result.
uint32_t BigEndian(const std::vector<uint8_t>& b, size_t at, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v = (v << 8) | b[at + i];
    return v;
}

// Whether the directory at `start` and every table it lists lie within the file.
bool TablesInside(const std::vector<uint8_t>& b, size_t start) {
    // The table count sits at byte 4 of the header, and each record holds its table's offset at
    // byte 8 and length at byte 12. Ten tables thus need 12 + 160 = 172 bytes from `start`.
    constexpr size_t kHeader = 12, kRecord = 16;
    if (start + kHeader > b.size()) return false;
    const size_t tables = BigEndian(b, start + 4, 2);
    if (tables == 0 || start + kHeader + tables * kRecord > b.size()) return false;
    for (size_t i = 0; i < tables; ++i) {
        const size_t record = start + kHeader + i * kRecord;
        // Held in 64 bits so that the sum cannot wrap: in 32 bits, offset 0xFFFFFFFF with length 2
        // would come out as 1 and pass. Offsets count from the beginning of the file, not from
        // `start`.
        const uint64_t offset = BigEndian(b, record + 8, 4);
        const uint64_t length = BigEndian(b, record + 12, 4);
        if (offset + length > b.size()) return false;
    }
    return true;
}

}  // namespace

// The new bytes replace the old ones only after every check has passed, so a failed load leaves
// the previous font and its atlases in use.
bool Font::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the font file '" + path + "'";
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    if (bytes.empty() || stbtt_GetFontOffsetForIndex(bytes.data(), 0) < 0) {
        error = "'" + path + "' is not a TrueType font";
        return false;
    }
    // The font reader trusts the table directory; a cut-short or damaged file would send it
    // reading past the end.
    if (!TablesInside(bytes, static_cast<size_t>(stbtt_GetFontOffsetForIndex(bytes.data(), 0)))) {
        error = "the font file '" + path + "' is damaged (its tables run past its end)";
        return false;
    }
    if (!stbtt_InitFont(&info, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0))) {
        error = "'" + path + "' is not a TrueType font";
        return false;
    }
    file_ = std::move(bytes);
    // These were baked from the previous file's glyphs.
    atlases_.clear();
    return true;
}

// Sizes are clamped before the lookup, so requests for 200 and 300 share the atlas of 160. The
// atlas is owned by the font; the caller only borrows it.
FontAtlas& Font::Atlas(int32_t pixelSize) {
    pixelSize = std::clamp(pixelSize, 4, 160);
    auto found = atlases_.find(pixelSize);
    if (found != atlases_.end()) return *found->second;

    auto atlas = std::make_unique<FontAtlas>();
    atlas->pixelSize = pixelSize;
    atlas->glyphs.resize(kCharCount);
    // Starts zeroed, so without a loaded font every glyph has an empty box and no advance, and the
    // text yields no quads.
    std::vector<stbtt_bakedchar> baked(kCharCount);
    // Grow the atlas until every glyph fits (the baker answers a negative count when not).
    for (int32_t side = 128;; side *= 2) {
        atlas->width = atlas->height = side;
        atlas->pixels.assign(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
        int fit = loaded() ? stbtt_BakeFontBitmap(file_.data(), 0, static_cast<float>(pixelSize),
                                                  atlas->pixels.data(), side, side,
                                                  static_cast<int>(kFirstChar),
                                                  static_cast<int>(kCharCount), baked.data())
                           : 0;
        // The side doubles from 128 to 256, 512 and so on; 4096 ends the growth whatever the baker
        // answered.
        if (fit > 0 || side >= 4096) break;
    }
    for (uint32_t i = 0; i < kCharCount; ++i) {
        const stbtt_bakedchar& b = baked[i];
        atlas->glyphs[i] = {static_cast<float>(b.x0),
                            static_cast<float>(b.y0),
                            static_cast<float>(b.x1),
                            static_cast<float>(b.y1),
                            b.xoff,
                            b.yoff,
                            b.xadvance};
    }
    if (loaded()) {
        stbtt_fontinfo info;
        stbtt_InitFont(&info, file_.data(), stbtt_GetFontOffsetForIndex(file_.data(), 0));
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
        // Font units to pixels, such that ascent minus descent equals the pixel size. With ascent
        // 1900, descent -500 and size 24 the scale is 0.01, giving 19 and -5; descent stays
        // negative.
        float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(pixelSize));
        atlas->ascent = static_cast<float>(ascent) * scale;
        atlas->descent = static_cast<float>(descent) * scale;
        atlas->lineGap = static_cast<float>(gap) * scale;
    }
    // Taken before the pointer is moved into the map; the atlas itself stays where it is on the
    // heap.
    FontAtlas& out = *atlas;
    atlases_.emplace(pixelSize, std::move(atlas));
    return out;
}

// Malformed bytes become U+FFFD instead of stopping the decoding, so the result is empty only for
// empty text.
std::vector<uint32_t> DecodeUtf8(std::string_view text) {
    std::vector<uint32_t> out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes follow. For C3 A9 that is one: the mask 0x1F leaves
        // 3, and the next byte adds its low six bits, (3 << 6) | 0x29 = 0xE9.
        int extra = c < 0x80           ? 0
                    : (c >> 5) == 0x6  ? 1
                    : (c >> 4) == 0xE  ? 2
                    : (c >> 3) == 0x1E ? 3
                                       : -1;
        // Also catches a sequence cut off by the end of the text, before the loop below could read
        // past it.
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t cp = extra == 0 ? c : (c & (0x3Fu >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Steps over the lead byte only, so the byte that broke the sequence is decoded on its
            // own: C3 41 gives U+FFFD and then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// Sums the same advances that layout steps by, without kerning, so centred and right-aligned lines
// come out where they were measured.
float MeasureLine(const FontAtlas& atlas, const std::vector<uint32_t>& line) {
    float w = 0;
    for (uint32_t cp : line) w += atlas.Glyph(cp).xadvance;
    return w;
}

namespace {

// Splits at newlines and, when wrapping, before the word that would cross `width`.
std::vector<std::vector<uint32_t>> BreakLines(const FontAtlas& atlas,
                                              const std::vector<uint32_t>& text, float width,
                                              bool wrap) {
    // There is at least one line from the start, and each newline opens another, so "a\n" makes
    // two.
    std::vector<std::vector<uint32_t>> lines(1);
    float lineWidth = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n') {
            lines.emplace_back();
            lineWidth = 0;
            ++i;
            continue;
        }
        // One word with the spaces before it.
        size_t end = i;
        while (end < text.size() && text[end] == ' ') ++end;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
        std::vector<uint32_t> word(text.begin() + static_cast<std::ptrdiff_t>(i),
                                   text.begin() + static_cast<std::ptrdiff_t>(end));
        float w = MeasureLine(atlas, word);
        // A word never wraps from an empty line, so one wider than the rectangle stays whole and
        // sticks out. With width 100, a line at 70 and a word of 35 including its space, 105 is
        // too wide: the word moves down and loses the space.
        if (wrap && !lines.back().empty() && lineWidth + w > width) {
            lines.emplace_back();
            word.erase(word.begin(),
                       std::find_if(word.begin(), word.end(), [](uint32_t c) { return c != ' '; }));
            w = MeasureLine(atlas, word);
            lineWidth = 0;
        }
        lines.back().insert(lines.back().end(), word.begin(), word.end());
        lineWidth += w;
        // At least one character was taken, since text[i] is no newline here, so the loop moves
        // on.
        i = end;
    }
    return lines;
}

}  // namespace

std::vector<GlyphQuad> LayoutText(const FontAtlas& atlas, std::string_view text, const Rect& rect,
                                  TextAnchor alignment, bool wrap) {
    std::vector<GlyphQuad> quads;
    // Without glyphs the lookups below would index an empty table.
    if (atlas.glyphs.empty() || text.empty()) return quads;
    auto lines = BreakLines(atlas, DecodeUtf8(text), std::fabs(rect.width), wrap);

    // Relies on the anchors being numbered row by row from the upper left: 5 gives column 2 and
    // row 1, the right of the middle row.
    const int a = static_cast<int>(alignment);
    const int column = a % 3;  // left, centre, right
    const int row = a / 3;     // upper, middle, lower
    const float lineHeight = atlas.lineHeight();
    // One gap is taken off, as nothing follows the last line: three lines of 20 with a gap of 2
    // are 58 high.
    const float textHeight = static_cast<float>(lines.size()) * lineHeight - atlas.lineGap;
    float top = rect.yMax();
    if (row == 1) top = rect.center().y + textHeight * 0.5f;
    if (row == 2) top = rect.yMin() + textHeight;

    const float invW = 1.0f / static_cast<float>(atlas.width);
    const float invH = 1.0f / static_cast<float>(atlas.height);
    // The ascent leads from the top of the text down to its first baseline: 100 - 18.6 = 81.4,
    // rounded to 81.
    float baseline = std::round(top - atlas.ascent);
    for (const auto& line : lines) {
        float w = MeasureLine(atlas, line);
        float x = rect.xMin();
        if (column == 1) x = rect.center().x - w * 0.5f;
        if (column == 2) x = rect.xMax() - w;
        x = std::round(x);
        for (uint32_t cp : line) {
            const BakedGlyph& g = atlas.Glyph(cp);
            // Glyphs with an empty box, such as the space, add no quad but still move x on.
            if (g.x1 > g.x0 && g.y1 > g.y0) {
                GlyphQuad q;
                q.x0 = x + g.xoff;
                q.x1 = q.x0 + (g.x1 - g.x0);
                // The baker measures yoff downwards from the baseline, so it is subtracted here:
                // baseline 81, yoff -14 and a height of 14 put the glyph between 81 and 95.
                q.y1 = baseline - g.yoff;
                q.y0 = q.y1 - (g.y1 - g.y0);
                q.u0 = g.x0 * invW;
                q.u1 = g.x1 * invW;
                q.v0 = g.y1 * invH;  // bottom edge of the glyph in the atlas
                q.v1 = g.y0 * invH;
                quads.push_back(q);
            }
            x += g.xadvance;
        }
        // The step is rounded too, which keeps every later baseline on a whole number.
        baseline -= std::round(lineHeight);
    }
    return quads;
}

}  // namespace engine::gl
