#include "engine/render/gl/Shaders.h"

#include <array>

namespace engine::gl {

namespace {

constexpr std::array kLooks = {
    ShaderLook{"Standard", ShaderProgram::Surface, ShaderBlend::Opaque, true, ShaderCull::Back},
    ShaderLook{"Unlit/Color", ShaderProgram::Surface, ShaderBlend::Opaque, false, ShaderCull::Back},
    ShaderLook{"Unlit/Texture", ShaderProgram::Surface, ShaderBlend::Opaque, false,
               ShaderCull::Back},
    ShaderLook{"Unlit/Transparent", ShaderProgram::Surface, ShaderBlend::Alpha, false,
               ShaderCull::Back},
    ShaderLook{"Particles/Additive", ShaderProgram::Surface, ShaderBlend::Additive, false,
               ShaderCull::None},
    ShaderLook{"Particles/Alpha Blended", ShaderProgram::Surface, ShaderBlend::Alpha, false,
               ShaderCull::None},
    ShaderLook{"Voltwing/EnergyBullet", ShaderProgram::Bullet, ShaderBlend::Additive, false,
               ShaderCull::Back},
    // Seen from inside its tube: only the inner walls.
    ShaderLook{"Voltwing/SpeedLine", ShaderProgram::SpeedLine, ShaderBlend::Additive, false,
               ShaderCull::Front},
    ShaderLook{"Skybox/Procedural", ShaderProgram::Sky, ShaderBlend::Opaque, false,
               ShaderCull::None},
};

// What every vertex stage drawn on meshes takes: the position, and the model matrix per
// instance so copies of a mesh draw in one call.
const char* kInstanced = R"(
in vec3 aPosition;
in vec4 aModel0;
in vec4 aModel1;
in vec4 aModel2;
in vec4 aModel3;
uniform mat4 uViewProjection;
mat4 Model() { return mat4(aModel0, aModel1, aModel2, aModel3); }
// Models are rotation times scale, so dividing by the squared scale turns normals as the
// inverse transpose would, without inverting a matrix per vertex.
vec3 TurnNormal(mat4 model, vec3 normal) {
    mat3 m = mat3(model);
    vec3 scale2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
    return m * (normal / max(scale2, vec3(1e-12)));
}
)";

// Shared by every program drawn on meshes. Lit surfaces are lit here, per vertex (one
// directional light, a little specular and rim): per pixel it would cost a software renderer
// most of its frame, and the meshes are fine enough that the light still reads.
const char* kSurfaceVertex = R"(
in vec3 aNormal;
in vec2 aUV;
uniform vec3 uToLight;
uniform vec3 uEye;
uniform float uLit;
out vec3 vNormal;
out vec3 vWorld;
out vec3 vLocal;
out vec2 vUV;
out float vDepth;
out float vLight;
out float vSpecular;
void main() {
    mat4 model = Model();
    vNormal = TurnNormal(model, aNormal);
    vec4 world = model * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vLocal = aPosition;
    vUV = aUV;
    gl_Position = uViewProjection * world;
    vDepth = gl_Position.w;
    vLight = 1.0;
    vSpecular = 0.0;
    if (uLit > 0.5) {
        vec3 n = normalize(vNormal);
        vec3 v = normalize(uEye - vWorld);
        float diffuse = max(dot(n, uToLight), 0.0);
        float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * 0.3;
        vLight = 0.35 + 0.65 * diffuse + rim;
        vSpecular = pow(max(dot(n, normalize(v + uToLight)), 0.0), 32.0) * 0.2;
    }
}
)";

// Colour (times the texture where there is one) under the vertex light, plus emission; linear
// fog by view depth, which interpolates exactly across large triangles, when its end lies
// beyond its start.
const char* kSurfaceFragment = R"(
in vec2 vUV;
in float vDepth;
in float vLight;
in float vSpecular;
uniform vec4 uColor;
uniform vec4 uEmission;
uniform sampler2D uTexture;
uniform vec4 uFogColor;
uniform vec2 uFog;
out vec4 fragColor;
void main() {
#ifdef TEXTURED
    vec4 base = uColor * texture(uTexture, vUV);
#else
    vec4 base = uColor;
#endif
    vec3 rgb = base.rgb * vLight + vec3(vSpecular) + uEmission.rgb;
    if (uFog.y > uFog.x) {
        float f = clamp((vDepth - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0);
        rgb = mix(rgb, uFogColor.rgb, f * uFogColor.a);
    }
    fragColor = vec4(rgb, base.a);
}
)";

// A hot core where the surface faces the eye, fading to a coloured rim at the silhouette;
// drawn additively, so the colours may be brighter than one. How much a vertex faces the eye is
// all the pixels need: shots are small and many, so one value to interpolate and no per-pixel
// normalising keeps hundreds of them cheap on a software renderer.
const char* kBulletVertex = R"(
in vec3 aNormal;
uniform vec3 uEye;
out float vFacing;
void main() {
    mat4 model = Model();
    vec3 n = normalize(TurnNormal(model, aNormal));
    vec4 world = model * vec4(aPosition, 1.0);
    gl_Position = uViewProjection * world;
    vFacing = abs(dot(n, normalize(uEye - world.xyz)));
}
)";

const char* kBulletFragment = R"(
in float vFacing;
uniform vec4 uColor;
uniform vec4 uColor1;
uniform vec4 uColor2;
out vec4 fragColor;
void main() {
    float core = smoothstep(0.45, 0.85, vFacing);
    vec3 rgb = mix(uColor2.rgb, uColor1.rgb, core);
    float strength = mix(0.7, 1.0, core) * smoothstep(0.0, 0.2, vFacing) * uColor.a;
    fragColor = vec4(rgb * strength, 1.0);
}
)";

