// GlProgram: a linked vertex + fragment shader pair with its uniform locations looked up by name (cached).
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <unordered_map>

namespace engine {

class GlProgram {
public:
    GlProgram() = default;
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    // Compiles and links; `header` is the version/precision preamble. Empty on success, else the compiler's log
    // naming the program.
    std::string Build(const std::string& name, const std::string& header, const char* vertexSource,
                      const char* fragmentSource);
    GLuint id() const { return program_; }
    void Use() const { glUseProgram(program_); }
    GLint Uniform(const char* name);

private:
    GLuint program_ = 0;
    std::unordered_map<std::string, GLint> uniforms_;
};

// The shader sources (GLSL ES 3.00 bodies, without the version line).
namespace glsl {
extern const char* const kMeshVertex;
extern const char* const kMeshFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kColoredQuadVertex;  // position, uv, colour: world-space quads and the interface
extern const char* const kQuadFragment;       // particles and blob shadows (world-space quads)
extern const char* const kUIFragment;
}  // namespace glsl

// Which surface the mesh shader draws (the u_kind uniform).
enum class MeshShaderKind : int { Standard = 0, Unlit = 1, VertexColor = 2, Track = 3, CarPaint = 4, Water = 5 };

}  // namespace engine
