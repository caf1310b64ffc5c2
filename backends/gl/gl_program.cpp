/*
 * Compiles and links a vertex and fragment shader pair into one GL program and caches its uniform
 * locations by name. Errors travel back as text, with an empty string meaning success. The calls,
 * including the destructor's, need the owning context current.
 */
#include "backends/gl/gl_program.h"

#include <fmt/format.h>

#include <vector>

namespace engine {

namespace {
std::string InfoLog(GLuint obj, bool program) {
    GLint len = 0;
    if (program)
        glGetProgramiv(obj, GL_INFO_LOG_LENGTH, &len);
    else
        glGetShaderiv(obj, GL_INFO_LOG_LENGTH, &len);
    // At least one zero byte is kept, so an empty log still reads as a terminated string.
    std::vector<char> buf(static_cast<size_t>(len > 1 ? len : 1), '\0');
    if (program)
        glGetProgramInfoLog(obj, len, nullptr, buf.data());
    else
        glGetShaderInfoLog(obj, len, nullptr, buf.data());
    return std::string(buf.data());
}

GLuint Compile(GLenum type, const std::string& header, const char* body, std::string& error) {
    GLuint s = glCreateShader(type);
    // GL joins the two strings in order, so the header's #version line comes first, as GLSL
    // requires.
    const char* parts[2] = {header.c_str(), body};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        error = InfoLog(s, false);
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

GlProgram::~GlProgram() {
    if (program_) glDeleteProgram(program_);
}

std::string GlProgram::Build(const std::string& name, const std::string& header, const char* vs, const char* fs) {
    std::string err;
    GLuint v = Compile(GL_VERTEX_SHADER, header, vs, err);
    if (!v) return fmt::format("shader '{}': the vertex shader does not compile:\n{}", name, err);
    GLuint f = Compile(GL_FRAGMENT_SHADER, header, fs, err);
    if (!f) {
        glDeleteShader(v);
        return fmt::format("shader '{}': the fragment shader does not compile:\n{}", name, err);
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are only flagged for deletion here; GL frees them along with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        std::string log = InfoLog(p, true);
        glDeleteProgram(p);
        return fmt::format("shader '{}' does not link:\n{}", name, log);
    }
    // The old program is replaced only after a successful link, so a failed rebuild leaves it
    // usable.
    if (program_) glDeleteProgram(program_);
    program_ = p;
    // Locations belong to one linked program, so the old ones cannot be kept.
    uniforms_.clear();
    return {};
}

GLint GlProgram::Uniform(const char* name) {
    auto it = uniforms_.find(name);
    if (it != uniforms_.end()) return it->second;
    GLint loc = glGetUniformLocation(program_, name);
    // A name that is not an active uniform gives -1, which is cached too.
    uniforms_.emplace(name, loc);
    return loc;
}

}  // namespace engine
