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
    template <typename T>
    static void Enlist(std::vector<Ref<T>>& list, T* item);
    template <typename T>
    static void Delist(std::vector<Ref<T>>& list, T* item);
    template <typename T>
    static void Compact(std::vector<Ref<T>>& list);

    World& world_;
    // Leavers only empty their slot; the slots close up once a frame, in order.
    std::vector<Ref<ParticleSystem>> particles_;
    std::vector<Ref<TrailRenderer>> trails_;
};

}  // namespace engine
