#pragma once
// Materials: a shader name and named colour, float and texture properties.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Math.h"

namespace engine {

class Material {
public:
    // Starts with the main colour "_Color" white and the main texture "_MainTex" empty.
    explicit Material(std::string shader = "Standard");

    std::string name;
    std::string shader;
    int32_t renderQueue = -1;  // -1: the shader's own

    // The main colour ("_Color").
    Color color() const { return GetColor("_Color"); }
    void SetColor(const Color& c) { SetColor("_Color", c); }
    // The main texture's name ("_MainTex").
    std::string mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(std::string texture) { SetTexture("_MainTex", std::move(texture)); }

    // Setting a property the material does not have adds it.
    void SetColor(std::string_view property, const Color& c);
    // Missing: a warning and clear black (0, 0, 0, 0).
    Color GetColor(std::string_view property) const;
    void SetFloat(std::string_view property, float value);
    // Missing: a warning and 0.
    float GetFloat(std::string_view property) const;
    void SetInt(std::string_view property, int32_t value) {
        SetFloat(property, static_cast<float>(value));
    }
    int32_t GetInt(std::string_view property) const {
        return static_cast<int32_t>(GetFloat(property));
    }
    void SetTexture(std::string_view property, std::string texture);
    std::string GetTexture(std::string_view property) const;
    // Any kind of property by that name.
    bool HasProperty(std::string_view property) const;

    const std::map<std::string, Color, std::less<>>& colors() const { return colors_; }
    const std::map<std::string, float, std::less<>>& floats() const { return floats_; }
    const std::map<std::string, std::string, std::less<>>& textures() const { return textures_; }

private:
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, std::string, std::less<>> textures_;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace engine
