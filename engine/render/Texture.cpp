/*
 * Keeps named pictures and sprites in one process-wide registry, with a mutex taken for each
 * access. Registering or clearing textures raises a generation number that users of the pictures
 * can compare with the last one they saw; defining a sprite does not.
 */
#include "engine/render/Texture.h"

#include <map>
#include <mutex>

#include "engine/core/Debug.h"

namespace engine {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, TextureData, std::less<>> textures;
    std::map<std::string, Sprite, std::less<>> sprites;
    uint64_t generation = 0;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

bool Textures::Register(std::string name, TextureData data) {
    // Widening before multiplying avoids 32-bit overflow. A 2x2 picture needs 16 bytes; a zero or
    // negative side gives 0, which is refused.
    const size_t expected =
        data.width > 0 && data.height > 0
            ? static_cast<size_t>(data.width) * static_cast<size_t>(data.height) * 4
            : 0;
    if (expected == 0 || data.rgba.size() != expected) {
        Debug::LogError(
            fmt::format("Texture '{}' is not registered: {}x{} pixels need {} bytes, "
                        "it has {}",
                        name, data.width, data.height, expected, data.rgba.size()));
        return false;
    }
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.textures.insert_or_assign(std::move(name), std::move(data));
    ++r.generation;
    return true;
}

const TextureData* Textures::Find(std::string_view name) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.textures.find(name);
    // Map entries do not move, so the pointer outlives later registrations, but registering the
    // same name overwrites the data behind it and Clear ends its life.
    return it != r.textures.end() ? &it->second : nullptr;
}

uint64_t Textures::generation() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.generation;
}

void Textures::DefineSprite(std::string name, Sprite sprite) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.sprites.insert_or_assign(std::move(name), std::move(sprite));
}

Sprite Textures::FindSprite(std::string_view name) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.sprites.find(name);
    if (it != r.sprites.end()) return it->second;
    return {std::string(name), {}};
}

void Textures::Clear() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.textures.clear();
    r.sprites.clear();
    ++r.generation;
}

}  // namespace engine
