#pragma once
// Renderers and the mesh filter. A renderer's material is shared until `material()` is first
// read, which gives this renderer its own copy from then on.
#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

class Renderer : public Component {
public:
    Renderer() = default;
    // A copy shares the original's current material until it asks for its own.
    Renderer(const Renderer& other)
        : Component(other),
          sortingOrder(other.sortingOrder),
          castShadows(other.castShadows),
          material_(other.material_) {}

    int32_t sortingOrder = 0;
    bool castShadows = true;

    // The material as shared with others (may be null).
    const MaterialPtr& sharedMaterial() const { return material_; }
    void SetSharedMaterial(MaterialPtr m);
    // This renderer's own material, copied from the shared one on first access (a default
    // material when there is none); changes no longer reach other renderers.
    Material& material();
    void SetMaterial(MaterialPtr m) { SetSharedMaterial(std::move(m)); }
    bool hasOwnMaterial() const { return ownsMaterial_; }

private:
    MaterialPtr material_;
    bool ownsMaterial_ = false;
};

class MeshFilter : public Component {
public:
    MeshFilter() = default;
    MeshFilter(const MeshFilter& other) : Component(other), sharedMesh(other.sharedMesh) {}

    MeshPtr sharedMesh;
    // Like materials: this filter's own copy from the first access.
    Mesh& mesh();

private:
    const Mesh* owned_ = nullptr;
};

class MeshRenderer : public Renderer {};

}  // namespace engine
