/*
 * Builds a scene from a map file when the component starts, and draws a button that loads another
 * scene. Start forms the path and catches what goes wrong; BuildFromFile reads, parses and walks
 * the file, with a callback that places each object as soon as its entry has been read.
 */
#include "network/JsonUtil.h"

#include <fmt/format.h>

#include <exception>

#include "engine/core/Debug.h"
#include "engine/core/Scene.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Json.h"
#include "engine/ui/GUI.h"
#include "network/MapObjList.h"

std::string JsonUtil::SceneName() {
    return "Assets/" + mapformat::SceneFileName("Skyrunner");
}

void JsonUtil::BuildFromFile(const std::string& path) {
    auto text = engine::Files::ReadAllText(path);
    if (!text) throw MapDataError(text.error());
    const engine::JsonValue root = mapformat::ParseJson(*text, path);

    const std::string sceneName = SceneName();
    const mapformat::JsonMapReader reader(path);
    // The filter compares whole names, here with Assets/Skyrunner.scene. A well-formed file
    // without that scene builds nothing and raises no error.
    reader.ForEachObject(
        root, [&sceneName](const std::string& scene) { return scene == sceneName; },
        [&path](const mapformat::JsonMapObject& object) {
            mapformat::PlaceTemplate(path, object.where, object.name, object.position,
                                     object.rotation, object.scale);
        });
}

void JsonUtil::Start() {
    const std::string path = engine::Application::streamingAssetsPath() + kMapFile;
    try {
        BuildFromFile(path);
    } catch (const std::exception& e) {
        engine::Debug::LogError(fmt::format("JsonUtil: loading the map stopped: {}", e.what()));
    }
}

void JsonUtil::OnGUI() {
    if (engine::GUI::Button(engine::Rect(0, 0, 200, 200), kButtonLabel)) {
        engine::SceneManager::LoadScene(kOtherScene);
    }
}
