/*
 * Checks how MapManager reads the manifest mapList.json and the map files it lists, from a folder
 * on disk and from a local HTTP server. GetMaps() goes through the manifest and gives one object
 * list for each entry, while loadSceneObject() reads a single map by path or URL. A fault in one
 * file fails the whole call with a MapDataError, whose text the tests search for the file and the
 * cause. The data folder is a setting of the whole application, so whoever changes it has to put
 * the old one back, as the fixture's destructor does.
 */
#include "network/MapManager.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/platform/TempDir.h"
#include "tests/support/LoopbackServer.h"

namespace {

using engine::JsonValue;
using engine::Vector3;

// Coordinates are written as strings, and the manager refuses numbers in their place. Of the
// array, element 0 is the one that counts.
JsonValue Xyz(const char* x, const char* y, const char* z) {
    return JsonValue::array({{{"x", x}, {"y", y}, {"z", z}}});
}

// A complete object that loads as it stands, so that a test changes or removes the one field it is
// about. Unlike the coordinates, potNum is a JSON integer.
JsonValue Object(const char* name, int potNum, JsonValue position = Xyz("1", "2", "3")) {
    return {{"name", name},
            {"position", std::move(position)},
            {"rotation", Xyz("0", "90", "0")},
            {"scale", Xyz("1", "1", "1")},
            {"potNum", potNum}};
}

JsonValue Scene(const char* name, JsonValue objects) {
    return {{"name", name}, {"gameObject", std::move(objects)}};
}

// A map file with one export group holding the given scenes.
JsonValue Map(JsonValue scenes) {
    return {{"GameObjects", JsonValue::array({{{"scenes", std::move(scenes)}}})}};
}

// Reduces a list to its names, so that content and order can be compared in one step. An absent
// name gets a visible text instead of being dropped, which would shift the others.
std::vector<std::string> Names(const MapObjList& list) {
    std::vector<std::string> names;
    for (const CubeData& cube : list) names.push_back(cube.GetName().value_or("<absent>"));
    return names;
}

// A raw data folder in a temporary directory, made the application's for the test.
class MapManagerTest : public ::testing::Test {
protected:
    // previous_ is initialised before the body runs and so keeps the folder that was set before
    // this test. Maps are looked up below "json", which is made here because several tests place
    // links and pipes there directly.
    MapManagerTest() : previous_(engine::Application::streamingAssetsPath()) {
        engine::Application::SetStreamingAssetsPath(dir_.path());
        std::filesystem::create_directories(dir_.File("json"));
    }
    // The body runs before the members are destroyed, so the application stops pointing at the
    // temporary folder before that folder goes.
    ~MapManagerTest() override { engine::Application::SetStreamingAssetsPath(previous_); }

    // ASSERT_TRUE returns from this function alone and needs it to be void; the test that called
    // it runs on.
    void Write(const std::string& relative, const std::string& text) {
        std::filesystem::create_directories(
            std::filesystem::path(dir_.File(relative)).parent_path());
        ASSERT_TRUE(engine::Files::WriteAllText(dir_.File(relative), text));
    }
    // "mapMainfest" is the key the manager looks for, spelled just so; a corrected spelling would
    // be reported as missing.
    void WriteManifest(std::vector<std::string> fileNames) {
        JsonValue entries = JsonValue::array();
        for (const auto& name : fileNames) entries.push_back({{"fileName", name}});
        Write("mapList.json", JsonValue{{"version", 2}, {"mapMainfest", entries}}.dump());
    }
    // The full path, as loadSceneObject() takes it and as error messages quote it.
    std::string MapPath(const std::string& name) { return dir_.File("json/" + name); }

