#pragma once
// Pictures for materials and UI images. A texture name is either a picture made in code and
// registered here, or the path of a PNG file (read by the GL backend on first use). Sprites are
// named rectangles of a texture.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Rect.h"

namespace engine {

struct TextureData {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;  // rows from the top, four bytes a pixel
    bool smooth = true;         // linear filtering; false keeps pixels sharp
};

struct Sprite {
    std::string texture;
    // In the texture's pixels from its bottom-left corner; an empty rectangle is the whole picture.
    Rect rect;
};

class Textures {
public:
    // Made in code; found before any file of the same name. Registering again replaces it.
    // Data whose size and pixels disagree is refused with an error naming it.
    static bool Register(std::string name, TextureData data);
    static const TextureData* Find(std::string_view name);
    // Grows whenever a registered texture changes, so drawn copies know to refresh.
    static uint64_t generation();

    // Names a rectangle of a texture so that images can draw it by that name; defining a name
    // again replaces it. Call it at set-up (any thread; it does not load the texture).
    static void DefineSprite(std::string name, Sprite sprite);
    // The named sprite; a name that is no sprite stands for its whole texture of that name.
    static Sprite FindSprite(std::string_view name);

    // Forgets every registered texture and sprite (tests).
    static void Clear();
};

}  // namespace engine
