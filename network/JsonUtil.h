#pragma once
// The JSON demo scene's loader: before its first frame it builds the scene listed in the
// streaming-assets JSON map, one instance of a "Prefab/" template per entry, and it draws a
// button that switches to the XML demo scene.
//
// A fault in the file (missing, not JSON, a missing member, a value of the wrong type, an unknown
// template) ends the load there with an error in the engine's error log; the instances made
// before it stay.
#include <string>

#include "engine/core/Behaviour.h"

class JsonUtil : public engine::Behaviour {
public:
    // Appended to the streaming-assets folder.
    static constexpr const char* kMapFile = "/StreamingAssets/json/map_001.json";
    static constexpr const char* kButtonLabel = "JSON WORLD";
    static constexpr const char* kOtherScene = "XMLScene";

    // Only the scene with exactly this name is built ("Assets/Skyrunner.scene").
    static std::string SceneName();

    // Builds every object the file lists; throws MapDataError naming the file and the place of
    // the first fault, keeping the objects made before it.
    // Only a regular file is read, up to the data folder's size limit; with a `folder`, only one
    // that lies inside it, links resolved.
    static void BuildFromFile(const std::string& path, const std::string& folder = {});

    void Start() override;
    void OnGUI() override;
};