// Streaks in lanes around the mesh's z axis, running towards -z as _TimeIn grows; the lanes
// waver with _DistortionGlobal and everything fades with _TransparentGlobal. Which lane, its
// hash and its streak's speed are found per vertex: the mesh gives each lane its own strip, so
// they hold across a triangle, and what changes along it (the place across the lane and the
// streak's phase) is linear and interpolates exactly. The pixels only shape the streak, which
// keeps the screen-filling tube cheap on a software renderer.
const char* kSpeedLineVertex = R"(
uniform vec4 uColor;
uniform float uTimeIn;
uniform float uTransparent;
out float vAcross;
out float vRun;
out float vWaver;
flat out vec3 vStreak;
float Hash(float x) { return fract(sin(x * 12.9898) * 43758.5453); }
void main() {
    const float kLanes = 40.0;
    gl_Position = uViewProjection * (Model() * vec4(aPosition, 1.0));
    float z = aPosition.z;
    float lanes = (atan(aPosition.y, aPosition.x) / 6.2831853 + 0.5) * kLanes;
    float lane = floor(lanes);
    float h = Hash(lane + 1.0);
    // Signed, so the middle of the lane lies between the strip's edges.
    vAcross = (lanes - lane - 0.5) * 2.0;
    vRun = z * (0.012 + 0.01 * h) + fract(uTimeIn * (1.2 + 1.6 * h) + h * 7.0);
    vWaver = z * 0.12 + uTimeIn * 6.0;
    vStreak = vec3(0.08 + 0.2 * h, 0.25 + 0.35 * h, uTransparent * uColor.a * (0.5 + 0.5 * h));
}
)";

const char* kSpeedLineFragment = R"(
in float vAcross;
in float vRun;
in float vWaver;
flat in vec3 vStreak;
uniform vec4 uColor;
uniform float uDistortion;
out vec4 fragColor;
void main() {
    // The waver moves the lane by up to 0.06 of its width: 0.12 across it.
    float across = abs(vAcross + uDistortion * 0.12 * sin(vWaver));
    float width = vStreak.x;
    float line = 1.0 - smoothstep(width * 0.5, width, across);
    float run = fract(vRun);
    float len = vStreak.y;
    float streak = smoothstep(0.0, 0.05, run) * (1.0 - smoothstep(len * 0.6, len, run));
    fragColor = vec4(uColor.rgb * (line * streak * vStreak.z), 1.0);
}
)";

// A grid over the screen at the far plane whose corners take the sky's colour for their view
// ray; the pixels only blend those, as a per-pixel sky costs a software renderer dearly.
const char* kSkyVertex = R"(
uniform mat4 uInverseViewProjection;
uniform vec4 uSkyColor;
uniform vec4 uHorizonColor;
uniform vec4 uGroundColor;
uniform vec3 uToLight;
uniform float uGrid;
out vec3 vColor;
void main() {
    int cell = gl_VertexID / 6;
    int corner = gl_VertexID - cell * 6;
    int cells = int(uGrid);
    vec2 at = vec2(float(cell - (cell / cells) * cells), float(cell / cells));
    // Two triangles a cell: corners (0,0) (1,0) (1,1) and (0,0) (1,1) (0,1).
    vec2 offsets[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0),
                              vec2(1.0, 1.0), vec2(0.0, 1.0));
    vec2 p = (at + offsets[corner]) / uGrid * 2.0 - 1.0;
    vec4 far = uInverseViewProjection * vec4(p, 1.0, 1.0);
    vec4 near = uInverseViewProjection * vec4(p, -1.0, 1.0);
    vec3 d = normalize(far.xyz / far.w - near.xyz / near.w);
    vec3 rgb = d.y >= 0.0 ? mix(uHorizonColor.rgb, uSkyColor.rgb, pow(d.y, 0.6))
                          : mix(uHorizonColor.rgb, uGroundColor.rgb, pow(-d.y, 0.4));
    float sun = max(dot(d, uToLight), 0.0);
    vColor = rgb + vec3(1.0, 0.9, 0.7) * pow(sun, 12.0) * 0.15;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(
in vec3 vColor;
out vec4 fragColor;
void main() {
    fragColor = vec4(vColor, 1.0);
}
)";

}  // namespace

const ShaderLook* FindShaderLook(std::string_view shader) {
    for (const ShaderLook& look : kLooks) {
        if (look.name == shader) return &look;
    }
    return nullptr;
}

const ShaderLook& StandardLook() {
    return kLooks.front();
}

ShaderSource SourceOf(ShaderProgram program) {
    switch (program) {
        case ShaderProgram::Surface:
            return {std::string(kInstanced) + kSurfaceVertex, kSurfaceFragment};
        case ShaderProgram::TexturedSurface:
            return {std::string(kInstanced) + kSurfaceVertex,
                    std::string("#define TEXTURED\n") + kSurfaceFragment};
        case ShaderProgram::Bullet:
            return {std::string(kInstanced) + kBulletVertex, kBulletFragment};
        case ShaderProgram::SpeedLine:
            return {std::string(kInstanced) + kSpeedLineVertex, kSpeedLineFragment};
        case ShaderProgram::Sky:
            return {kSkyVertex, kSkyFragment};
    }
    return {std::string(kInstanced) + kSurfaceVertex, kSurfaceFragment};
}

}  // namespace engine::gl
