/*
 * Turns a JSON map into scene instances: text is read and parsed whole, then a reader passes each
 * object of the matching scene to a callback that places it.
 */
#include "network/JsonUtil.h"

#include "engine/core/Scene.h"
#include "engine/platform/Files.h"
#include "engine/platform/Json.h"
#include "engine/ui/GUI.h"
#include "network/MapObjList.h"

std::string JsonUtil::SceneName() {
    return "Assets/" + mapformat::SceneFileName("Skyrunner");
}

void JsonUtil::BuildFromFile(const std::string& path, const std::string& folder) {
    auto text = engine::Files::ReadDataText(path, folder);
    if (!text) throw MapDataError(text.error());
    // Parsing ends before anything is placed, so malformed JSON adds no instances.
    const engine::JsonValue root = mapformat::ParseJson(*text, path);

    const std::string sceneName = SceneName();
    const mapformat::JsonMapReader reader(path);
    // Whole-name equality, unlike MapManager's substring search: "Assets/Old/Skyrunner.scene" is
    // skipped.
    reader.ForEachObject(
        root, [&sceneName](const std::string& scene) { return scene == sceneName; },
        [&path](const mapformat::JsonMapObject& object) {
            mapformat::PlaceTemplate(path, object.where, object.name, object.position,
                                     object.rotation, object.scale);
        });
}

void JsonUtil::Start() {
    mapformat::LoadDemoMap("JsonUtil", kMapFile, BuildFromFile);
}

void JsonUtil::OnGUI() {
    // Drawing and press test are one call.
    if (engine::GUI::Button(engine::Rect(0, 0, 200, 200), kButtonLabel)) {
        engine::SceneManager::LoadScene(kOtherScene);
    }
}
