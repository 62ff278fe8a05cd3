#pragma once
// What the browser's page hears from the game: that the run ended, with its status, or that a
// recording is ready to download. The page listens with Module.onGameEvent(event, detail).
#include <string_view>

namespace voltwing::app {

void TellPage(std::string_view event, std::string_view detail);

}  // namespace voltwing::app