    engine::testing::TestWorld tw_;
    engine::test::TempDir dir_;
    std::string previous_;
};

TEST_F(MapManagerTest, ReadsEveryListedMapInManifestOrderWithAllFields) {
    // Written first but listed second, so the order of the result can come from the manifest
    // alone.
    Write("json/b.json", Map(JsonValue::array({Scene("Assets/EditorScene.scene",
                                                     JsonValue::array({Object("Second", 7)}))}))
                             .dump());
    // The values differ from field to field, which would show up a mix-up. The text forms are
    // those of hand-written numbers: " -1.5e2 " is -150 and "1,234.5" is 1234.5.
    JsonValue cube = Object("Cube", -3,
                            JsonValue::array({{{"x", " -1.5e2 "}, {"y", "1,234.5"}, {"z", "0.25"}},
                                              {{"x", "9"}, {"y", "9"}, {"z", "9"}}}));
    cube["rotation"] = Xyz("10", "20", "30");
    cube["scale"] = Xyz("2", "3", "4");
    // A manifest entry may name a file in a subfolder of "json".
    Write("json/levels/a.json",
          Map(JsonValue::array({Scene("Assets/EditorScene.scene", JsonValue::array({cube}))}))
              .dump());
    WriteManifest({"levels/a.json", "b.json"});

    // The argument names no file or scene here, yet both maps are expected.
    std::vector<MapObjList> maps = MapManager::Instance()->GetMaps("ignored");

    // The sizes are asserted because the lines below index into the lists.
    ASSERT_EQ(maps.size(), 2u);
    ASSERT_EQ(maps[0].size(), 1u);
    const CubeData& first = maps[0][0];
    EXPECT_EQ(first.GetName(), "Cube");
    EXPECT_EQ(first.GetPotNum(), -3);
    EXPECT_EQ(first.GetPosition(), Vector3(-150, 1234.5f, 0.25f));  // element 0 only
    // The rotation stays the three angles of the file; it isn't turned into a quaternion.
    EXPECT_EQ(first.GetRotation(), Vector3(10, 20, 30));
    EXPECT_EQ(first.GetScale(), Vector3(2, 3, 4));
    EXPECT_EQ(Names(maps[1]), std::vector<std::string>{"Second"});
    // The manifest path is logged in red.
    EXPECT_TRUE(tw_.Logged("<color=#ff0000ff>" + dir_.File("mapList.json") + "</color>"));
}

// A scene is kept when its name contains "EditorScene.scene", case respected. The folder in front
// doesn't matter, so A1, A2 and B1 stay, while a lower-case name, another ending and another scene
// drop out.
TEST_F(MapManagerTest, KeepsScenesContainingTheMatchTextInSceneThenObjectOrder) {
    Write("json/m.json",
          Map(JsonValue::array({
                  Scene("Assets/Levels/EditorScene.scene",
                        JsonValue::array({Object("A1", 1), Object("A2", 2)})),
                  Scene("Assets/Skyrunner.scene", JsonValue::array({Object("Other", 0)})),
                  Scene("Assets/editorscene.scene", JsonValue::array({Object("Case", 0)})),
                  Scene("Assets/EditorScene.level", JsonValue::array({Object("Ext", 0)})),
                  Scene("EditorScene.scene", JsonValue::array({Object("B1", 3)})),
              }))
              .dump());

    MapObjList list = MapManager::Instance()->loadSceneObject(MapPath("m.json"));

    EXPECT_EQ(Names(list), (std::vector<std::string>{"A1", "A2", "B1"}));
    EXPECT_EQ(MapManager::SceneMatchText(), "EditorScene.scene");
    EXPECT_FALSE(tw_.Logged("", engine::LogLevel::Warning));  // skipped without a message
}

// Several export groups in one file are joined into one list, the first group's objects first.
TEST_F(MapManagerTest, ScenesAcrossGroupsKeepFileOrder) {
    JsonValue map = {
        {"GameObjects",
         JsonValue::array(
             {{{"scenes", JsonValue::array(
                              {Scene("EditorScene.scene", JsonValue::array({Object("G1", 1)}))})}},
              {{"scenes", JsonValue::array({Scene("x/EditorScene.scene",
                                                  JsonValue::array({Object("G2", 2)}))})}}})}};
    Write("json/g.json", map.dump());
    EXPECT_EQ(Names(MapManager::Instance()->loadSceneObject(MapPath("g.json"))),
              (std::vector<std::string>{"G1", "G2"}));
}

// Null and empty count as "no maps" or "no objects" and are not errors, whereas a missing key is
// one, as the tests on bad input show.
TEST_F(MapManagerTest, EmptyAndNullInputsGiveEmptyResults) {
    struct Case {
        const char* manifest;
        const char* what;
    };
    const Case cases[] = {
        {R"({"mapMainfest": []})", "an empty manifest"},
        {R"({"mapMainfest": null})", "a null manifest list"},
        {"null", "a manifest that is JSON null"},
        {"", "an empty manifest file"},
        {" \n", "a blank manifest file"},
    };
    // Each Write() replaces the manifest of the case before.
    for (const Case& c : cases) {
        Write("mapList.json", c.manifest);
        EXPECT_TRUE(MapManager::Instance()->GetMaps("").empty()) << c.what;
    }

    Write("json/null.json", R"({"GameObjects": null})");
    Write("json/top.json", "null");
    // A sound map whose one scene doesn't match the search text.
    Write("json/none.json",
          Map(JsonValue::array({Scene("Assets/A.scene", JsonValue::array({Object("X", 1)}))}))
              .dump());
    WriteManifest({"null.json", "top.json", "none.json"});
    std::vector<MapObjList> maps = MapManager::Instance()->GetMaps("");
    // Files that yield nothing still take their place in the result, so index i of the result
    // belongs to entry i of the manifest.
    ASSERT_EQ(maps.size(), 3u);
    for (const MapObjList& map : maps) EXPECT_TRUE(map.empty());
}

// Every fault ends the whole call with an error naming the file and what was wrong; the good map
// listed before the bad one is not handed back on its own.
TEST_F(MapManagerTest, BadInputFailsTheWholeCallWithAnErrorNamingFileAndFault) {
    const std::string good =
        Map(JsonValue::array({Scene("EditorScene.scene", JsonValue::array({Object("Ok", 1)}))}))
            .dump();
    // Wraps one object into an otherwise good map, so the fault under test is the first one the
    // reader can meet.
    auto withObject = [](JsonValue object) {
        return Map(JsonValue::array({Scene("EditorScene.scene", JsonValue::array({object}))}))
            .dump();
    };
    // Removes one key from a good object; with() below replaces the value of one instead.
    auto without = [&](const char* key) {
        JsonValue o = Object("C", 1);
        o.erase(key);
        return withObject(o);
    };
    auto with = [&](const char* key, JsonValue value) {
        JsonValue o = Object("C", 1);
        o[key] = std::move(value);
        return withObject(o);
    };
    struct Case {
        std::string map;  // the second map's text; empty: the file is not written
        // Each of these parts must occur in the message, in any order.
        std::vector<std::string> expected;
    };
    // Two of the numbers would slip through a careless conversion: 4294967296 is 2^32 and would
    // become 0 when cut to 32 bits, and 1e99 lies beyond the largest float, about 3.4e38.
    const std::vector<Case> cases = {
        {"", {"bad.json", "No such file"}},
        {"{\"GameObjects\": [", {"bad.json", "invalid JSON"}},
        {"<gameObjects/>", {"bad.json", "invalid JSON"}},
        {"[1, 2]", {"bad.json", "expected an object, found an array"}},
        {"{}", {"bad.json", "\"GameObjects\" is missing"}},
        {R"({"GameObjects": {"scenes": []}})", {"bad.json", "GameObjects", "expected an array"}},
        {with("position", JsonValue::array({{{"x", 1.5}, {"y", "0"}, {"z", "0"}}})),
         {"bad.json", "gameObject[0].position[0].x", "expected a number written as a string",
          "the number 1.5"}},
        {with("position", JsonValue::array()), {"bad.json", "position", "empty"}},
        {with("position", JsonValue::array({"1,2,3"})), {"bad.json", "position[0]", "an object"}},
        {with("scale", Xyz("1", "one", "1")),
         {"bad.json", "scale[0].y", "\"one\" is not a number"}},
        {with("rotation", Xyz("1", "2", "1e99")), {"bad.json", "rotation[0].z", "out of range"}},
        {with("potNum", 1.5), {"bad.json", "potNum", "expected an integer", "1.5"}},
        {with("potNum", "4"), {"bad.json", "potNum", "expected an integer", "the string \"4\""}},
        {with("potNum", 4294967296LL), {"bad.json", "potNum", "out of range"}},
        {with("name", 5), {"bad.json", "name", "expected a string"}},
        {without("potNum"), {"bad.json", "\"potNum\" is missing"}},
        {without("rotation"), {"bad.json", "gameObject[0]", "\"rotation\" is missing"}},
        {Map(JsonValue::array({{{"name", "EditorScene.scene"}}})).dump(),
         {"bad.json", "scenes[0]", "\"gameObject\" is missing"}},
        {Map(JsonValue::array({{{"gameObject", JsonValue::array()}}})).dump(),
         {"bad.json", "scenes[0]", "\"name\" is missing"}},
    };
    Write("json/good.json", good);
    // One manifest serves all cases. The good map comes first, so it has been read by the time the
    // second one fails.
    WriteManifest({"good.json", "bad.json"});
    for (const Case& c : cases) {
        // Removed for each case, so that one with empty text meets a missing file and not the text
        // of the case before.
        std::filesystem::remove(MapPath("bad.json"));
        if (!c.map.empty()) Write("json/bad.json", c.map);
        try {
            std::vector<MapObjList> maps = MapManager::Instance()->GetMaps("");
            ADD_FAILURE() << "no error for: " << c.map;
        } catch (const MapDataError& e) {
            for (const std::string& part : c.expected) {
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos)
                    << "'" << part << "' not in: " << e.what();
            }
        }
    }
}

