/*
 * Gives a renderer or mesh filter its private copy of a shared asset on first mutable access.
 */
#include "engine/render/Renderer.h"

namespace engine {

void Renderer::SetSharedMaterial(MaterialPtr m) {
    material_ = std::move(m);
    ownsMaterial_ = false;
}

Material& Renderer::material() {
    if (!ownsMaterial_) {
        material_ =
            material_ ? std::make_shared<Material>(*material_) : std::make_shared<Material>();
        // A copied renderer may start from a material already marked this way.
        if (!material_->name.empty() && material_->name.find(" (Instance)") == std::string::npos)
            material_->name += " (Instance)";
        ownsMaterial_ = true;
    }
    return *material_;
}

Mesh& MeshFilter::mesh() {
    // Comparing pointers notices a newly assigned mesh, which is then copied too.
    if (!sharedMesh || sharedMesh.get() != owned_) {
        sharedMesh = sharedMesh ? std::make_shared<Mesh>(*sharedMesh) : std::make_shared<Mesh>();
        owned_ = sharedMesh.get();
    }
    return *sharedMesh;
}

}  // namespace engine
