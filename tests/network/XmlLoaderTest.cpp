/*
 * Feeds small hand-written XML maps to the loader and checks which objects end up in the world.
 * The text is put together by Document and Scene, the fixture writes it to a file,
 * XML::BuildFromFile reads it, and PlacedObjects returns what was made, in document order. Faults
 * are expected as a MapDataError when the loader is called directly, but as a log entry when it
 * runs as a component. The expected values rely on the scene named "Assets/EditorScene.scene"
 * being the one the loader builds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "network/MapObjList.h"
#include "network/XML.h"
#include "tests/network/LoaderTestSupport.h"

namespace {

using engine::Quaternion;
using engine::Vector3;
using loadertest::PlacedObjects;
using loadertest::SameRotation;

class XmlLoaderTest : public loadertest::LoaderTest {};

// The scenes text goes in unescaped, so a test can pass broken or incomplete scene elements as
// well as the output of Scene.
std::string Document(const std::string& scenes) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<gameObjects>\n" + scenes +
           "</gameObjects>\n";
}

// Neither argument is escaped: the name must be free of quotes and markup characters, while
// objects is meant to carry raw elements.
std::string Scene(const std::string& name, const std::string& objects) {
    return "<scene name=\"" + name + "\">" + objects + "</scene>\n";
}

// Values carry over from block to block within one object only. The second LoaderCube block gives
// x=5 and takes y=1, z=1, the rotation and the scale from the first, hence (5, 1, 1). The last
// LoaderBall starts again from zeros, so nothing of the cube's scale of 2 reaches it. The <colour>
// and <w> elements are unknown to the loader and must change no component.
TEST_F(XmlLoaderTest, OneInstancePerTransformBlockKeepingComponentsBetweenBlocks) {
    const std::string path = Write(
        "map.xml",
        Document(Scene("Assets/EditorScene.scene",
                       // No block: nothing is made.
                       "<obj name=\"LoaderCube\"/>"
                       // One block with all three parts.
                       "<obj name=\"LoaderBall\"><t>"
                       "<position><x>1</x><y>2</y><z>3</z></position>"
                       "<rotation><x>0</x><y>90</y><z>0</z></rotation>"
                       "<scale><x>1</x><y>1</y><z>1</z></scale></t></obj>"
                       // Two blocks: the second gives only position.x.
                       "<obj name=\"LoaderCube\">"
                       "<t><position><x>1</x><y>1</y><z>1</z></position>"
                       "<rotation><x>10</x></rotation><scale><x>2</x><y>2</y><z>2</z></scale>"
                       "<colour><x>9</x></colour></t>"
                       "<t><position><x>5</x><w>8</w></position></t></obj>"
                       // A block without scale: scale 0.
                       "<obj name=\"LoaderBall\"><t><position><x>7</x></position></t></obj>")));

    XML::BuildFromFile(path);

    const auto placed = PlacedObjects();
    // 0 + 1 + 2 + 1 blocks give four instances. ASSERT ends the test here on a wrong count, so the
    // indexing below stays in range.
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[0].name, "LoaderBall");
    EXPECT_EQ(placed[0].position, Vector3(1, 2, 3));
    EXPECT_TRUE(SameRotation(placed[0].rotation, Quaternion::Euler(0, 90, 0)));
    EXPECT_EQ(placed[0].scale, Vector3(1, 1, 1));

    EXPECT_EQ(placed[1].name, "LoaderCube");
    EXPECT_EQ(placed[1].position, Vector3(1, 1, 1));
    // The block gives only rotation x, so y and z count as 0.
    EXPECT_TRUE(SameRotation(placed[1].rotation, Quaternion::Euler(10, 0, 0)));
    EXPECT_EQ(placed[2].name, "LoaderCube");
    EXPECT_EQ(placed[2].position, Vector3(5, 1, 1));
    EXPECT_TRUE(SameRotation(placed[2].rotation, Quaternion::Euler(10, 0, 0)));
    EXPECT_EQ(placed[2].scale, Vector3(2, 2, 2));

    EXPECT_EQ(placed[3].position, Vector3(7, 0, 0));
    EXPECT_EQ(placed[3].scale, Vector3(0, 0, 0));
    // Instances sit at the top level of the scene.
    for (engine::GameObject* o : engine::World::Get().SceneObjects()) {
        EXPECT_EQ(o->transform()->parent(), nullptr);
    }
}

TEST_F(XmlLoaderTest, BuildsEverySceneWithTheExactNameAndSkipsOthersSilently) {
    // The x position marks which scene an object came from, so the results show which scenes were
    // built.
    auto object = [](int x) {
        return "<o name=\"LoaderCube\"><t><position><x>" + std::to_string(x) +
               "</x></position></t></o>";
    };
    // Only the first and last names match exactly. The second differs by folder, the third by
    // letter case and the fourth by file name.
    const std::string path =
        Write("map.xml", Document(Scene("Assets/EditorScene.scene", object(1)) +
                                  Scene("Assets/Levels/EditorScene.scene", object(2)) +
                                  Scene("Assets/editorscene.scene", object(3)) +
                                  Scene("Assets/Skyrunner.scene", object(4)) +
                                  Scene("Assets/EditorScene.scene", object(5))));
    XML::BuildFromFile(path);
    const auto placed = PlacedObjects();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].position.x, 1);
    // Finding 5 after 1 shows that the loader goes on past the first match and builds a repeated
    // scene name again.
    EXPECT_EQ(placed[1].position.x, 5);
    EXPECT_FALSE(tw_.Logged("", engine::LogLevel::Warning));
    EXPECT_EQ(XML::SceneName(), "Assets/EditorScene.scene");
}

// Comments, processing instructions, white space and stray text between the elements are not
// part of the map and must not end the load.
TEST_F(XmlLoaderTest, NodesThatAreNotElementsAreSkipped) {
    // Noise is placed at each level, including inside the numbers: " 1.5 " is read without its
    // spaces, the CDATA section counts as text and gives 2, and the comment after the 1 in the
    // scale leaves the value at 1. Components that are not given stay 0.
    const std::string path =
        Write("map.xml",
              "<?xml version=\"1.0\"?>\n<!-- exported by the editor -->\n<gameObjects>\n"
              "  <!-- scene list -->\n  <?editor v2?>\n"
              "  <scene name=\"Assets/EditorScene.scene\">\n    <!-- objects -->\n"
              "    <o name=\"LoaderCube\">stray<!-- block -->\n"
              "      <t><?hint?><position><!-- p --><x> 1.5 </x>text<y><![CDATA[2]]></y></position>"
              "<scale><x>1<!-- one --></x></scale></t>\n"
              "    </o>\n  </scene>\n</gameObjects>\n");
    XML::BuildFromFile(path);
    const auto placed = PlacedObjects();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].position, Vector3(1.5f, 2, 0));
    EXPECT_EQ(placed[0].scale, Vector3(1, 0, 0));
    EXPECT_FALSE(tw_.Logged("", engine::LogLevel::Warning));
}

TEST_F(XmlLoaderTest, NumbersUseTheDeviceFormat) {
    const std::string path =
        Write("map.xml",
              Document(Scene("Assets/EditorScene.scene",
                             "<o name=\"LoaderBall\"><t><position><x> -1.5e2 </x><y>1,234.5</y>"
                             "<z>+.25</z></position></t></o>")));
    XML::BuildFromFile(path);
    const auto placed = PlacedObjects();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].position, Vector3(-150, 1234.5f, 0.25f));
}

// A fault ends the load with an error naming the file and the place; what was made before it
// stays.
TEST_F(XmlLoaderTest, FaultsStopTheLoadWithAnErrorNamingFileAndPlace) {
    // A valid object placed ahead of the faulty one. It accounts for the placedBefore of 1 and
    // makes the faulty object number 2, as the messages count from 1.
    const std::string before = "<o name=\"LoaderCube\"><t><position><x>1</x></position></t></o>";
    // Each string in expected must occur somewhere in the error message; their order is not
    // checked.
    struct Case {
        std::string text;  // empty: no file
        std::vector<std::string> expected;
        size_t placedBefore;
    };
    // The first five cases fail before an object is made, the rest after one. Numeric faults must
    // give the whole path down to the component, and an empty <z/> is a fault, unlike a <z> that
    // is left out, which counts as 0.
    const std::vector<Case> cases = {
        {"", {"map.xml", "No such file"}, 0},
        {"<gameObjects><scene name=\"a\">", {"map.xml", "invalid XML"}, 0},
        {"{\"GameObjects\": []}", {"map.xml", "invalid XML"}, 0},
        {"<maps/>", {"map.xml", "<maps>", "not <gameObjects>"}, 0},
        {Document("<scene><o name=\"LoaderCube\"/></scene>"),
         {"map.xml", "scene 1", "\"name\" is missing"},
         0},
        {Document(Scene("Assets/EditorScene.scene", before + "<o><t/></o>")),
         {"map.xml", "object 2", "\"name\" is missing"},
         1},
        {Document(Scene("Assets/EditorScene.scene",
                        before + "<o name=\"LoaderBall\"><t><rotation><y>ninety</y></rotation>"
                                 "</t></o>")),
         {"map.xml", "object 2 (\"LoaderBall\") > transform block 1 > rotation > y",
          "\"ninety\" is not a number"},
         1},
        {Document(Scene("Assets/EditorScene.scene",
                        before + "<o name=\"LoaderBall\"><t><scale><z/></scale></t></o>")),
         {"map.xml", "scale > z", "\"\" is not a number"},
         1},
        {Document(Scene("Assets/EditorScene.scene", before + "<o name=\"Missing\"><t/></o>")),
         {"map.xml", "object 2", "no object template \"Prefab/Missing\""},
         1},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps objects from earlier cases out of the placedBefore
        // count.
        engine::testing::TestWorld tw;
        const std::string path = dir_.File("map.xml");
        // Clears the previous case's file, so that an empty text really means a missing file.
        // Removing a path that does not exist is not an error, which covers the first round.
        std::filesystem::remove(path);
        if (!c.text.empty()) Write("map.xml", c.text);
        try {
            XML::BuildFromFile(path);
            // Reached only if the load did not throw. ADD_FAILURE records the failure and carries
            // on, so the remaining cases still run.
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const MapDataError& e) {
            for (const std::string& part : c.expected) {
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos)
                    << "'" << part << "' not in: " << e.what();
            }
        }
        EXPECT_EQ(PlacedObjects().size(), c.placedBefore) << c.text;
    }
}

TEST_F(XmlLoaderTest, DeepNestingIsReadWithoutCrashing) {
    // Deep enough that a reader or a tree destructor using one stack frame per level would be
    // likely to overflow the stack.
    const int depth = 200000;
    std::string deepText;
    for (int i = 0; i < depth; ++i) deepText += "<a>";
    deepText += "4";
    for (int i = 0; i < depth; ++i) deepText += "</a>";
    std::string deepIgnored;
    // The second deep tree sits directly in the transform block as an unknown element, so skipping
    // must cope with the depth as well as reading text does.
    for (int i = 0; i < depth; ++i) deepIgnored += "<b>";
    for (int i = 0; i < depth; ++i) deepIgnored += "</b>";
    const std::string path = Write(
        "map.xml", Document(Scene("Assets/EditorScene.scene",
                                  "<o name=\"LoaderCube\"><t>" + deepIgnored + "<position><x>" +
                                      deepText + "</x></position></t></o>")));
    XML::BuildFromFile(path);
    const auto placed = PlacedObjects();
    ASSERT_EQ(placed.size(), 1u);
    // The 4 lies 200000 elements below <x>, so the text of nested elements counts towards a
    // component's value.
    EXPECT_EQ(placed[0].position.x, 4);
}

TEST_F(XmlLoaderTest, StartBuildsTheStreamingAssetsMapAndReportsFaultsToTheLog) {
    Write("StreamingAssets/xml/map_001.xml",
          Document(Scene("Assets/EditorScene.scene",
                         "<o name=\"LoaderBall\"><t><position><z>3</z></position></t></o>")));
    engine::GameObject::Create("Loader")->AddComponent<XML>();
    // The component loads the map during this step, not on being added, so the file has to be in
    // place before it.
    tw_.Step();
    ASSERT_EQ(PlacedObjects().size(), 1u);
    EXPECT_EQ(PlacedObjects()[0].position, Vector3(0, 0, 3));

    // With the file gone, a second component meets the fault. It must reach the log as an error
    // instead of leaving Step as an exception.
    std::filesystem::remove(dir_.File("StreamingAssets/xml/map_001.xml"));
    engine::GameObject::Create("Loader")->AddComponent<XML>();
    tw_.Step();
    EXPECT_TRUE(tw_.Logged("StreamingAssets/xml/map_001.xml", engine::LogLevel::Error));
    // Still the one ball from the first load: the failed load neither adds nor removes objects,
    // and the two Loader objects are not counted.
    EXPECT_EQ(PlacedObjects().size(), 1u);
}

}  // namespace
