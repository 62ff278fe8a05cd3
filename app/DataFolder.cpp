/*
 * Settles which raw data folder a command uses and lends it to the engine for a limited time.
 * ResolveDataFolder goes from the most explicit source to the least, using FindDataFolderFrom to
 * climb from the executable's folder, and DataFolderScope then installs the chosen folder and
 * restores the old one.
 */
#include "app/DataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/platform/Application.h"
#include "engine/platform/Files.h"

namespace voltwing::app {

namespace {
constexpr const char* kDataFolderName = "assets/StreamingAssets";
}  // namespace

std::string ExecutableFolder() {
#if defined(__EMSCRIPTEN__)
    // The page preloads the data folder at the root of its file system.
    return "/";
#else
    std::error_code error;
    // The error_code overload reports a failed read without throwing, so the caller just moves on
    // to the next source.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
#endif
}

std::optional<std::string> FindDataFolderFrom(const std::string& folder) {
    if (folder.empty()) return std::nullopt;
    // A build tree sits inside the repository, so its data is a few folders up; an installed
    // copy keeps the data beside the executable.
    for (std::filesystem::path at = std::filesystem::path(folder).lexically_normal();;
         at = at.parent_path()) {
        const std::string candidate = (at / kDataFolderName).string();
        if (engine::Files::IsDirectory(candidate)) return candidate;
        // The root is its own parent and a relative path shrinks to empty, so both end the climb.
        // From /opt/game/bin it tries that folder, /opt/game, /opt and / in turn.
        if (at == at.parent_path() || at.empty()) return std::nullopt;
    }
}

std::string ResolveDataFolder(const std::string& given) {
    // Returned without a check, so a wrong folder shows up only when something is read from it.
    if (!given.empty()) return given;
    const char* variable = std::getenv(kDataDirVariable);
    // A variable set to nothing counts as unset.
    if (variable && *variable) {
        const std::string dir = variable;
        if (!engine::Path::IsUrl(dir) && !engine::Files::IsDirectory(dir)) {
            throw std::runtime_error(std::string(kDataDirVariable) + " names '" + dir +
                                     "', which is not a folder");
        }
        return dir;
    }
    if (auto found = FindDataFolderFrom(ExecutableFolder())) return *found;
    const std::string tree = BuiltTreeDataFolder();
    if (!tree.empty() && engine::Files::IsDirectory(tree)) return tree;
    return engine::Application::streamingAssetsPath();
}

std::string BuiltTreeDataFolder() {
#ifdef VOLTWING_SOURCE_DIR
    return (std::filesystem::path(VOLTWING_SOURCE_DIR) / kDataFolderName).string();
#else
    return {};
#endif
}

DataFolderScope::DataFolderScope(const std::string& folder)
    : previous_(engine::Application::streamingAssetsPath()) {
    // An empty folder keeps the current setting; the destructor puts the saved one back either
    // way.
    if (!folder.empty()) engine::Application::SetStreamingAssetsPath(folder);
}

DataFolderScope::~DataFolderScope() {
    engine::Application::SetStreamingAssetsPath(previous_);
}

}  // namespace voltwing::app
