// `voltwing maps [DIR_OR_URL]`: for level designers. Reads the map manifest of the raw data
// folder (or of the folder or URL given) and every map it lists through the map manager, and
// prints each placed object as one JSON line. Any fault in the data goes to standard error with
// exit status 1, and nothing is printed on standard output.
#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/CommandRegistry.h"
#include "app/DataFolder.h"
#include "app/HeadlessRunner.h"
#include "engine/core/World.h"
#include "engine/platform/Application.h"
#include "engine/platform/Json.h"
#include "network/MapManager.h"

namespace voltwing::app {
namespace {

struct MapsArgs {
    std::string dataDir;
};

engine::JsonValue ToJson(const engine::Vector3& v) {
    return engine::JsonValue::array(
        {ShortestNumber(v.x), ShortestNumber(v.y), ShortestNumber(v.z)});
}

int RunMaps(CommandContext& context, const MapsArgs& args) {
    const DataFolderScope dataFolder(ResolveDataFolder(args.dataDir));
    // A world for the registry, whose HTTP service fetches data folders given by URL.
    engine::World world;
    std::vector<MapObjList> maps;
    try {
        maps = MapManager::Instance()->GetMaps(engine::Application::streamingAssetsPath());
    } catch (const MapDataError& e) {
        context.err << "voltwing maps: " << e.what() << "\n";
        return kExitFailure;
    }
    // Built whole before printing, so a failure never leaves half a listing on standard output.
    std::string lines;
    for (std::size_t index = 0; index < maps.size(); ++index) {
        for (const CubeData& cube : maps[index]) {
            engine::JsonValue line;
            line["map"] = index;
            line["name"] = cube.GetName() ? engine::JsonValue(*cube.GetName()) : nullptr;
            line["position"] = ToJson(cube.GetPosition());
            line["rotation"] = ToJson(cube.GetRotation());
            line["scale"] = ToJson(cube.GetScale());
            line["potNum"] = cube.GetPotNum();
            lines += engine::Json::Dump(line);
            lines += '\n';
        }
    }
    context.out << lines << std::flush;
    if (!context.out) {
        context.err << "voltwing maps: cannot write the listing to standard output\n";
        return kExitFailure;
    }
    return kExitOk;
}

void SetupMaps(CommandContext& context) {
    auto args = std::make_shared<MapsArgs>();
    CLI::App* sub = context.root.add_subcommand(
        "maps", "Print every placed object of the map manifest's maps, one JSON line each");
    sub->add_option("DIR_OR_URL", args->dataDir,
                    "Raw data folder holding mapList.json and json/, or its URL "
                    "(default: $VOLTWING_DATA_DIR, else the game's own)")
        ->check(CLI::Validator(
            [](const std::string& dir) {
                // Given but empty is a slip, not a wish for the default folder.
                return dir.empty() ? std::string("an empty DIR_OR_URL names no folder")
                                   : std::string();
            },
            ""));
    sub->parse_complete_callback([&context, args] {
        context.action = [&context, args] { return RunMaps(context, *args); };
    });
}

[[maybe_unused]] const bool registeredMaps = RegisterCommand("maps", SetupMaps);

}  // namespace
}  // namespace voltwing::app
