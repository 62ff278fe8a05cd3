#pragma once
// Reads the map manifest of the raw data folder and every map it lists. The folder may be a URL
// (as inside an application package): its files are then fetched with the HTTP service's
// blocking GET.
//
// Errors throw MapDataError naming the file and what was wrong: a missing file, text that is not
// JSON, a missing member, a value of the wrong type, a manifest entry that names a file outside
// the maps' folder. No partial result is ever returned. A file that is empty, or whose top-level
// member is JSON null, reads as no maps (no objects).
#include <string>
#include <string_view>
#include <vector>

#include "network/MapObjList.h"

namespace gk {
class HttpComponent;
}

class MapManager {
public:
    static constexpr std::string_view kManifestFileName = "mapList.json";
    static constexpr std::string_view kMapFolder = "json";

    // Created on first use in the current world, with the HTTP service of its registry; gone
    // with that world.
    static MapManager* Instance();

    // The manifest and every map it lists, in manifest order. `filePath` is not used: the
    // manifest is always the raw data folder's "mapList.json".
    std::vector<MapObjList> GetMaps(const std::string& filePath);
    // One map file, by full path or URL. Only a regular file is read, up to the HTTP service's
    // body limit; through GetMaps it must also lie inside the raw data folder, links resolved.
    MapObjList loadSceneObject(const std::string& fileName);

    // Only scenes whose name contains this text are read ("EditorScene.scene").
    static std::string SceneMatchText();

private:
    struct Fetched {
        std::string text;
        bool byUrl = false;
    };
    // `folder`: the folder a file on disk must lie inside (empty: anywhere).
    Fetched ReadFile(const std::string& path, const std::string& folder) const;
    MapObjList LoadMap(const std::string& path, const std::string& folder);

    gk::HttpComponent* http_ = nullptr;  // owned by the registry, which ends with the world
};
