#pragma once
// Steps particle systems and trails, but only in frames where a drawing system is attached.
#include <vector>

#include "engine/core/World.h"

namespace engine {

class ParticleSystem;
class TrailRenderer;

class RenderSimulation final : public WorldSystem {
public:
    explicit RenderSimulation(World& world) : world_(world) {}

    void Add(ParticleSystem* p);
    void Remove(ParticleSystem* p);
    void Add(TrailRenderer* t);
    void Remove(TrailRenderer* t);

    void OnBeforeGUI() override;

private:
    // Leavers only empty their slot; before a frame's stepping the list closes up, in order,
    // once the empty slots outnumber the filled ones: a storm has leavers every frame, and a
    // walk of the whole list each frame cost more than the stepping skipping empty slots.
    template <typename T>
    struct List {
        std::vector<Ref<T>> slots;
        size_t holes = 0;
    };

    template <typename T>
    static void Enlist(List<T>& list, T* item);
    template <typename T>
    static void Delist(List<T>& list, T* item);
    // Closes up once empty slots outnumber filled ones.
    template <typename T>
    static void Compact(List<T>& list);
    template <typename T>
    static void CloseUp(List<T>& list);

    World& world_;
    List<ParticleSystem> particles_;
    List<TrailRenderer> trails_;
};

}  // namespace engine