// Faults of the manifest itself: the message names mapList.json and the place inside it, down to
// the entry's index and key.
TEST_F(MapManagerTest, BadManifestsAreErrorsNamingTheManifest) {
    struct Case {
        std::string manifest;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"{", {"mapList.json", "invalid JSON"}},
        {"{}", {"mapList.json", "\"mapMainfest\" is missing"}},
        {R"({"mapMainfest": "a.json"})", {"mapList.json", "mapMainfest", "expected an array"}},
        {R"({"mapMainfest": [{"file": "a.json"}]})",
         {"mapList.json", "mapMainfest[0]", "\"fileName\" is missing"}},
        {R"({"mapMainfest": [{"fileName": 3}]})",
         {"mapList.json", "mapMainfest[0].fileName", "expected a string"}},
    };
    for (const Case& c : cases) {
        Write("mapList.json", c.manifest);
        try {
            (void)MapManager::Instance()->GetMaps("");
            ADD_FAILURE() << "no error for: " << c.manifest;
        } catch (const MapDataError& e) {
            for (const std::string& part : c.expected) {
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos)
                    << "'" << part << "' not in: " << e.what();
            }
        }
    }
    // A manifest that doesn't exist is an error, although an empty one gives no maps.
    std::filesystem::remove(dir_.File("mapList.json"));
    EXPECT_THROW((void)MapManager::Instance()->GetMaps(""), MapDataError);
}

