#pragma once
// Where the commands find the raw data folder, so that `voltwing` works from any current folder.
#include <optional>
#include <string>

namespace voltwing::app {

// The variable that names the raw data folder (or its URL) when the command line does not.
inline constexpr const char* kDataDirVariable = "VOLTWING_DATA_DIR";

// The raw data folder for a command, first match wins: `given` (from the command line), the
// VOLTWING_DATA_DIR variable, the first assets/StreamingAssets in the executable's folder or a
// folder above it, the one of the source tree it was built from, and last the engine's default
// under the current folder. Throws when the variable names neither a folder nor a URL.
std::string ResolveDataFolder(const std::string& given);

// The first assets/StreamingAssets folder in `folder` or one of the folders above it.
std::optional<std::string> FindDataFolderFrom(const std::string& folder);

// The data folder of the source tree this program was built from, so that a build outside the
// repository still finds it; empty where the build did not say (the browser).
std::string BuiltTreeDataFolder();

// The folder holding the running executable; empty where the platform cannot tell (the browser).
std::string ExecutableFolder();

// Sets the engine's raw data folder for one command and puts the previous one back afterwards.
class DataFolderScope {
public:
    explicit DataFolderScope(const std::string& folder);
    ~DataFolderScope();
    DataFolderScope(const DataFolderScope&) = delete;
    DataFolderScope& operator=(const DataFolderScope&) = delete;

private:
    std::string previous_;
};

}  // namespace voltwing::app
