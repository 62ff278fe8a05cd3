#pragma once
// Text for the UI and the immediate-mode GUI: a TrueType font baked into one atlas per pixel size
// (stb_truetype), and line layout into glyph quads in screen pixels ((0,0) bottom-left).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Rect.h"
#include "engine/ui/Graphic.h"

namespace engine::gl {

struct BakedGlyph {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // atlas pixels, y down
    float xoff = 0, yoff = 0;              // pen to the glyph's top-left, y down
    float xadvance = 0;
};

struct FontAtlas {
    int32_t pixelSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // coverage, one byte each, rows from the top
    std::vector<BakedGlyph> glyphs;
    float ascent = 0;   // above the baseline, pixels
    float descent = 0;  // below the baseline, negative
    float lineGap = 0;
    uint32_t texture = 0;  // the drawing backend's handle, 0 until uploaded

    float lineHeight() const { return ascent - descent + lineGap; }
    // Characters outside the baked range draw as '?'.
    const BakedGlyph& Glyph(uint32_t codepoint) const;
};

class Font {
public:
    // Latin-1: the printable ASCII range and the accented letters after it.
    static constexpr uint32_t kFirstChar = 32;
    static constexpr uint32_t kCharCount = 224;
    static constexpr const char* kDefaultPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    bool Load(const std::string& path, std::string& error);
    bool loaded() const { return !file_.empty(); }
    // Baked on first use; sizes are clamped to [4, 160] pixels.
    FontAtlas& Atlas(int32_t pixelSize);
    std::map<int32_t, std::unique_ptr<FontAtlas>>& atlases() { return atlases_; }

private:
    std::vector<uint8_t> file_;
    std::map<int32_t, std::unique_ptr<FontAtlas>> atlases_;
};

struct GlyphQuad {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // screen pixels, y up
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// Code points of UTF-8 text; a malformed sequence gives one U+FFFD per bad byte.
std::vector<uint32_t> DecodeUtf8(std::string_view text);
// Width of one line of text in pixels.
float MeasureLine(const FontAtlas& atlas, const std::vector<uint32_t>& line);
// Lays `text` out inside `rect` (screen pixels): lines break at '\n' and, with `wrap`, between
// words that would pass the right edge.
std::vector<GlyphQuad> LayoutText(const FontAtlas& atlas, std::string_view text, const Rect& rect,
                                  TextAnchor alignment, bool wrap);

}  // namespace engine::gl