// Map file names stay inside the "json" folder: a secret file next to it is never read.
TEST_F(MapManagerTest, RefusesManifestEntriesThatLeaveTheMapFolder) {
    // A valid map on purpose: if one of the names below led to it, the load would succeed and the
    // test would report the name as accepted.
    const std::string secret =
        Map(JsonValue::array({Scene("EditorScene.scene", JsonValue::array({Object("S", 1)}))}))
            .dump();
    Write("secret.json", secret);
    Write("json/ok.json", secret);
    const std::string absolute = dir_.File("secret.json");
    // Besides plain "..", the list holds backslashes as separators, absolute paths, a drive
    // letter, a URL scheme, the empty name and percent-encoded forms of the same steps.
    const std::vector<std::string> refused = {
        "../secret.json",
        "sub/../../secret.json",
        "..\\secret.json",
        absolute,
        "\\secret.json",
        "C:/secret.json",
        "file:///etc/passwd",
        "",
        "..",
        // A server decodes these before resolving the path.
        "%2e%2e/secret.json",
        "..%2Fsecret.json",
        "%2E%2E%5Csecret.json",
        "%2fsecret.json",
    };
    for (const std::string& name : refused) {
        // ok.json goes first, so the refused name is entry 1, the index the message has to give.
        WriteManifest({"ok.json", name});
        try {
            (void)MapManager::Instance()->GetMaps("");
            ADD_FAILURE() << "accepted " << name;
        } catch (const MapDataError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("mapMainfest[1].fileName"), std::string::npos) << message;
            EXPECT_NE(message.find("mapList.json"), std::string::npos) << message;
        }
    }
    // Dots inside names and "." segments stay inside the folder.
    Write("json/v1..2.json", secret);
    // Decoded, %20 is just a space and leads nowhere else, so the name is accepted. On disk it is
    // looked up as written, percent sign included.
    Write("json/my%20map.json", secret);
    WriteManifest({"./ok.json", "v1..2.json", "my%20map.json"});
    EXPECT_EQ(MapManager::Instance()->GetMaps("").size(), 3u);
}

