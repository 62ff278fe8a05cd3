#pragma once
// The XML demo scene's loader: before its first frame it builds the scene listed in the
// streaming-assets XML map, one instance of a "Prefab/" template per transform block, and it
// draws a button that switches to the JSON demo scene.
//
// A fault in the file (missing, not XML, a missing attribute, a value that is not a number, an
// unknown template) ends the load there with an error in the engine's error log; the instances
// made before it stay. Nodes that are not elements (comments, processing instructions, text)
// are skipped wherever they appear.
#include <string>

#include "engine/core/Behaviour.h"

class XML : public engine::Behaviour {
public:
    // Appended to the streaming-assets folder.
    static constexpr const char* kMapFile = "/StreamingAssets/xml/map_001.xml";
    static constexpr const char* kButtonLabel = "XML WORLD";
    static constexpr const char* kOtherScene = "JSONScene";

    // Only scenes with exactly this name are built ("Assets/EditorScene.scene").
    static std::string SceneName();

    // Builds every object the file lists; throws MapDataError naming the file and the place of
    // the first fault, keeping the objects made before it.
    // Only a regular file is read, up to the data folder's size limit; with a `folder`, only one
    // that lies inside it, links resolved.
    static void BuildFromFile(const std::string& path, const std::string& folder = {});

    void Start() override;
    void OnGUI() override;
};
