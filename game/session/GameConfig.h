#pragma once
// Constants of the game: resource path prefixes and the scene kinds.
#include <cstdint>
#include <string>

struct GameConfig {
    // Prefix of the prop kinds' resource keys; the prop manager appends the kind's number (1 up).
    static inline const std::string PropPrefabPath = "Prefabs/Prop";
    static inline const std::string BackPrefabPath = "Prefabs/BackObj";

    enum class eSceneType : int32_t {
        eStartScene = 0,
        eLoadingScene = 1,
        eWeaponLoadingScene = 2,
        eFightScene = 3,
    };
};
