// The renderer's shaders, GLSL ES 3.00 without the version line (GlContextInfo::ShaderHeader adds it).
#include "backends/gl/gl_program.h"

namespace engine::glsl {

// ---- meshes ---------------------------------------------------------------------------------------------------
// One program for every lit or unlit surface; u_kind picks the surface (MeshShaderKind). The model matrix comes
// per instance, so identical meshes with equal materials draw in one instanced call.

const char* const kMeshVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 a_model0;
layout(location = 5) in vec4 a_model1;
layout(location = 6) in vec4 a_model2;
layout(location = 7) in vec4 a_model3;

uniform mat4 u_viewProj;

out vec3 v_worldPos;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;

void main() {
    mat4 model = mat4(a_model0, a_model1, a_model2, a_model3);
    vec4 wp = model * vec4(a_position, 1.0);
    v_worldPos = wp.xyz;
    mat3 m3 = mat3(model);
    v_normal = transpose(inverse(m3)) * a_normal;
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = u_viewProj * wp;
}
)";

const char* const kMeshFragment = R"(
in vec3 v_worldPos;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;

uniform int u_kind;
uniform vec4 u_color;
uniform vec4 u_colorA;
uniform vec4 u_colorB;
uniform vec4 u_mainColor;
uniform vec4 u_decalColor;
uniform vec4 u_specColor;
uniform vec4 u_emission;
uniform vec4 u_mainST;
uniform vec4 u_maskST;
uniform vec4 u_bumpST;
uniform float u_shininess;
uniform float u_albedoStrength;
uniform sampler2D u_mainTex;
uniform sampler2D u_maskTex;
uniform sampler2D u_bumpMap;
uniform sampler2D u_foamMap;
uniform int u_foam;
uniform int u_hasMainTex;
uniform int u_hasMask;
uniform int u_hasBump;
uniform int u_transparent;

uniform vec3 u_lightDir;     // towards the light
uniform vec3 u_lightColor;   // colour x intensity
uniform vec3 u_ambient;
uniform vec3 u_cameraPos;
uniform int u_specular;
uniform int u_fog;
uniform vec3 u_fogColor;
uniform vec2 u_fogRange;

out vec4 o_color;

void main() {
    vec2 uvMain = v_uv * u_mainST.xy + u_mainST.zw;
    vec4 tex = u_hasMainTex != 0 ? texture(u_mainTex, uvMain) : vec4(1.0);
    vec4 albedo;
    float specAmount = 0.25;
    if (u_kind == 3) {
        // Track: two colours chosen by a mask (or, without one, by stripes along the texture's v).
        vec2 uvMask = v_uv * u_maskST.xy + u_maskST.zw;
        float m;
        if (u_hasMask != 0) {
            m = texture(u_maskTex, uvMask).r;
        } else {
            m = step(0.5, fract(uvMask.y));
        }
        albedo = mix(u_colorA, u_colorB, m);
        if (u_hasMainTex != 0) albedo.rgb *= mix(vec3(1.0), tex.rgb, clamp(u_albedoStrength * 4.0, 0.0, 1.0));
    } else if (u_kind == 4) {
        // Car paint: body colour, the decal texture's alpha lays the decal colour over it.
        albedo = u_mainColor;
        if (u_hasMainTex != 0) albedo.rgb = mix(albedo.rgb, u_decalColor.rgb * tex.rgb, tex.a * u_decalColor.a);
        specAmount = 0.6;
    } else if (u_kind == 2) {
        albedo = v_color * u_color * tex;
    } else if (u_kind == 5) {
        // Water: the scrolling ripples (_MainTex, moved by _MainTex_ST's offset) on _Color, and with the FOAM
        // keyword the foam mask, captured over the whole screen at an eighth of its size, laid on in white.
        albedo = u_color * mix(vec4(1.0), tex, 0.6);
        if (u_foam != 0) {
            vec2 foamUv = gl_FragCoord.xy / (vec2(textureSize(u_foamMap, 0)) * 8.0);
            float f = texture(u_foamMap, foamUv).r;
            albedo.rgb = mix(albedo.rgb, vec3(0.95), clamp(f * 1.4, 0.0, 0.9));
        }
        specAmount = 0.9;
    } else {
        albedo = u_color * tex;
    }
    if (u_hasBump != 0) {
        // No tangents: the normal map only shades the surface a little (its blue-ish flat value is neutral).
        vec3 b = texture(u_bumpMap, v_uv * u_bumpST.xy + u_bumpST.zw).rgb;
        albedo.rgb *= clamp(0.75 + 0.5 * (b.r + b.g) * 0.5, 0.6, 1.2);
    }

    vec3 color;
    if (u_kind == 1) {
        color = albedo.rgb;
    } else {
        vec3 n = normalize(v_normal);
        if (!gl_FrontFacing) n = -n;
        vec3 l = normalize(u_lightDir);
        float ndl = max(dot(n, l), 0.0);
        color = albedo.rgb * (u_ambient + u_lightColor * ndl);
        if (u_specular != 0 && ndl > 0.0) {
            vec3 v = normalize(u_cameraPos - v_worldPos);
            vec3 h = normalize(l + v);
            float power = mix(8.0, 256.0, clamp(u_shininess, 0.0, 1.0));
            color += u_specColor.rgb * u_lightColor * pow(max(dot(n, h), 0.0), power) * specAmount;
        }
    }
    color += u_emission.rgb;
    if (u_fog != 0) {
        float d = distance(u_cameraPos, v_worldPos);
        float f = clamp((d - u_fogRange.x) / max(u_fogRange.y - u_fogRange.x, 0.001), 0.0, 1.0);
        color = mix(color, u_fogColor, f);
    }
    o_color = vec4(color, u_transparent != 0 ? albedo.a : 1.0);
}
)";

