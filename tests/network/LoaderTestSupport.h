#pragma once
// Shared set-up of the demo loader tests: templates under "Prefab/", a temporary streaming-assets
// folder, and a look at what the loaders placed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/platform/TempDir.h"

namespace loadertest {

// Templates of these names exist under "Prefab/"; the loaders' instances keep the names.
inline const std::vector<std::string>& TemplateNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"LoaderCube", "LoaderBall"};
        for (const std::string& name : n) {
            engine::Resources::Register(
                "Prefab/" + name, [name] { return engine::GameObject::CreateTemplate(name); });
        }
        return n;
    }();
    return names;
}

struct Placed {
    std::string name;
    engine::Vector3 position;
    engine::Quaternion rotation;
    engine::Vector3 scale;
};

// The instances of the test templates, in creation order.
inline std::vector<Placed> PlacedObjects() {
    std::vector<Placed> placed;
    for (engine::GameObject* object : engine::World::Get().SceneObjects()) {
        const std::string name(object->name());
        if (name != "LoaderCube" && name != "LoaderBall") continue;
        placed.push_back({name, object->transform()->position(), object->transform()->rotation(),
                          object->transform()->localScale()});
    }
    return placed;
}

inline bool SameRotation(const engine::Quaternion& a, const engine::Quaternion& b) {
    return std::abs(engine::Quaternion::Dot(a, b)) > 0.99999f;
}

class LoaderTest : public ::testing::Test {
protected:
    LoaderTest() : previous_(engine::Application::streamingAssetsPath()) {
        TemplateNames();
        engine::Application::SetStreamingAssetsPath(dir_.path());
    }
    ~LoaderTest() override { engine::Application::SetStreamingAssetsPath(previous_); }

    // Writes below the temporary streaming-assets folder and answers the full path.
    std::string Write(const std::string& relative, const std::string& text) {
        const std::string path = dir_.File(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(engine::Files::WriteAllText(path, text));
        return path;
    }

    engine::testing::TestWorld tw_;
    engine::test::TempDir dir_;
    std::string previous_;
};

}  // namespace loadertest
