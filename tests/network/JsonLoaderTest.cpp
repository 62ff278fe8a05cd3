/*
 * Checks which objects the demo loader JsonUtil places from a JSON map and how it reports a map it
 * can't use. The builders nest: Xyz() makes a vector in the file's form, Entry() an object,
 * Scene() a scene and Map() the whole file as text, which the fixture's Write() puts into a
 * temporary folder. A test then either calls BuildFromFile(), where a fault is thrown as
 * MapDataError, or adds the component and steps the world, where a fault is read from the log.
 * PlacedObjects() reads the outcome back from the current world and sees just the instances of the
 * two registered templates.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/platform/Json.h"
#include "network/JsonUtil.h"
#include "network/MapObjList.h"
#include "network/XML.h"
#include "tests/network/LoaderTestSupport.h"

namespace {

using engine::JsonValue;
using engine::Quaternion;
using engine::Vector3;
using loadertest::PlacedObjects;
using loadertest::SameRotation;

class JsonLoaderTest : public loadertest::LoaderTest {};

// The coordinates are strings because the loader refuses plain JSON numbers; the array has one
// element, the one the loader reads.
JsonValue Xyz(const char* x, const char* y, const char* z) {
    return JsonValue::array({{{"x", x}, {"y", y}, {"z", z}}});
}

// Complete and valid by default, so a test spoils or replaces just the part it is about. The name
// selects the template "Prefab/<name>".
JsonValue Entry(const char* name, JsonValue position = Xyz("0", "0", "0")) {
    return {{"name", name},
            {"position", std::move(position)},
            {"rotation", Xyz("0", "0", "0")},
            {"scale", Xyz("1", "1", "1")}};
}

JsonValue Scene(const char* name, JsonValue entries) {
    return {{"name", name}, {"gameObject", std::move(entries)}};
}

std::string Map(JsonValue scenes) {
    return JsonValue{{"GameObjects", JsonValue::array({{{"scenes", std::move(scenes)}}})}}.dump();
}

TEST_F(JsonLoaderTest, PlacesEachEntryOfTheExactSceneUsingFirstElementsOnly) {
    // " -1.5e2 " must come out as -150 and "1,234.5" as 1234.5, so outer blanks, an exponent and a
    // thousands comma are all accepted. The second array elements differ in value or even in type,
    // and must be neither used nor complained about.
    JsonValue ball = Entry("LoaderBall");
    ball["position"] = JsonValue::array({{{"x", " -1.5e2 "}, {"y", "1,234.5"}, {"z", "3"}},
                                         {{"x", "100"}, {"y", "100"}, {"z", "100"}}});
    ball["rotation"] = JsonValue::array({{{"x", "0"}, {"y", "45"}, {"z", "0"}}, "ignored"});
    ball["scale"] = JsonValue::array({{{"x", "2"}, {"y", "3"}, {"z", "4"}}, 5});
    // LoaderCube also stands in a scene of the same file name in another folder and in
    // EditorScene; a count of two shows that the scene's whole name is compared.
    const std::string path =
        Write("map.json",
              Map(JsonValue::array({
                  Scene("Assets/Levels/Skyrunner.scene", JsonValue::array({Entry("LoaderCube")})),
                  Scene("Assets/Skyrunner.scene",
                        JsonValue::array({ball, Entry("LoaderCube", Xyz("1", "2", "3"))})),
                  Scene("Assets/EditorScene.scene", JsonValue::array({Entry("LoaderCube")})),
              })));

    JsonUtil::BuildFromFile(path);

    const auto placed = PlacedObjects();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].name, "LoaderBall");
    EXPECT_EQ(placed[0].position, Vector3(-150, 1234.5f, 3));
    EXPECT_TRUE(SameRotation(placed[0].rotation, Quaternion::Euler(0, 45, 0)));
    EXPECT_EQ(placed[0].scale, Vector3(2, 3, 4));
    EXPECT_EQ(placed[1].name, "LoaderCube");
    EXPECT_EQ(placed[1].position, Vector3(1, 2, 3));
    EXPECT_EQ(JsonUtil::SceneName(), "Assets/Skyrunner.scene");
    EXPECT_FALSE(tw_.Logged("", engine::LogLevel::Warning));
}

TEST_F(JsonLoaderTest, FaultsStopTheLoadWithAnErrorNamingFileAndPlace) {
    // A good entry ahead of the faulty one shows that a load isn't rolled back: what was placed
    // before the fault stays.
    const JsonValue before = Entry("LoaderCube");
    auto withEntry = [&](JsonValue entry) {
        return Map(JsonValue::array(
            {Scene("Assets/Skyrunner.scene", JsonValue::array({before, std::move(entry)}))}));
    };
    JsonValue numberX = Entry("LoaderBall", JsonValue::array({{{"x", 1}, {"y", "0"}, {"z", "0"}}}));
    JsonValue noScale = Entry("LoaderBall");
    noScale.erase("scale");
    // Wrong in two places: the missing element is found before any number is read.
    JsonValue numberXNoScale = numberX;
    numberXNoScale.erase("scale");
    JsonValue emptyRotation = Entry("LoaderBall");
    emptyRotation["rotation"] = JsonValue::array();
    struct Case {
        std::string text;  // empty: no file
        std::vector<std::string> expected;
        // 0 where the file or its outer structure is at fault, 1 where the second entry is.
        size_t placedBefore;
    };
    const std::vector<Case> cases = {
        {"", {"map.json", "No such file"}, 0},
        {"{\"GameObjects\": [}", {"map.json", "invalid JSON"}, 0},
        {"<gameObjects/>", {"map.json", "invalid JSON"}, 0},
        {R"({"GameObjects": null})",
         {"map.json", "GameObjects", "expected an array, found null"},
         0},
        {std::string(100000, '[') + std::string(100000, ']'), {"map.json", "nested deeper"}, 0},
        {withEntry(numberX),
         {"map.json", "gameObject[1].position[0].x", "expected a number written as a string"},
         1},
        {withEntry(noScale), {"map.json", "gameObject[1]", "\"scale\" is missing"}, 1},
        {withEntry(numberXNoScale), {"map.json", "gameObject[1]", "\"scale\" is missing"}, 1},
        {withEntry(emptyRotation), {"map.json", "gameObject[1].rotation", "empty"}, 1},
        {withEntry(Entry("Missing")), {"map.json", "gameObject[1]", "Prefab/Missing"}, 1},
        {withEntry("LoaderBall"), {"map.json", "gameObject[1]", "expected an object"}, 1},
    };
    for (const Case& c : cases) {
        // A fresh world for each case; otherwise objects placed by earlier cases would be counted
        // again below.
        engine::testing::TestWorld tw;
        const std::string path = dir_.File("map.json");
        // Clears away the file of the case before, so that a case with empty text really finds
        // none.
        std::filesystem::remove(path);
        if (!c.text.empty()) Write("map.json", c.text);
        try {
            JsonUtil::BuildFromFile(path);
            ADD_FAILURE() << "no error for: " << mapformat::Excerpt(c.text, 200);
        } catch (const MapDataError& e) {
            for (const std::string& part : c.expected) {
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos)
                    << "'" << part << "' not in: " << e.what();
            }
        }
        EXPECT_EQ(PlacedObjects().size(), c.placedBefore) << mapformat::Excerpt(c.text, 200);
    }
}

TEST_F(JsonLoaderTest, StartBuildsTheStreamingAssetsMapAndReportsFaultsToTheLog) {
    Write("StreamingAssets/json/map_001.json",
          Map(JsonValue::array(
              {Scene("Assets/Skyrunner.scene",
                     JsonValue::array({Entry("LoaderBall", Xyz("0", "5", "0"))}))})));
    // No path is handed over: once the world steps, the component looks for its map below the
    // streaming-assets folder by itself.
    engine::GameObject::Create("Loader")->AddComponent<JsonUtil>();
    tw_.Step();
    ASSERT_EQ(PlacedObjects().size(), 1u);
    EXPECT_EQ(PlacedObjects()[0].position, Vector3(0, 5, 0));

    Write("StreamingAssets/json/map_001.json", "not json");
    engine::GameObject::Create("Loader")->AddComponent<JsonUtil>();
    tw_.Step();
    // Started this way, the loader turns the fault into an error line instead of letting it out of
    // Step(). The count of one below is the object of the first, good load.
    EXPECT_TRUE(tw_.Logged("StreamingAssets/json/map_001.json", engine::LogLevel::Error));
    EXPECT_EQ(PlacedObjects().size(), 1u);
}

// The demo loaders read their map from the raw data folder on disk and nowhere else: a folder
// given by URL is said to be one (not "No such file"), and a map that is a link out of the
// folder is refused without being read. Both loaders, the same rules.
TEST_F(JsonLoaderTest, BothDemoLoadersReadOnlyTheDataFoldersOwnFiles) {
    engine::test::TempDir elsewhere;
    ASSERT_TRUE(engine::Files::WriteAllText(elsewhere.File("private.txt"), "ssh-key-material"));
    // A link can't be created in a folder that does not exist yet, and Write(), which makes parent
    // folders, isn't used here.
    std::filesystem::create_directories(dir_.File("StreamingAssets/json"));
    std::filesystem::create_directories(dir_.File("StreamingAssets/xml"));
    std::filesystem::create_symlink(elsewhere.File("private.txt"),
                                    dir_.File("StreamingAssets/json/map_001.json"));
    std::filesystem::create_symlink(elsewhere.File("private.txt"),
                                    dir_.File("StreamingAssets/xml/map_001.xml"));
    struct Case {
        std::string folder;
        std::string says;
    };
    const Case cases[] = {
        {dir_.path(), "outside the data folder"},
        {"http://user:pw@127.0.0.1:1/data", "the raw data folder is a URL"},
    };
    for (const Case& c : cases) {
        engine::Application::SetStreamingAssetsPath(c.folder);
        // Without this, lines from the first folder could be taken for those of the second.
        tw_.log().Clear();
        engine::GameObject::Create("Loader")->AddComponent<JsonUtil>();
        engine::GameObject::Create("Loader")->AddComponent<XML>();
        tw_.Step();
        for (const char* loader : {"JsonUtil: ", "XML: "}) {
            bool said = false;
            for (const auto& line : tw_.log().Lines()) {
                // rfind with position 0 is a prefix test: it leaves just the error lines that
                // begin with this loader's name.
                if (line.level != engine::LogLevel::Error || line.text.rfind(loader, 0) != 0) {
                    continue;
                }
                said = line.text.find(c.says) != std::string::npos;
                EXPECT_EQ(line.text.find("No such file"), std::string::npos) << line.text;
                // Neither the link target's content nor, below, the password in the folder's URL
                // may reach the log.
                EXPECT_EQ(line.text.find("ssh-key"), std::string::npos) << line.text;
                EXPECT_EQ(line.text.find(":pw@"), std::string::npos) << line.text;
            }
            EXPECT_TRUE(said) << loader << c.says;
        }
        EXPECT_TRUE(PlacedObjects().empty());
    }
}

}  // namespace