// The data folder's files are its own regular files: a link out of it is not followed (its
// target is neither read nor quoted), and a pipe or a device is refused before it is opened for
// reading, so neither hangs the call nor reads without end.
TEST_F(MapManagerTest, OnlyRegularFilesInsideTheDataFolderAreRead) {
    namespace fs = std::filesystem;
    engine::test::TempDir elsewhere;
    // A text that can be recognised, so the loop below can check that no part of it turns up in a
    // message.
    ASSERT_TRUE(engine::Files::WriteAllText(elsewhere.File("private.txt"), "ssh-key-material"));
    fs::create_symlink(elsewhere.File("private.txt"), dir_.File("json/outside.json"));
    // Reading /dev/zero never comes to an end, so this link has to be refused before any reading.
    fs::create_symlink("/dev/zero", dir_.File("json/zero.json"));
    // Opening a pipe for reading normally blocks until a writer comes. None does here, so an
    // attempt would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(dir_.File("json/fifo.json").c_str(), 0600), 0);
    Write("json/ok.json", Map(JsonValue::array()).dump());
    // A relative target is resolved from the link's own folder, so this one ends at json/ok.json.
    fs::create_symlink("ok.json", dir_.File("json/alias.json"));
    struct Case {
        std::string fileName;
        std::string says;
    };
    // The device is refused for its place, as the link is followed to its target first. The pipe
    // lies inside the folder, so there its type is the reason.
    const Case cases[] = {
        {"outside.json", "outside the data folder"},
        {"zero.json", "outside the data folder"},
        {"fifo.json", "it is a pipe"},
    };
    for (const Case& c : cases) {
        WriteManifest({"ok.json", c.fileName});
        try {
            (void)MapManager::Instance()->GetMaps("");
            ADD_FAILURE() << "read " << c.fileName;
        } catch (const MapDataError& e) {
            const std::string message = e.what();
            // The message gives the path below the data folder, the one the manifest's reader can
            // recognise, and not where the link leads.
            EXPECT_NE(message.find(MapPath(c.fileName)), std::string::npos) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            EXPECT_EQ(message.find("ssh-key"), std::string::npos) << message;
        }
    }
    // A link that stays inside the folder is read as its target.
    WriteManifest({"alias.json"});
    // One map, though an empty one: alias.json was read and has no scenes.
    EXPECT_EQ(MapManager::Instance()->GetMaps("").size(), 1u);
    // So is the manifest itself: a link out of the folder is refused.
    fs::remove(dir_.File("mapList.json"));
    fs::create_symlink(elsewhere.File("private.txt"), dir_.File("mapList.json"));
    EXPECT_THROW((void)MapManager::Instance()->GetMaps(""), MapDataError);
}

