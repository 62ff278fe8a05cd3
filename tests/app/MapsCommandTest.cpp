/*
 * Runs the maps command on temporary and shipped data and checks that placed objects come out as
 * one JSON line each, or that a failure leaves standard output empty. A separate table covers how
 * single floats are written. The last test loads a demo scene from XML and reads its dump. Runs
 * may change the global data path, so the fixture saves it before each test and puts it back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/Cli.h"
#include "app/HeadlessRunner.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "tests/app/CliRunner.h"
#include "tests/engine/platform/TempDir.h"

namespace {

using MapsRun = voltwing::testing::CliRun;

class MapsCommandTest : public ::testing::Test {
protected:
    MapsCommandTest() : previous_(engine::Application::streamingAssetsPath()) {}
    // Runs when an assertion has failed too, so a broken test does not pass its data path on to
    // the next one.
    ~MapsCommandTest() override { engine::Application::SetStreamingAssetsPath(previous_); }

    MapsRun Maps(std::vector<std::string> args) {
        args.insert(args.begin(), "maps");
        return voltwing::testing::RunVoltwing(std::move(args));
    }

    std::string previous_;
};

// Parsing throws on a line that is not JSON, a blank one included, and that fails the test. The
// ordered type keeps the keys as printed, so a dump can be compared as text.
std::vector<nlohmann::ordered_json> Lines(const std::string& out) {
    std::vector<nlohmann::ordered_json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::ordered_json::parse(line));
    return lines;
}

TEST_F(MapsCommandTest, PrintsEveryPlacedObjectAsOneJsonLine) {
    engine::test::TempDir dir;
    std::filesystem::create_directories(dir.File("json"));
    ASSERT_TRUE(engine::Files::WriteAllText(
        dir.File("mapList.json"),
        R"({"mapMainfest":[{"fileName":"a.json"},{"fileName":"b.json"}]})"));
    // Coordinates are strings in the map files, and these try three ways of writing them: "0.1",
    // the exponent form "-1.5e2" for -150, and "1,000" with a thousands separator for 1000.
    const std::string map = R"({"GameObjects":[{"scenes":[{"name":"Assets/EditorScene.scene",
        "gameObject":[{"name":"Cube","position":[{"x":"0.1","y":"-1.5e2","z":"1,000"}],
        "rotation":[{"x":"0","y":"90","z":"0"}],"scale":[{"x":"1","y":"2","z":"3"}],"potNum":7}]}]}]})";
    ASSERT_TRUE(engine::Files::WriteAllText(dir.File("json/a.json"), map));
    ASSERT_TRUE(engine::Files::WriteAllText(dir.File("json/b.json"), map));

    MapsRun run = Maps({dir.path()});

    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].dump(),
              R"({"map":0,"name":"Cube","position":[0.1,-150,1000],"rotation":[0,90,0],)"
              R"("scale":[1,2,3],"potNum":7})");
    // Both files hold the same text, so the map number is what tells their lines apart. It counts
    // from 0 in the order of the list.
    EXPECT_EQ(lines[1]["map"], 1);
}

// A float widened to double would print 0.1f as 0.10000000149011612, so the shortest text that
// still gives the same float is wanted. JSON has no infinity or NaN, and these become null.
TEST(ShortestNumberTest, WritesFloatsAsTheirShortestJson) {
    struct Case {
        float value;
        const char* json;
    };
    const Case cases[] = {
        {0.1f, "0.1"},
        {-150.0f, "-150"},
        {1234.5f, "1234.5"},
        {1e20f, "1e+20"},
        {std::numeric_limits<float>::infinity(), "null"},
        {-std::numeric_limits<float>::infinity(), "null"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(voltwing::app::ShortestNumber(c.value).dump(), c.json) << c.value;
    }
}

TEST_F(MapsCommandTest, ReadsTheShippedData) {
    const std::string shipped =
        (std::filesystem::path(__FILE__).parent_path() / "../../assets/StreamingAssets").string();
    MapsRun run = Maps({shipped});
    ASSERT_EQ(run.status, 0) << run.err;
    // The number of objects placed in the shipped maps, so it has to change along with that data.
    EXPECT_EQ(Lines(run.out).size(), 18u);
}

TEST_F(MapsCommandTest, BadDataIsReportedOnStandardErrorWithStatusOne) {
    engine::test::TempDir dir;
    std::filesystem::create_directories(dir.File("json"));
    // The good map is listed first, so a command that printed while reading would already have
    // written its line when it reached the bad one.
    ASSERT_TRUE(engine::Files::WriteAllText(
        dir.File("mapList.json"),
        R"({"mapMainfest":[{"fileName":"ok.json"},{"fileName":"bad.json"}]})"));
    ASSERT_TRUE(engine::Files::WriteAllText(
        dir.File("json/ok.json"),
        R"({"GameObjects":[{"scenes":[{"name":"EditorScene.scene","gameObject":[{"name":"C",
        "position":[{"x":"0","y":"0","z":"0"}],"rotation":[{"x":"0","y":"0","z":"0"}],
        "scale":[{"x":"1","y":"1","z":"1"}],"potNum":1}]}]}]})"));
    // Valid JSON of the wrong shape: a number where an array belongs. The message must name the
    // file and what was expected there.
    ASSERT_TRUE(engine::Files::WriteAllText(dir.File("json/bad.json"), "{\"GameObjects\": 3}"));

    MapsRun run = Maps({dir.path()});

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");  // not even the good map
    EXPECT_NE(run.err.find("bad.json"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("expected an array"), std::string::npos) << run.err;

    // A folder that does not exist is reported through the map list, the file that could not be
    // read there.
    MapsRun missing = Maps({dir.File("nowhere")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("mapList.json"), std::string::npos) << missing.err;
}

// The demo scenes from the command line: --scene picks one, --data-dir the folder its loader reads,
// --dump-scene lists what was built.
TEST_F(MapsCommandTest, HeadlessDemoSceneDumpsItsObjects) {
    engine::test::TempDir dir;
    std::filesystem::create_directories(dir.File("StreamingAssets/xml"));
    // The file lies in StreamingAssets/xml below the folder passed to --data-dir. Its rotation
    // gives only y, which is the one angle checked later.
    ASSERT_TRUE(engine::Files::WriteAllText(
        dir.File("StreamingAssets/xml/map_001.xml"),
        R"(<gameObjects><scene name="Assets/EditorScene.scene"><o name="Sphere"><t>
        <position><x>0.1</x><y>2</y><z>-3</z></position><rotation><y>90</y></rotation>
        <scale><x>1</x><y>2</y><z>3</z></scale></t></o></scene></gameObjects>)"));
    const std::string before = engine::Application::streamingAssetsPath();

    // Holds the full command line and calls RunCli directly, because the fixture's helper would
    // put the maps command in front.
    std::vector<std::string> args = {"voltwing",   "--headless", "--frames",    "2",
                                     "--seed",     "1",          "--scene",     "XMLScene",
                                     "--data-dir", dir.path(),   "--dump-scene"};
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = voltwing::app::RunCli(static_cast<int>(argv.size()), argv.data(), out, err);

    ASSERT_EQ(status, 0) << err.str();
    const auto lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 4u) << out.str();  // the result, the camera, the loader, the sphere
    EXPECT_EQ(lines[0]["scene"], "XMLScene");
    const auto& sphere = lines[3];
    EXPECT_EQ(sphere["name"], "Sphere");
    EXPECT_EQ(sphere["position"].dump(), "[0.1,2,-3]");
    EXPECT_EQ(sphere["scale"].dump(), "[1,2,3]");
    // Angles are compared with a small tolerance, while position and scale must match as printed
    // text.
    EXPECT_NEAR(sphere["rotation"][1].get<double>(), 90, 1e-4);  // Euler degrees
    // --data-dir applies to that run only; afterwards the earlier path is back.
    EXPECT_EQ(engine::Application::streamingAssetsPath(), before);
}

}  // namespace
