#pragma once
// Templates by resource path. Content registers builders; the first Load builds the template in
// the current world and later loads answer the same one.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"

namespace engine {

using TemplateBuilder = std::function<GameObject*()>;

class Resources {
public:
    static void Register(const std::string& path, TemplateBuilder builder);
    static bool Has(const std::string& path);
    static std::vector<std::string> Paths();
    // The template, or an empty handle after logging an error that names the path.
    static Ref<GameObject> Load(const std::string& path);
    template <typename T>
    static Ref<T> Load(const std::string& path) {
        Ref<GameObject> t = Load(path);
        return t ? Ref<T>(t->GetComponent<T>()) : Ref<T>();
    }
};

// Named layers (0 to 31) and masks.
class LayerMask {
public:
    static int32_t NameToLayer(std::string_view name);  // -1 when unnamed
    static std::string LayerToName(int32_t layer);
    static void SetLayerName(int32_t layer, std::string name);
    template <typename... Names>
    static int32_t GetMask(Names... names) {
        int32_t mask = 0;
        for (std::string_view n : {std::string_view(names)...}) {
            int32_t layer = NameToLayer(n);
            if (layer >= 0) mask |= 1 << layer;
        }
        return mask;
    }
};

}  // namespace engine
