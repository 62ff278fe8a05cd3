#pragma once
// A map's placed objects, and the rules of the map file formats that every map reader shares:
// the scene-file extension in scene names, the number format of coordinates, and the checked walk
// over a JSON map file.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/platform/Json.h"
#include "engine/platform/Result.h"
#include "network/CubeData.h"

// The placed objects of one map, in file order.
class MapObjList : public std::vector<CubeData> {
public:
    using std::vector<CubeData>::vector;
};

// A map or manifest that cannot be read; the message names the file and what was wrong.
class MapDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace mapformat {

// The extension of the scene files the maps are authored in; scene names in map files end with
// it ("Assets/EditorScene.scene").
inline constexpr std::string_view kSceneFileExtension = "scene";

// "<base>.<extension>", e.g. SceneFileName("EditorScene") == "EditorScene.scene".
std::string SceneFileName(std::string_view base);

// A coordinate written as text: surrounding white space, an optional sign, digits with optional
// thousands separators (","), an optional fraction after a decimal point ("."), an optional
// exponent. Read as a 32-bit float; values beyond its range are refused.
engine::Result<float> ParseNumber(std::string_view text);

// Parses a map or manifest text. Nesting deeper than engine::Json::kMaxDepth is refused before
// the (recursive) parser sees it. Failures throw MapDataError naming `file`.
engine::JsonValue ParseJson(std::string_view text, const std::string& file);

// At most `limit` bytes of `text`, for quoting input in messages; control characters are written
// as \u escapes ("\u0000").
std::string Excerpt(std::string_view text, std::size_t limit = 40);

// Where the demo loaders find the template of a placed object: "Prefab/" + its name.
inline constexpr std::string_view kTemplateFolder = "Prefab/";

// Creates an instance of the template "Prefab/<name>" at the top level of the scene, at
// `position` with the rotation of the Euler angles `rotation`, with local scale `scale`. An
// unknown template throws MapDataError naming `file` and `where`.
void PlaceTemplate(const std::string& file, const std::string& where, const std::string& name,
                   engine::Vector3 position, engine::Vector3 rotation, engine::Vector3 scale);

// A demo loader's start: builds the map `mapFile` of the raw data folder with
// `build(path, folder)`. The demo loaders read files only (only the map manager fetches by URL),
// so a URL folder, like a failed build, becomes an error line that names `loader`.
void LoadDemoMap(const char* loader, const char* mapFile,
                 void (*build)(const std::string& path, const std::string& folder));

// One placed object as the JSON walk found it.
struct JsonMapObject {
    const engine::JsonValue& entry;  // the object's own JSON object
    const std::string& where;        // its location, e.g. "GameObjects[0].scenes[1].gameObject[2]"
    std::string name;
    engine::Vector3 position;
    engine::Vector3 rotation;
    engine::Vector3 scale;
};

// Checked access to a parsed map file; every failure throws MapDataError naming the file, the
// location inside it and what was wrong.
class JsonMapReader {
public:
    explicit JsonMapReader(std::string file) : file_(std::move(file)) {}

    // Walks "GameObjects" -> "scenes" -> "gameObject" in file order. Scenes whose "name" does not
    // pass `keepScene` are skipped silently (their objects are not looked at). For each object of
    // a kept scene reads "name", element 0 of "position", "rotation" and "scale", then the
    // coordinates of those three in turn, and calls `onObject`. A null "GameObjects" is refused
    // here: callers that allow it check first.
    void ForEachObject(const engine::JsonValue& root,
                       const std::function<bool(const std::string&)>& keepScene,
                       const std::function<void(const JsonMapObject&)>& onObject) const;

    const engine::JsonValue& Member(const engine::JsonValue& object, const char* key,
                                    const std::string& where) const;
    const engine::JsonValue& Array(const engine::JsonValue& object, const char* key,
                                   const std::string& where) const;
    const engine::JsonValue& Object(const engine::JsonValue& object, const char* key,
                                    const std::string& where) const;
    std::string String(const engine::JsonValue& object, const char* key,
                       const std::string& where) const;
    int32_t Int32(const engine::JsonValue& object, const char* key, const std::string& where) const;
    // Element 0 of the array `key`, which must be an object; `at` becomes its location.
    const engine::JsonValue& FirstElement(const engine::JsonValue& object, const char* key,
                                          const std::string& where, std::string& at) const;
    // "x", "y" and "z" of `element`, each a number written as text.
    engine::Vector3 Coordinates(const engine::JsonValue& element, const std::string& at) const;

    [[noreturn]] void Fail(const std::string& where, const std::string& what) const;
    const std::string& file() const { return file_; }

private:
    std::string file_;
};

}  // namespace mapformat