// A NUL ends a name where the file is opened: "a.json\0..." would open a.json.
TEST_F(MapManagerTest, AMapFileNameWithAControlCharacterIsRefusedAndQuotedWhole) {
    Write("json/a.json", Map(JsonValue::array()).dump());
    // The length is given because a string built from the literal alone would end at the NUL: 6
    // for "a.json", 1 for the NUL and 10 for "/../../etc" make 17.
    WriteManifest({std::string("a.json\0/../../etc", 17), "b\njson"});
    try {
        (void)MapManager::Instance()->GetMaps("");
        ADD_FAILURE() << "a name with a NUL was opened";
    } catch (const MapDataError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.find('\0'), std::string::npos);
        EXPECT_NE(message.find("mapMainfest[0].fileName"), std::string::npos) << message;
        EXPECT_NE(message.find("\"a.json\\u0000/../../etc\" contains a control character"),
                  std::string::npos)
            << message;
    }
}

TEST_F(MapManagerTest, DeepOrHugeInputIsReadWithoutCrashing) {
    // Nested 200000 deep, which could exhaust the stack of a reader that calls itself for each
    // level. It has to end as an ordinary MapDataError.
    Write("json/deep.json", std::string(200000, '[') + std::string(200000, ']'));
    EXPECT_THROW((void)MapManager::Instance()->loadSceneObject(MapPath("deep.json")), MapDataError);

    JsonValue objects = JsonValue::array();
    for (int i = 0; i < 5000; ++i) objects.push_back(Object("Many", i));
    Write("json/big.json",
          Map(JsonValue::array({Scene("EditorScene.scene", std::move(objects))})).dump());
    MapObjList big = MapManager::Instance()->loadSceneObject(MapPath("big.json"));
    ASSERT_EQ(big.size(), 5000u);
    // The objects are numbered from 0 to 4999, so the last number together with the size shows
    // that none was lost at the end.
    EXPECT_EQ(big.back().GetPotNum(), 4999);

    // A coordinate text of any length is judged, not copied into the message whole.
    JsonValue longText = Object("Long", 1, Xyz(std::string(1 << 20, '7').c_str(), "0", "0"));
    // The x coordinate is 1 << 20 = 1048576 sevens, a number far too large for a float.
    Write("json/long.json",
          Map(JsonValue::array({Scene("EditorScene.scene", JsonValue::array({longText}))})).dump());
    try {
        (void)MapManager::Instance()->loadSceneObject(MapPath("long.json"));
        ADD_FAILURE() << "a 1 MB number read as a float";
    } catch (const MapDataError& e) {
        // A limit far below the million digits shows that the message quotes an excerpt at most.
        EXPECT_LT(std::string(e.what()).size(), 1000u);
    }
}

// A data folder reachable only by URL, served by a real local HTTP server.
class MapServer : public voltwing::testing::LoopbackServer {
public:
    // The handler is registered before Start(), so no request can arrive without one.
    MapServer() {
        // One request per connection, so an idle client doesn't keep hold of a server thread.
        server_.set_keep_alive_max_count(1);
        server_.Get(R"(/data/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            // Handlers run on the server's threads while the test calls Serve() and requests(), so
            // the mutex guards both the files and the record.
            std::lock_guard lock(mutex_);
            // Recorded before the lookup, so requests that end in a 404 are counted too.
            requests_.push_back(req);
            // The first capture is the path after "/data/": a request for /data/json/one.json
            // looks up "json/one.json".
            auto it = files_.find(req.matches[1]);
            if (it == files_.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/json");
        });
        Start();
    }
    // Stopped here and not left to the base class, whose destructor runs after the mutex and the
    // containers used by the handler are gone.
    ~MapServer() override { Stop(); }
    void Serve(const std::string& path, std::string text) {
        std::lock_guard lock(mutex_);
        files_[path] = std::move(text);
    }
    // Hands out a copy, which the test can go through without the lock.
    std::vector<httplib::Request> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::string Url() const { return LoopbackServer::Url("/data"); }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::vector<httplib::Request> requests_;
};

