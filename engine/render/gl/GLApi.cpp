/*
 * Fetches the GL entry points by name through a caller's loader and answers questions about the
 * context: its dialect, and the sample counts it has or allows. LoadFunctions must succeed first;
 * until then the queries return fixed fallbacks without calling GL.
 */
#include "engine/render/gl/GLApi.h"

#include <fmt/format.h>

#include <cstring>

#include "engine/core/Debug.h"

namespace engine::gl {

#define VOLTWING_GL_DEFINE(type, name) type name = nullptr;
VOLTWING_GL_FUNCTIONS(VOLTWING_GL_DEFINE)
#undef VOLTWING_GL_DEFINE

namespace {
bool g_loaded = false;
}

bool LoadFunctions(ProcLoader loader, std::string& error) {
    // Reset first, so a failed reload also leaves the queries on their fallbacks.
    g_loaded = false;
    error.clear();
    if (!loader) {
        error = "no function loader";
        return false;
    }
// A missing function does not stop the loading: its name joins a comma-separated list, so that one
// error reports them all.
#define VOLTWING_GL_LOAD(type, name)              \
    name = reinterpret_cast<type>(loader(#name)); \
    if (!name) error += error.empty() ? #name : ", " #name;
    VOLTWING_GL_FUNCTIONS(VOLTWING_GL_LOAD)
#undef VOLTWING_GL_LOAD
    if (!error.empty()) {
        error = "the GL context lacks " + error;
        return false;
    }
    g_loaded = true;
    return true;
}

bool FunctionsLoaded() {
    return g_loaded;
}

bool ContextIsES() {
    if (!g_loaded) return false;
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return version && std::strstr(version, "OpenGL ES") != nullptr;
}

// Goes ahead of a shader's body, since GLSL lets only comments and white space precede the version
// line.
std::string ShaderPrelude() {
    // The bodies use only what GLSL ES 3.00 and GLSL 3.30 share.
    if (ContextIsES()) return "#version 300 es\nprecision highp float;\n";
    return "#version 330 core\n";
}

int32_t FramebufferSamples() {
    if (!g_loaded) return 0;
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    return samples;
}

int32_t MaxSamples() {
    if (!g_loaded) return 1;
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    return most > 1 ? most : 1;
}

int32_t NearestSamples(int32_t asked) {
    // 0 stands for no multisampling. With a limit of 4, asking 8 gives 4 and asking 3 gives 3;
    // with a limit of 1, asking 8 gives 0.
    if (asked <= 1) return 0;
    const int32_t most = MaxSamples();
    if (asked <= most) return asked;
    if (most < 2) {
        Debug::Log(
            fmt::format("Anti-aliasing: {} samples asked, this GL has no multisampling; "
                        "drawing without it",
                        asked));
        return 0;
    }
    Debug::Log(
        fmt::format("Anti-aliasing: {} samples asked, this GL gives at most {}; drawing "
                    "with {}",
                    asked, most, most));
    return most;
}

}  // namespace engine::gl
