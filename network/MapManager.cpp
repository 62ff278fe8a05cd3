#include "network/MapManager.h"

#include <fmt/format.h>

#include <memory>

#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "engine/platform/Application.h"
#include "engine/platform/Crypto.h"
#include "engine/platform/Files.h"
#include "engine/platform/Http.h"
#include "framework/ComponentManager.h"
#include "framework/Logger.h"
#include "network/HttpComponent.h"

namespace {

// The single instance lives with its world, so every world (every test) starts without one.
class MapManagerState final : public engine::WorldSystem {
public:
    explicit MapManagerState(engine::World&) {}
    std::unique_ptr<MapManager> instance;
};

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// A server decodes "%2e%2e" and "%2f" before it resolves the path, so a name is judged in that
// form too.
std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && engine::HexDigitValue(text[i + 1]) >= 0 &&
            engine::HexDigitValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(engine::HexDigitValue(text[i + 1]) * 16 +
                                         engine::HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::string WhyOutsideMapFolderAsWritten(std::string_view name) {
    if (name.front() == '/' || name.front() == '\\') return "is an absolute path";
    if (name.size() >= 2 && name[1] == ':') return "is an absolute path";
    if (name.find("://") != std::string_view::npos) return "is a URL";
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return "climbs out of the \"json\" folder";
        start = end + 1;
    }
    return {};
}

// Map file names are relative to the maps' folder; anything that could reach outside it (a
// rooted path, a drive, a URL, a ".." segment, also percent-encoded) is refused rather than
// followed.
std::string WhyOutsideMapFolder(std::string_view name) {
    if (name.empty()) return "is empty";
    // A NUL would end the name where the file is opened: another file than the one named.
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "contains a control character";
    }
    if (std::string why = WhyOutsideMapFolderAsWritten(name); !why.empty()) return why;
    return WhyOutsideMapFolderAsWritten(PercentDecoded(name));
}

}  // namespace

MapManager* MapManager::Instance() {
    engine::World* world = engine::World::Current();
    static std::unique_ptr<MapManager> worldless;
    std::unique_ptr<MapManager>& slot =
        world ? world->GetSystem<MapManagerState>().instance : worldless;
    if (!slot) {
        slot = std::make_unique<MapManager>();
        if (world) {
            if (gk::ComponentManager* registry = gk::ComponentManager::Instance()) {
                slot->http_ = dynamic_cast<gk::HttpComponent*>(
                    registry->GetGKComponent<gk::IHttpComponent>());
            }
        }
    }
    return slot.get();
}

std::string MapManager::SceneMatchText() {
    return mapformat::SceneFileName("EditorScene");
}

MapManager::Fetched MapManager::ReadFile(const std::string& path, const std::string& folder) const {
    if (engine::Path::IsUrl(path)) {
        // The service ends with its registry; a manager that outlived it must not reach it.
        if (!http_ || gk::ComponentManager::applicationIsQuitting()) {
            throw MapDataError(
                fmt::format("'{}': no HTTP service to fetch it with", engine::RedactUrl(path)));
        }
        // The plain blocking GET, with its failures kept: an unreachable data folder is an
        // error naming the file (its text does, once), not an empty map list.
        auto fetched = http_->TrySendHttpGet(engine::EncodeUrlCharacters(path));
        if (!fetched) throw MapDataError(fetched.error());
        return {std::move(*fetched), true};
    }
    auto text = engine::Files::ReadDataText(path, folder, engine::kMaxDataBytes);
    if (!text) throw MapDataError(text.error());
    return {std::move(*text), false};
}

std::vector<MapObjList> MapManager::GetMaps(const std::string& /*filePath*/) {
    const std::string dataFolder = engine::Application::streamingAssetsPath();
    // Names joined into a URL are percent-encoded ("my map.json" is "my%20map.json" there).
    const bool byUrl = engine::Path::IsUrl(dataFolder);
    auto join = [byUrl](std::string_view folder, std::string_view name) {
        return byUrl ? engine::JoinUrlPath(folder, name) : engine::Path::Join(folder, name);
    };
    const std::string manifestPath = join(dataFolder, kManifestFileName);
    // Messages and the log name a URL without the credentials it may carry.
    const std::string shownManifest = engine::RedactUrl(manifestPath);
    gk::Logger::Log(gk::LogColor::red, shownManifest);

    Fetched manifest = ReadFile(manifestPath, dataFolder);
    // The whole manifest, which may be large, only where a developer asks for it.
    if (manifest.byUrl) engine::Debug::LogDebug(gk::ColorTag(gk::LogColor::red, manifest.text));
    if (IsBlank(manifest.text)) return {};
    const engine::JsonValue root = mapformat::ParseJson(manifest.text, shownManifest);
    if (root.is_null()) return {};

    const mapformat::JsonMapReader reader(shownManifest);
    if (reader.Member(root, "mapMainfest", "").is_null()) return {};
    const engine::JsonValue& entries = reader.Array(root, "mapMainfest", "");

    const std::string mapFolder = join(dataFolder, kMapFolder);
    std::vector<MapObjList> maps;
    maps.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string where = fmt::format("mapMainfest[{}]", i);
        const std::string fileName = reader.String(entries[i], "fileName", where);
        if (std::string why = WhyOutsideMapFolder(fileName); !why.empty()) {
            reader.Fail(where + ".fileName",
                        fmt::format("the map file name \"{}\" {}; map files are named relative to "
                                    "the \"{}\" folder",
                                    mapformat::Excerpt(fileName, 200), why, kMapFolder));
        }
        maps.push_back(LoadMap(join(mapFolder, fileName), dataFolder));
    }
    return maps;
}

MapObjList MapManager::loadSceneObject(const std::string& fileName) {
    return LoadMap(fileName, {});
}

MapObjList MapManager::LoadMap(const std::string& fileName, const std::string& folder) {
    Fetched file = ReadFile(fileName, folder);
    if (IsBlank(file.text)) return {};
    const std::string shown = engine::RedactUrl(fileName);
    const engine::JsonValue root = mapformat::ParseJson(file.text, shown);
    if (root.is_null()) return {};

    const mapformat::JsonMapReader reader(shown);
    if (reader.Member(root, "GameObjects", "").is_null()) return {};

    const std::string match = SceneMatchText();
    MapObjList objects;
    reader.ForEachObject(
        root, [&match](const std::string& scene) { return scene.find(match) != std::string::npos; },
        [&](const mapformat::JsonMapObject& object) {
            const int32_t potNum = reader.Int32(object.entry, "potNum", object.where);
            objects.emplace_back(object.name, potNum, object.position, object.rotation,
                                 object.scale);
        });
    return objects;
}
