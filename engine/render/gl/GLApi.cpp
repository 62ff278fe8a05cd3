/*
 * Defines the GL function pointers and fills them from a platform loader, with one macro list
 * driving both steps. LoadFunctions has to succeed before ContextIsES can ask the context, and
 * ShaderPrelude picks its version line from that answer.
 */
#include "engine/render/gl/GLApi.h"

#include <cstring>

namespace engine::gl {

#define VOLTWING_GL_DEFINE(type, name) type name = nullptr;
VOLTWING_GL_FUNCTIONS(VOLTWING_GL_DEFINE)
#undef VOLTWING_GL_DEFINE

namespace {
bool g_loaded = false;
}

bool LoadFunctions(ProcLoader loader, std::string& error) {
    g_loaded = false;
    error.clear();
    if (!loader) {
        error = "no function loader";
        return false;
    }
// Missing names are gathered, separated by commas, instead of stopping at the first, so a single
// failed load reports them all.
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

std::string ShaderPrelude() {
    // The bodies use only what GLSL ES 3.00 and GLSL 3.30 share.
    if (ContextIsES()) return "#version 300 es\nprecision highp float;\n";
    return "#version 330 core\n";
}

}  // namespace engine::gl
