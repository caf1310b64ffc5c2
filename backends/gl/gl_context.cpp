/*
 * Reads the current context's version and strings through epoxy, then derives the shader prologue
 * and the minimum-version test from that snapshot.
 */
#include "backends/gl/gl_context.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

namespace engine {

namespace {
std::string Str(GLenum e) {
    // glGetString returns null on failure, and a std::string must not be built from null.
    const GLubyte* s = glGetString(e);
    return s ? reinterpret_cast<const char*>(s) : "";
}
}  // namespace

GlContextInfo GlContextInfo::Query() {
    GlContextInfo info;
    info.gles = !epoxy_is_desktop_gl();
    int v = epoxy_gl_version();  // e.g. 30 for 3.0, 45 for 4.5
    info.major = v / 10;
    info.minor = v % 10;
    info.version = Str(GL_VERSION);
    info.renderer = Str(GL_RENDERER);
    info.vendor = Str(GL_VENDOR);
    return info;
}

std::string GlContextInfo::ShaderHeader() const {
    // ES fragment shaders have no default float precision, so it is declared here.
    if (gles) return "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";
    return "#version 330 core\n";
}

bool GlContextInfo::Supported() const {
    if (gles) return major >= 3;
    // Desktop 4.0 passes on its major number alone, while 3.2 fails.
    return major > 3 || (major == 3 && minor >= 3);
}

std::string GlContextInfo::Describe() const {
    return fmt::format("{} {}.{} ({}, {})", gles ? "OpenGL ES" : "OpenGL", major, minor, renderer, version);
}

}  // namespace engine