TEST_F(MapManagerTest, UrlDataFolderIsFetchedWithThePlainBlockingGet) {
    MapServer server;
    ASSERT_TRUE(server.bound());
    // Kept in a variable because the log is searched for this exact text at the end.
    const std::string manifest = R"({"mapMainfest": [{"fileName": "one.json"}]})";
    server.Serve("mapList.json", manifest);
    server.Serve("json/one.json",
                 Map(JsonValue::array({Scene("Assets/EditorScene.scene",
                                             JsonValue::array({Object("Remote", 9)}))}))
                     .dump());
    // From here on the manager sees a URL instead of a folder; the fixture's destructor sets the
    // old path again.
    engine::Application::SetStreamingAssetsPath(server.Url());

    std::vector<MapObjList> maps = MapManager::Instance()->GetMaps("");

    ASSERT_EQ(maps.size(), 1u);
    ASSERT_EQ(maps[0].size(), 1u);
    EXPECT_EQ(maps[0][0].GetName(), "Remote");
    EXPECT_EQ(maps[0][0].GetPotNum(), 9);
    const auto requests = server.requests();
    // Exactly two requests, the manifest and then the map: no file is asked for twice.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/data/mapList.json");
    EXPECT_EQ(requests[1].path, "/data/json/one.json");
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        // The plain GET is sent without any of these headers.
        for (const char* header : {"Authorization", "Digest", "date"}) {
            EXPECT_FALSE(request.has_header(header)) << header << " sent to " << request.path;
        }
    }
    // Fetched manifests are logged in red as well as their path; the text, which may be large,
    // at debug level only.
    EXPECT_TRUE(tw_.Logged("<color=#ff0000ff>" + server.Url() + "/mapList.json</color>"));
    EXPECT_TRUE(tw_.Logged("<color=#ff0000ff>" + manifest + "</color>"));
    EXPECT_FALSE(tw_.Logged(manifest, engine::LogLevel::Info));
}

// Each world has its own manager holding its own registry's HTTP service: one kept from an ended
// world would fetch through a service that no longer exists.
TEST(MapManagerInstanceTest, EachWorldHasItsOwnInstanceAndService) {
    // A bare TEST, because the fixture would keep its own world alive and the last part needs
    // none. The data folder is therefore saved and restored by hand.
    MapServer server;
    ASSERT_TRUE(server.bound());
    server.Serve("mapList.json", R"({"mapMainfest": []})");
    const std::string previous = engine::Application::streamingAssetsPath();
    engine::Application::SetStreamingAssetsPath(server.Url());
    for (int world = 0; world < 2; ++world) {
        // The world ends with each pass of the loop, so the second pass would fail if the manager
        // still used the first world's service.
        engine::testing::TestWorld tw;
        MapManager* manager = MapManager::Instance();
        // Within one world, repeated calls give the same manager.
        EXPECT_EQ(MapManager::Instance(), manager);
        EXPECT_TRUE(manager->GetMaps("").empty());
    }
    // One manifest request per world, so the second world didn't reuse what the first had read.
    EXPECT_EQ(server.requests().size(), 2u);

    // Without a world there is no registry, so a URL cannot be fetched: an error, not a crash.
    ASSERT_EQ(engine::World::Current(), nullptr);
    try {
        (void)MapManager::Instance()->GetMaps("");
        ADD_FAILURE() << "fetched without an HTTP service";
    } catch (const MapDataError& e) {
        EXPECT_NE(std::string(e.what()).find("no HTTP service"), std::string::npos) << e.what();
    }
    engine::Application::SetStreamingAssetsPath(previous);
}

TEST_F(MapManagerTest, UrlMapThatIsNotJsonFailsTheCall) {
    MapServer server;
    ASSERT_TRUE(server.bound());
    server.Serve("mapList.json", R"({"mapMainfest": [{"fileName": "broken.json"}]})");
    // The server answers with success, so the fault lies in the content alone; the message must
    // name the map's full URL.
    server.Serve("json/broken.json", "<html>oops</html>");
    engine::Application::SetStreamingAssetsPath(server.Url());
    try {
        (void)MapManager::Instance()->GetMaps("");
        ADD_FAILURE() << "no error";
    } catch (const MapDataError& e) {
        EXPECT_NE(std::string(e.what()).find(server.Url() + "/json/broken.json"), std::string::npos)
            << e.what();
    }
}

