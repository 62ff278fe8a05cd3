#pragma once
// The looks a material can ask for by its shader name, and the GLSL that draws them. Every look
// is one of a few programs with a blend mode: lit or unlit surfaces (texture, emission, distance
// fog), the two-colour energy bullet, the running speed-line streaks and the sky.
#include <string>
#include <string_view>

namespace engine::gl {

// TexturedSurface is Surface sampling its texture: no look names it, the renderer picks it for
// materials that carry a picture, so plain ones skip the fetch.
enum class ShaderProgram { Surface, Bullet, SpeedLine, Sky, TexturedSurface };
enum class ShaderBlend { Opaque, Alpha, Additive };
enum class ShaderCull { Back, Front, None };

struct ShaderLook {
    std::string_view name;
    ShaderProgram program;
    ShaderBlend blend;
    bool lit;
    ShaderCull cull;
};

// The look of `shader`, or null when no such shader exists.
const ShaderLook* FindShaderLook(std::string_view shader);
// What an unknown shader falls back to.
const ShaderLook& StandardLook();

struct ShaderSource {
    std::string vertex;
    std::string fragment;
};
ShaderSource SourceOf(ShaderProgram program);

}  // namespace engine::gl
