#pragma once
// The shader of the OpenGL 3-D device, which does the fixed-function work: the transforms (or
// pre-transformed screen positions), the vertex lighting, two texture stages, the specular add, the
// colour-key discard, the alpha test and flat shading through the first vertex. One source serves every
// state: the choices of a GlProgramKey (vertex format, shading, the stage operations and arguments) are
// compiled in as constants, so that a software rasteriser does not pay for the paths not taken (it runs
// both sides of a uniform branch); the values (matrices, colours, lights) come from the state block.

#include <compare>
#include <cstdint>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

constexpr int kGlMaxLights = 32;

// The bits of GlProgramKey::mode.
constexpr int32_t kGlPretransformed = 0x1; // positions are screen x, y, z and 1/w
constexpr int32_t kGlLit = 0x2; // the device lights the vertices (they have normals)
constexpr int32_t kGlVertexDiffuse = 0x4;
constexpr int32_t kGlVertexSpecular = 0x8;
constexpr int32_t kGlSpecular = 0x10; // SPECULARENABLE
constexpr int32_t kGlFlat = 0x20;
constexpr int32_t kGlColorKey = 0x40; // stage 0's texture has a key and COLORKEYENABLE is on
constexpr int32_t kGlAffine = 0x80; // TEXTUREPERSPECTIVE off
constexpr int32_t kGlAlphaTest = 0x100;
constexpr int32_t kGlWhiteStage0 = 0x200; // the stage has no texture (or none GL can sample): white
constexpr int32_t kGlWhiteStage1 = 0x400;

// One light in world space (std140: five vec4).
struct GlLight {
    float color[4];
    float position[4];
    float direction[4];
    float params[4]; // range, falloff, cos(theta / 2), cos(phi / 2)
    float attenuation[4]; // a0, a1, a2, light type
};

// The uniform block "State" in std140 layout: only vec4, ivec4 and mat4 members.
struct GlStateBlock {
    float viewProj[16]; // view times projection, row-major with row vectors (read as M * v in GLSL)
    float viewport[4]; // x, y, width, height of the current viewport in pixels
    float scale[4]; // the viewport's scales against half its size
    float eye[4]; // the eye in world space
    float ambient[4];
    float diffuse[4], matAmbient[4], specular[4], emissive[4];
    float misc[4]; // material power, alpha reference 0..1
    float tfactor[4];
    int32_t counts[4]; // the lights in use
    GlLight lights[kGlMaxLights];
};

// The choices compiled into a program.
struct GlProgramKey {
    int32_t mode; // bits above
    int32_t alphaFunc; // with kGlAlphaTest
    int32_t stageColor[2][4]; // operation, argument 1, argument 2, texture coordinate set
    int32_t stageAlpha[2][3]; // operation, argument 1, argument 2
    auto operator<=>(const GlProgramKey&) const = default;
};

// Vertex attribute locations.
constexpr GLuint kGlPosition = 0, kGlNormal = 1, kGlDiffuse = 2, kGlSpecularColor = 3, kGlUv0 = 4, kGlUv1 = 5;
// Texture units: the two stages and the colour-key mask of stage 0.
constexpr GLuint kGlUnitStage0 = 0, kGlUnitStage1 = 1, kGlUnitKey = 2;
constexpr GLuint kGlStateBinding = 0;

// A program with its world matrix (a plain uniform, read as M * v with row vectors) as last sent to it.
struct GlProgram {
    GLuint program;
    GLint world;
    float sentWorld[16];
    bool worldSent;
};

// Compiles and links the program of the key, binds its samplers to their units and its block to
// kGlStateBinding. False (with the log on stderr) when the driver refuses it.
bool gl_make_program(const GlProgramKey& key, GlProgram* out);