// An unreachable data folder or a missing map is an error naming the file, never "no maps".
TEST_F(MapManagerTest, UrlFilesThatCannotBeFetchedFailTheCall) {
    MapServer server;
    ASSERT_TRUE(server.bound());
    server.Serve("mapList.json", R"({"mapMainfest": [{"fileName": "missing.json"}]})");
    const std::string previous = engine::Application::streamingAssetsPath();
    struct Case {
        std::string folder;
        std::string file;
        std::string cause;
    };
    // The two cases fail at different steps: in the first the manifest arrives and its map is a
    // 404, in the second the manifest itself can't be fetched because the test counts on nothing
    // listening at port 1.
    const std::vector<Case> cases = {
        {server.Url(), server.Url() + "/json/missing.json", "404"},
        {"http://127.0.0.1:1/data", "http://127.0.0.1:1/data/mapList.json", "GET"},
    };
    for (const auto& c : cases) {
        engine::Application::SetStreamingAssetsPath(c.folder);
        try {
            (void)MapManager::Instance()->GetMaps("");
            ADD_FAILURE() << "no error for " << c.file;
        } catch (const MapDataError& e) {
            const std::string what = e.what();
            // Said once: not "'url': GET url: GET url failed: ...".
            const auto at = what.find(c.file);
            EXPECT_NE(at, std::string::npos) << what;
            // The search goes on one character past the first hit, so a URL repeated later in the
            // message would be found.
            EXPECT_EQ(what.find(c.file, at + 1), std::string::npos) << what;
            EXPECT_NE(what.find(c.cause), std::string::npos) << what;
        }
    }
    engine::Application::SetStreamingAssetsPath(previous);
}

// Names joined into a URL are percent-encoded, in the data folder's URL and in map file names.
TEST_F(MapManagerTest, UrlDataFolderAndMapNamesWithSpacesAreEncoded) {
    MapServer server;
    ASSERT_TRUE(server.bound());
    // The server is given plain names with spaces, as it looks files up by the decoded path.
    server.Serve(
        "my maps/mapList.json",
        R"({"mapMainfest": [{"fileName": "first level.json"}, {"fileName": "b/100%.json"}]})");
    const std::string map =
        Map(JsonValue::array({Scene("EditorScene.scene", JsonValue::array({Object("Far", 4)}))}))
            .dump();
    server.Serve("my maps/json/first level.json", map);
    server.Serve("my maps/json/b/100%.json", map);
    // The blank is put into the folder's URL unencoded, as someone might type it.
    engine::Application::SetStreamingAssetsPath(server.Url() + "/my maps");

    std::vector<MapObjList> maps = MapManager::Instance()->GetMaps("");

    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(Names(maps[0]), std::vector<std::string>{"Far"});
    EXPECT_EQ(Names(maps[1]), std::vector<std::string>{"Far"});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // target is the request line as sent, before decoding, so the encoding itself is visible. A
    // space becomes %20 while the slashes between folders stay as they are.
    EXPECT_EQ(requests[0].target, "/data/my%20maps/mapList.json");
    EXPECT_EQ(requests[1].target, "/data/my%20maps/json/first%20level.json");
    // The percent sign in "100%.json" is a plain character of the name and so becomes %25; left
    // alone, it would look like the start of an escape.
    EXPECT_EQ(requests[2].target, "/data/my%20maps/json/b/100%25.json");
    // A map URL handed over directly is encoded the same way.
    EXPECT_EQ(Names(MapManager::Instance()->loadSceneObject(server.Url() +
                                                            "/my maps/json/first level.json")),
              std::vector<std::string>{"Far"});
}

}  // namespace
