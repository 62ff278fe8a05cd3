// The two map demo scenes and the templates their map files name. Each scene holds a camera and
// one loader, which builds the rest from the streaming-assets map file before its first frame.
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "network/JsonUtil.h"
#include "network/XML.h"

namespace voltwing::content {
namespace {

using namespace engine;

struct Shape {
    const char* name;
    // A function rather than a mesh, so filling the table at static initialisation makes no mesh;
    // BuildShape calls it when a template is built.
    MeshPtr (*mesh)();
    Color color;
};

// Each name serves twice: as the template object's name and as the tail of its resource path, so
// "Cube" is found under "Prefab/Cube".
const Shape kShapes[] = {
    {"Cube", [] { return Mesh::Cube(); }, Color(0.80f, 0.82f, 0.86f, 1)},
    {"Sphere", [] { return Mesh::Sphere(); }, Color(1.00f, 0.62f, 0.20f, 1)},
    {"Cylinder", [] { return Mesh::Cylinder(); }, Color(0.30f, 0.70f, 0.95f, 1)},
    {"Capsule", [] { return Mesh::Capsule(); }, Color(0.55f, 0.90f, 0.45f, 1)},
};

GameObject* BuildShape(const Shape& shape) {
    GameObject* root = GameObject::CreateTemplate(shape.name);
    root->AddComponent<MeshFilter>()->sharedMesh = shape.mesh();
    root->AddComponent<MeshRenderer>()->material().SetColor(shape.color);
    return root;
}

void BuildCamera(const Vector3& position, const Vector3& lookAt) {
    GameObject* camera = GameObject::Create("Main Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<Camera>();
    camera->transform()->SetPosition(position);
    // Turned only after it is placed, since the direction is taken from the current position: from
    // (0, 9, -16) to (0, 1, 0) it drops 8 over 16, about 27 degrees downward.
    camera->transform()->LookAt(lookAt);
}

void BuildXmlScene() {
    BuildCamera({0, 9, -16}, {0, 1, 0});
    GameObject::Create("XML")->AddComponent<XML>();
}

void BuildJsonScene() {
    BuildCamera({0, 7, -14}, {0, 1, 8});
    GameObject::Create("JsonUtil")->AddComponent<JsonUtil>();
}

// The map demo's scenes and shape templates register themselves here at static initialisation;
// the executables link voltwing_content whole-archive so this file is kept although nothing
// calls it.
const bool registered = [] {
    for (const Shape& shape : kShapes) {
        Resources::Register(std::string("Prefab/") + shape.name,
                            [&shape] { return BuildShape(shape); });
    }
    SceneManager::RegisterScene("XMLScene", BuildXmlScene);
    SceneManager::RegisterScene("JSONScene", BuildJsonScene);
    return true;
}();

}  // namespace
}  // namespace voltwing::content
