#pragma once
// Shared pieces of the fuzz targets: a scratch file for readers that take a path, and a world
// with the loader templates for those that build objects.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Application.h"
#include "engine/testing/TestWorld.h"
#include "network/MapObjList.h"

namespace fuzz {

inline std::string_view Text(const uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A private folder for this process, removed at exit.
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "voltwing-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::atexit([] { std::filesystem::remove_all(ScratchFolder()); });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Replaces the file `relative` under the scratch folder with `text`; answers its path.
inline std::string WriteScratch(const std::string& relative, std::string_view text) {
    const std::filesystem::path path = ScratchFolder() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), text.size());
    return path.string();
}

// Templates under "Prefab/" with the names the shipped maps use, registered once.
inline void RegisterTemplates() {
    static const bool done = [] {
        for (const char* name : {"Cube", "Sphere", "Cylinder", "Capsule"}) {
            const std::string n = name;
            engine::Resources::Register("Prefab/" + n,
                                        [n] { return engine::GameObject::CreateTemplate(n); });
        }
        return true;
    }();
    (void)done;
}

// A fresh world per input so objects built from one input never pile up over a run.
struct LoaderWorld {
    LoaderWorld() {
        RegisterTemplates();
        engine::Application::SetStreamingAssetsPath(ScratchFolder().string());
    }
    engine::testing::TestWorld world;
};

// Writes the input to `file` and builds from it in a fresh world, as a file of the scratch data
// folder; a MapDataError is the loader's clear refusal, anything else escapes and counts as a
// finding.
template <typename Build>
int BuildFromScratchFile(const char* file, const uint8_t* data, std::size_t size, Build build) {
    LoaderWorld world;
    const std::string path = WriteScratch(file, Text(data, size));
    try {
        build(path, ScratchFolder().string());
    } catch (const MapDataError&) {
    }
    return 0;
}

}  // namespace fuzz
