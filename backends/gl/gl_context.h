// What the current OpenGL context is: OpenGL ES 3.x (phones, and desktops through EGL) or desktop OpenGL 3.3+
// core. Shaders are written once in GLSL ES 3.00; on a desktop core context their version line is swapped for
// "#version 330 core" (the two languages agree on everything our shaders use).
#pragma once

#include <string>

namespace engine {

struct GlContextInfo {
    bool gles = true;
    int major = 0;
    int minor = 0;
    std::string version;
    std::string renderer;
    std::string vendor;

    // The first lines of every shader for this context.
    std::string ShaderHeader() const;
    // True when the context can run the renderer (ES 3.0+ or desktop 3.3+).
    bool Supported() const;
    std::string Describe() const;

    // Reads the current context (call with a context current on this thread).
    static GlContextInfo Query();
};

}  // namespace engine
