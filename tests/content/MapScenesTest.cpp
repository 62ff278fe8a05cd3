// The map demo scenes over the shipped streaming-assets data.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/platform/Application.h"
#include "engine/render/Screen.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/GUI.h"
#include "network/MapManager.h"

namespace {

using engine::Vector3;

const std::set<std::string> kShapes = {"Cube", "Sphere", "Cylinder", "Capsule"};

std::string ShippedData() {
    return (std::filesystem::path(__FILE__).parent_path() / "../../assets/StreamingAssets")
        .lexically_normal()
        .string();
}

std::multimap<std::string, engine::Transform*> Shapes() {
    std::multimap<std::string, engine::Transform*> shapes;
    for (engine::GameObject* o : engine::World::Get().SceneObjects()) {
        if (kShapes.count(std::string(o->name()))) shapes.emplace(o->name(), o->transform());
    }
    return shapes;
}

class MapScenesTest : public ::testing::Test {
protected:
    MapScenesTest() : previous_(engine::Application::streamingAssetsPath()) {
        engine::Application::SetStreamingAssetsPath(ShippedData());
    }
    ~MapScenesTest() override { engine::Application::SetStreamingAssetsPath(previous_); }

    void Load(const std::string& scene) {
        ASSERT_TRUE(engine::SceneManager::LoadScene(scene));
        tw_.Step();
    }
    // A click on the GUI point (x, y), top-left origin.
    void ClickGui(float x, float y) {
        tw_.Click({x, static_cast<float>(engine::Screen::height()) - y});
        tw_.Step();  // the new scene's loader builds before its first frame
    }

    engine::testing::TestWorld tw_;
    std::string previous_;
};

TEST_F(MapScenesTest, XmlSceneBuildsTheShippedMap) {
    Load("XMLScene");
    const auto shapes = Shapes();
    EXPECT_EQ(shapes.size(), 8u);
    EXPECT_EQ(shapes.count("Cube"), 4u);
    EXPECT_EQ(shapes.count("Cylinder"), 2u);
    // The stair's upper steps keep the first step's scale.
    int steps = 0;
    for (auto [it, end] = shapes.equal_range("Cube"); it != end; ++it) {
        if (it->second->localScale() == Vector3(2, 0.5f, 1)) ++steps;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_FALSE(tw_.Logged("", engine::LogLevel::Warning));
}

TEST_F(MapScenesTest, JsonSceneBuildsTheShippedMap) {
    Load("JSONScene");
    const auto shapes = Shapes();
    EXPECT_EQ(shapes.size(), 14u);
    EXPECT_EQ(shapes.count("Sphere"), 6u);
    EXPECT_FALSE(tw_.Logged("", engine::LogLevel::Warning));
}

// The buttons drawn in the last frame, with their rectangles and labels.
std::vector<engine::GUICommand> Buttons() {
    std::vector<engine::GUICommand> buttons;
    for (const engine::GUICommand& c : engine::GUI::commands()) {
        if (c.kind == engine::GUICommand::Kind::Button) buttons.push_back(c);
    }
    return buttons;
}

TEST_F(MapScenesTest, TheButtonSwitchesBetweenTheDemoScenes) {
    Load("XMLScene");
    auto buttons = Buttons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].rect, engine::Rect(0, 0, 200, 200));
    EXPECT_EQ(buttons[0].text, "XML WORLD");
    ClickGui(250, 100);  // beside the 200-by-200 button
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "XMLScene");

    ClickGui(100, 250);  // below it
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "XMLScene");

    ClickGui(199, 199);
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "JSONScene");
    EXPECT_EQ(Shapes().size(), 14u);  // the XML scene's objects are gone
    buttons = Buttons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].rect, engine::Rect(0, 0, 200, 200));
    EXPECT_EQ(buttons[0].text, "JSON WORLD");

    ClickGui(1, 1);
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "XMLScene");
    EXPECT_EQ(Shapes().size(), 8u);
}

TEST_F(MapScenesTest, ShippedMapsReadThroughTheMapManager) {
    const auto maps = MapManager::Instance()->GetMaps("");
    ASSERT_EQ(maps.size(), 2u);
    // Map 1: two matching scenes (4 then 2 objects) around one that does not match.
    ASSERT_EQ(maps[0].size(), 6u);
    EXPECT_EQ(maps[0][4].GetName(), "Capsule");
    EXPECT_EQ(maps[0][4].GetRotation(), Vector3(0, 45, 0));
    EXPECT_EQ(maps[0][4].GetPotNum(), 3);
    EXPECT_EQ(maps[1].size(), 12u);
    // Every name the shipped maps use has a template.
    for (const MapObjList& map : maps) {
        for (const CubeData& cube : map) {
            EXPECT_TRUE(engine::Resources::Has("Prefab/" + cube.GetName().value_or("")))
                << cube.GetName().value_or("<absent>");
        }
    }
}

}  // namespace
