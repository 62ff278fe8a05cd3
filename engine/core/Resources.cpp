/*
 * Keeps two process-wide tables, builder functions by path and 32 layer names, plus a per-world
 * cache of built templates. Load looks up the builder first and then the cache, and runs the
 * builder when no usable template is cached. A build that throws or makes nothing leaves the cache
 * as it was, so the next Load tries again. Layer lookups scan or index the name table directly.
 */
#include "engine/core/Resources.h"

#include <array>
#include <map>

#include "engine/core/Debug.h"
#include "engine/core/World.h"

namespace engine {

namespace {
// Built on first use, so registration can run during static initialisation of other source files.
std::map<std::string, TemplateBuilder>& Builders() {
    static std::map<std::string, TemplateBuilder> builders;
    return builders;
}

// Templates built in the current world, by path; dropped when the world ends.
struct TemplateCache : WorldSystem {
    explicit TemplateCache(World&) {}
    std::map<std::string, Ref<GameObject>> built;
};
}  // namespace

void Resources::Register(const std::string& path, TemplateBuilder builder) {
    // Registering a path again with another non-empty builder does not rebuild a template this
    // world has cached.
    Builders()[path] = std::move(builder);
}

bool Resources::Has(const std::string& path) {
    return Builders().count(path) != 0;
}

std::vector<std::string> Resources::Paths() {
    std::vector<std::string> out;
    for (auto& [path, b] : Builders()) out.push_back(path);
    return out;
}

Ref<GameObject> Resources::Load(const std::string& path) {
    auto it = Builders().find(path);
    if (it == Builders().end() || !it->second) {
        Debug::LogError(fmt::format("Resources.Load: nothing is registered at '{}'", path));
        return {};
    }
    World& world = World::Get();
    auto& cache = world.GetSystem<TemplateCache>().built;
    auto hit = cache.find(path);
    if (hit != cache.end() && hit->second) return hit->second;
    // Copied so that the running function survives if the builder registers this same path again.
    TemplateBuilder builder = it->second;
    GameObject* made = nullptr;
    try {
        made = builder();
    } catch (const std::exception& e) {
        Debug::LogError(fmt::format("Resources.Load: building '{}' failed: {}", path, e.what()));
        return {};
    }
    if (!made) {
        Debug::LogError(fmt::format("Resources.Load: the builder of '{}' made nothing", path));
        return {};
    }
    cache[path] = Ref<GameObject>(made);
    return cache[path];
}

// ---------------------------------------------------------------- layers

namespace {
std::array<std::string, 32>& LayerNames() {
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n;
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        n[8] = "Enemy";
        n[9] = "Player";
        return n;
    }();
    return names;
}
}  // namespace

int32_t LayerMask::NameToLayer(std::string_view name) {
    auto& names = LayerNames();
    for (size_t i = 0; i < names.size(); ++i) {
        // Slot 3 starts unnamed; without the empty check, an empty name would answer 3, not -1. Of
        // duplicate names, the lowest layer wins.
        if (!names[i].empty() && names[i] == name) return static_cast<int32_t>(i);
    }
    return -1;
}

std::string LayerMask::LayerToName(int32_t layer) {
    if (layer < 0 || layer > 31) return {};
    return LayerNames()[static_cast<size_t>(layer)];
}

void LayerMask::SetLayerName(int32_t layer, std::string name) {
    if (layer >= 0 && layer <= 31) LayerNames()[static_cast<size_t>(layer)] = std::move(name);
}

}  // namespace engine
