#pragma once
// The fight's scenery: the scrolling background's root with its ring of track segments and the
// boss room, set up on a BackgroundManager; segments the room covers are hidden while it is up.
#include <cstdint>

#include "engine/core/GameObject.h"
#include "game/session/BackgroundManager.h"

namespace voltwing::content {

struct TrackSetup {
    int32_t segments = 3;
    float segmentLength = 400;  // the background's distance between segments
    float width = 90;           // of the floor, sideways
};

// Builds "Background" at the scene root during a scene build: the segments in ring order along
// +z from the origin, and the hidden boss room. Answers its BackgroundManager.
BackgroundManager* BuildTrack(const TrackSetup& setup = {});

}  // namespace voltwing::content