// ---- sky ------------------------------------------------------------------------------------------------------
// A full-screen triangle at the far plane; the view ray of each pixel picks the gradient and the sun disc.

const char* const kSkyVertex = R"(
out vec2 v_ndc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    v_ndc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kSkyFragment = R"(
in vec2 v_ndc;
uniform mat4 u_invViewProj;
uniform vec3 u_cameraPos;
uniform vec3 u_top;
uniform vec3 u_horizon;
uniform vec3 u_ground;
uniform vec3 u_sunColor;
uniform vec3 u_sunDir;
uniform float u_sunSize;
uniform float u_exposure;
out vec4 o_color;
void main() {
    vec4 far = u_invViewProj * vec4(v_ndc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - u_cameraPos);
    float y = dir.y;
    vec3 c;
    if (y >= 0.0) {
        c = mix(u_horizon, u_top, pow(clamp(y, 0.0, 1.0), 0.45));
    } else {
        c = mix(u_horizon, u_ground, clamp(pow(-y, 0.35) * 1.2, 0.0, 1.0));
    }
    if (u_sunSize > 0.0) {
        float d = dot(dir, normalize(u_sunDir));
        float disc = smoothstep(1.0 - u_sunSize * 0.02, 1.0 - u_sunSize * 0.015, d);
        float glow = pow(max(d, 0.0), 64.0) * 0.35;
        c += u_sunColor * (disc + glow);
    }
    o_color = vec4(c * u_exposure, 1.0);
}
)";

// ---- coloured quads: the vertex stage of world quads and of the interface ------------------------------------------
// Interface vertices have a 2D position; the missing z reads as 0.

const char* const kColoredQuadVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_viewProj;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = u_viewProj * vec4(a_position, 1.0);
}
)";

// ---- world-space quads: particles and blob shadows ----------------------------------------------------------------
// Vertices are expanded on the CPU (facing the camera); without a texture the quad is a soft round spot.

const char* const kQuadFragment = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_tex;
uniform int u_hasTex;
uniform float u_softness;  // 0: hard edge, 1: fades from the centre
out vec4 o_color;
void main() {
    vec4 c = v_color;
    if (u_hasTex != 0) {
        c *= texture(u_tex, v_uv);
    } else {
        float r = length(v_uv * 2.0 - 1.0);
        float a = 1.0 - smoothstep(1.0 - max(u_softness, 0.02), 1.0, r);
        c.a *= a;
    }
    if (c.a <= 0.002) discard;
    o_color = c;
}
)";

// ---- interface --------------------------------------------------------------------------------------------------
// Positions in screen pixels (u_viewProj maps them to clip space). u_mode: 0 picture x colour, 1 glyph atlas
// (coverage in the red channel), 2 picture in grey, 3 picture x colour with a band of light ("UI/LightSweep":
// u_sweep = (_Brightness, _CosAngle, _SinAngle), u_sweepST = _LightTilingOffset). The band: the picture's
// point (its texture coordinate, 0..1 over a whole picture) turned about its centre by the angle, scaled by
// ST.xy and moved by ST.zw, lights the stripe 0 < x < 1 (strongest at x = 0.5) over 0 <= y <= 1 (fading just
// beyond); the light is added where the picture is opaque.

const char* const kUIFragment = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_tex;
uniform int u_mode;
uniform vec4 u_sweep;
uniform vec4 u_sweepST;
out vec4 o_color;
void main() {
    vec4 t = texture(u_tex, v_uv);
    if (u_mode == 3) {
        vec4 c = t * v_color;
        vec2 p = v_uv - 0.5;
        vec2 turned = vec2(p.x * u_sweep.y - p.y * u_sweep.z, p.x * u_sweep.z + p.y * u_sweep.y) + 0.5;
        vec2 l = turned * u_sweepST.xy + u_sweepST.zw;
        float band = smoothstep(0.0, 1.0, clamp(1.0 - abs(l.x * 2.0 - 1.0), 0.0, 1.0));
        band *= clamp(min(l.y, 1.0 - l.y) / 0.15 + 1.0, 0.0, 1.0);  // full for 0 <= y <= 1, fading outside
        o_color = vec4(min(c.rgb + vec3(band * u_sweep.x), vec3(1.0)), c.a);
        return;
    }
    if (u_mode == 1) {
        o_color = vec4(v_color.rgb, v_color.a * t.r);
    } else if (u_mode == 2) {
        vec4 c = t * v_color;
        float g = dot(c.rgb, vec3(0.299, 0.587, 0.114));
        o_color = vec4(vec3(g), c.a);
    } else {
        o_color = t * v_color;
    }
}
)";

}  // namespace engine::glsl
