/*
 * Stores material properties in three maps, one per kind, that are read and written by name.
 * Setters add or overwrite, while getters fall back to a default and leave the maps unchanged. The
 * same name may exist in more than one map, because the kinds do not check each other.
 */
#include "engine/render/Material.h"

#include "engine/core/Debug.h"

namespace engine {

Material::Material(std::string shaderName) : shader(std::move(shaderName)) {
    // These entries let the main colour be read from a fresh material without a warning.
    colors_.emplace("_Color", Color::white);
    textures_.emplace("_MainTex", "");
}

void Material::SetColor(std::string_view property, const Color& c) {
    // The lookup works on the string_view directly, so a std::string key is built only when a
    // property is added.
    auto it = colors_.find(property);
    if (it != colors_.end()) {
        it->second = c;
    } else {
        colors_.emplace(std::string(property), c);
    }
}

Color Material::GetColor(std::string_view property) const {
    auto it = colors_.find(property);
    if (it != colors_.end()) return it->second;
    Debug::LogWarning(fmt::format("Material '{}' has no colour property '{}'", name, property));
    return Color::clear;
}

void Material::SetFloat(std::string_view property, float value) {
    auto it = floats_.find(property);
    if (it != floats_.end()) {
        it->second = value;
    } else {
        floats_.emplace(std::string(property), value);
    }
}

float Material::GetFloat(std::string_view property) const {
    auto it = floats_.find(property);
    if (it != floats_.end()) return it->second;
    Debug::LogWarning(fmt::format("Material '{}' has no float property '{}'", name, property));
    return 0;
}

void Material::SetTexture(std::string_view property, std::string texture) {
    auto it = textures_.find(property);
    if (it != textures_.end()) {
        it->second = std::move(texture);
    } else {
        textures_.emplace(std::string(property), std::move(texture));
    }
}

std::string Material::GetTexture(std::string_view property) const {
    auto it = textures_.find(property);
    // A missing texture and one set to an empty name look alike here, and no warning is logged;
    // HasProperty tells them apart.
    return it != textures_.end() ? it->second : std::string();
}

bool Material::HasProperty(std::string_view property) const {
    return colors_.count(property) || floats_.count(property) || textures_.count(property);
}

}  // namespace engine
