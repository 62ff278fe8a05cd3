/*
 * Passes an event and its detail to the page's Module.onGameEvent if one is set, copying each view
 * first because UTF8ToString reads up to a null.
 */
#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>

#include <string>

#include "app/Page.h"

namespace voltwing::app {
namespace {

EM_JS(void, CallPage, (const char* event, const char* detail), {
    if (Module.onGameEvent) Module.onGameEvent(UTF8ToString(event), UTF8ToString(detail));
});

}  // namespace

void TellPage(std::string_view event, std::string_view detail) {
    CallPage(std::string(event).c_str(), std::string(detail).c_str());
}

}  // namespace voltwing::app
#endif
