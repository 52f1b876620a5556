/*
 * Turns the Direct3D state recorded on the device into OpenGL draws. A draw first brings its
 * textures up to date, then derives a program key from the states and the vertex format, finds or
 * compiles that program, sends whatever state differs from what was last sent, and binds the
 * vertices. What was sent is remembered per device, per program and per vertex buffer, so code
 * that changes GL state elsewhere must call gl_device_forget_state, and code that writes vertices
 * must call gl_buffer_changed. A device must be opened before it can draw.
 */
#include "platform/d3d/gl_d3d_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <malloc.h>
#include <vector>

#include "platform/d3d/gl_d3d_shader.h"
#include "platform/ddraw/gl_surface.h"

namespace {

// The GL state outside the program: blending, depth, culling, fill mode, viewport and scissor.
struct FixedState {
    bool blend;
    GLenum source, destination;
    bool depthTest;
    GLenum depthFunc;
    bool depthWrite;
    GLenum cull; // 0 for none, else the face GL removes
    GLenum polygonMode;
    // As x, y, width and height; the scissor rectangle takes the same four values.
    int32_t viewport[4];
    bool operator==(const FixedState&) const = default;
};

// The back end's share of a device, held in its backEnd pointer from gl_device_open to
// gl_device_close.
struct GlDevice {
    // Also holds the keys whose program the driver refused, with program 0.
    std::map<GlProgramKey, GlProgram> programs;
    GLuint stateBuffer;
    GLuint white; // 1 x 1 opaque white: what a stage without a texture reads
    // By the packed filter and addressing bits that sampler_for builds.
    std::map<uint32_t, GLuint> samplers;
    // The uniform block as last uploaded; it means nothing until sentValid is set.
    GlStateBlock sent;
    bool sentValid;
    FixedState fixed;
    bool fixedValid;
};

// An index list drawn from a buffer, kept on the GPU with a copy to recognise it by: render programs
// draw the same lists frame after frame, and uploading them anew at every draw costs a software
// rasteriser more than the drawing of a small part.
struct GlIndexList {
    GLuint ebo;
    // The same address may later hold other indices, so the contents are compared and not just the
    // pointer.
    std::vector<uint16_t> copy;
};

constexpr size_t kMaxIndexLists = 512; // per buffer; past it the lists are dropped and made again

struct GlBuffer {
    GLuint vbo, vao;
    // Set while the CPU bytes may be newer than those in vbo.
    bool dirty;
    // Keyed by the address and length of the caller's list.
    std::map<std::pair<const uint16_t*, uint32_t>, GlIndexList> lists;
};

GlDevice* gl_of(const D3DDevice* device)
{
    return static_cast<GlDevice*>(device->backEnd);
}

// A state that was set to 0 returns 0; the fallback is only for one that was never set.
uint32_t lookup(const std::map<uint32_t, uint32_t>& states, uint32_t key, uint32_t fallback)
{
    auto it = states.find(key);
    return it == states.end() ? fallback : it->second;
}

// A render state, with the device's defaults for those never set.
uint32_t render_state(const D3DDevice* device, uint32_t state)
{
    // States not named below start at 0, which leaves blending, the alpha test and the colour key
    // off.
    uint32_t fallback = 0;
    switch (state) {
    case D3DRENDERSTATE_ZENABLE:
        fallback = device->renderTarget->zbuffer ? 1 : 0;
        break;
    case D3DRENDERSTATE_FILLMODE:
        fallback = D3DFILL_SOLID;
        break;
    case D3DRENDERSTATE_SHADEMODE:
        fallback = D3DSHADE_GOURAUD;
        break;
    case D3DRENDERSTATE_ZWRITEENABLE:
    case D3DRENDERSTATE_TEXTUREPERSPECTIVE:
        fallback = 1;
        break;
    case D3DRENDERSTATE_SRCBLEND:
        fallback = D3DBLEND_ONE;
        break;
    case D3DRENDERSTATE_DESTBLEND:
        fallback = D3DBLEND_ZERO;
        break;
    case D3DRENDERSTATE_CULLMODE:
        fallback = D3DCULL_CCW;
        break;
    case D3DRENDERSTATE_ZFUNC:
        fallback = D3DCMP_LESSEQUAL;
        break;
    case D3DRENDERSTATE_ALPHAFUNC:
        fallback = D3DCMP_ALWAYS;
        break;
    case D3DRENDERSTATE_TEXTUREFACTOR:
        fallback = 0xFFFFFFFF;
        break;
    default:
        break;
    }
    return lookup(device->renderStates, state, fallback);
}

// A stage state, with the defaults: stage 0 modulates texture and current colour and takes the texture's
// alpha; the later stages are off; point filtering, wrapped addressing.
uint32_t stage_state(const D3DDevice* device, uint32_t stage, uint32_t type)
{
    uint32_t fallback = 0;
    switch (type) {
    case D3DTSS_COLOROP:
        fallback = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        break;
    case D3DTSS_ALPHAOP:
        fallback = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        break;
    case D3DTSS_COLORARG1:
    case D3DTSS_ALPHAARG1:
        fallback = D3DTA_TEXTURE;
        break;
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG2:
        fallback = D3DTA_CURRENT;
        break;
    case D3DTSS_TEXCOORDINDEX:
        fallback = stage;
        break;
    case D3DTSS_ADDRESS:
        fallback = D3DTADDRESS_WRAP;
        break;
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
        // An axis never set on its own follows the combined address state. With ADDRESS at clamp
        // and only ADDRESSU set to mirror, U mirrors and V clamps, in whichever order they were
        // set.
        fallback = lookup(device->stageStates, stage << 16 | D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
        break;
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
    case D3DTSS_MIPFILTER:
        // For the two plain filters 1 means point sampling; for the mip filter sampler_for reads
        // it as no mip levels.
        fallback = 1;
        break;
    default:
        break;
    }
    // The stage sits above the low 16 bits, so stage 1, type 5 is found under 0x10005.
    return lookup(device->stageStates, stage << 16 | type, fallback);
}

// Reorders packed alpha, red, green, blue into red, green, blue, alpha from 0 to 1: 0x80FF0000
// gives 1, 0, 0 and about 0.502.
void set_colour(float out[4], uint32_t argb)
{
    out[0] = ((argb >> 16) & 255) / 255.0f;
    out[1] = ((argb >> 8) & 255) / 255.0f;
    out[2] = (argb & 255) / 255.0f;
    out[3] = (argb >> 24) / 255.0f;
}

void set_colour(float out[4], const D3DColorValue& c)
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Row-major product for row vectors, so a is applied before b. The sums run in double and are
// rounded once at the end. The output must not overlap an input, because it is written while both
// are still being read.
void multiply(const float a[16], const float b[16], float out[16])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(a[r * 4 + k]) * b[k * 4 + c];
            out[r * 4 + c] = static_cast<float>(sum);
        }
}

// The eye in world space: the origin of view space taken back through the view (row 4 of its inverse).
// The origin when the view cannot be inverted.
void eye_of(const float view[16], float eye[4])
{
    // Gauss-Jordan elimination: the view on the left, the identity on the right. Once the left
    // half has become the identity, the right half is the inverse.
    double m[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            m[r][c] = c < 4 ? view[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col) {
        // The largest value left in the column becomes the pivot. A valid view can have 0 on its
        // diagonal, as after a quarter turn, and dividing by that would fail.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col]))
                pivot = r;
        if (std::fabs(m[pivot][col]) < 1e-30) {
            eye[0] = eye[1] = eye[2] = 0.0f;
            eye[3] = 1.0f;
            return;
        }
        std::swap(m[pivot], m[col]);
        double inv = 1.0 / m[col][col];
        for (double& v : m[col])
            v *= inv;
        // The column is cleared in the rows above as well as below, so no back substitution is
        // needed.
        for (int r = 0; r < 4; ++r)
            if (r != col) {
                // Kept in a copy because the loop below overwrites this very element.
                double f = m[r][col];
                for (int c = 0; c < 8; ++c)
                    m[r][c] -= f * m[col][c];
            }
    }
    // With row vectors the origin (0, 0, 0, 1) times the inverse is its last row. A view that only
    // moves the world by 5 along z gives an eye at z = -5.
    for (int c = 0; c < 4; ++c)
        eye[c] = static_cast<float>(m[3][4 + c]);
}

bool light_is_on(const D3DLight* light)
{
    // A description of exactly kD3DLightSize counts as on whatever its flags say; one of another
    // size needs the active flag.
    return light->hasDesc && (light->desc.size == kD3DLightSize || (light->desc.flags & D3DLIGHT_ACTIVE));
}

void fill_light(const D3DLightDesc& d, GlLight* out)
{
    set_colour(out->color, d.color);
    out->position[0] = d.position.x;
    out->position[1] = d.position.y;
    out->position[2] = d.position.z;
    out->direction[0] = d.direction.x;
    out->direction[1] = d.direction.y;
    out->direction[2] = d.direction.z;
    out->params[0] = d.range;
    out->params[1] = d.falloff;
    // The cones are stored as the cosine of half their angle: a theta of pi/3 gives cos(pi/6),
    // about 0.866.
    out->params[2] = std::cos(d.theta / 2.0f);
    out->params[3] = std::cos(d.phi / 2.0f);
    out->attenuation[0] = d.attenuation0;
    out->attenuation[1] = d.attenuation1;
    out->attenuation[2] = d.attenuation2;
    // The light type travels as a float in the slot the three attenuation factors leave free.
    out->attenuation[3] = static_cast<float>(d.type);
}

// The viewport the draw goes to: the current one, or the whole target without one.
D3DViewportDesc viewport_of(const D3DDevice* device)
{
    if (device->current && device->current->hasDesc)
        return device->current->desc;
    int32_t w = device->renderTarget->desc.width, h = device->renderTarget->desc.height;
    // The scales are half the size, 320 and 240 for a 640 x 480 target, which fill_block turns
    // into factors of 1.
    return {0, 0, w, h, w / 2.0f, h / 2.0f, 1.0f, 1.0f, 0.0f, 1.0f};
}

// Gathers the states that choose a shader program. Fields that do not matter to a draw stay 0, so
// draws that differ only in such a state share one program.
GlProgramKey program_key(const D3DDevice* device, uint32_t fvf, bool keyed, const bool white[2])
{
    GlProgramKey key = {};
    bool pretransformed = fvf & D3DFVF_XYZRHW;
    // Vertices that arrive already transformed are never lit, even when their format has a normal.
    bool lit = !pretransformed && (fvf & D3DFVF_NORMAL);
    key.mode = (pretransformed ? kGlPretransformed : 0) | (lit ? kGlLit : 0)
        | ((fvf & D3DFVF_DIFFUSE) ? kGlVertexDiffuse : 0) | ((fvf & D3DFVF_SPECULAR) ? kGlVertexSpecular : 0)
        | (render_state(device, D3DRENDERSTATE_SPECULARENABLE) ? kGlSpecular : 0)
        | (render_state(device, D3DRENDERSTATE_SHADEMODE) == D3DSHADE_FLAT ? kGlFlat : 0)
        | (keyed ? kGlColorKey : 0)
        | (render_state(device, D3DRENDERSTATE_TEXTUREPERSPECTIVE) ? 0 : kGlAffine)
        | (render_state(device, D3DRENDERSTATE_ALPHATESTENABLE) ? kGlAlphaTest : 0)
        | (white[0] ? kGlWhiteStage0 : 0) | (white[1] ? kGlWhiteStage1 : 0);
    // The function is left at 0 while the test is off; otherwise changing it would compile another
    // identical program.
    if (key.mode & kGlAlphaTest)
        key.alphaFunc = static_cast<int32_t>(render_state(device, D3DRENDERSTATE_ALPHAFUNC));
    // Only the stages up to the first disabled one are compiled in.
    for (uint32_t s = 0; s < 2; ++s) {
        uint32_t op = stage_state(device, s, D3DTSS_COLOROP);
        if (op == D3DTOP_DISABLE) {
            // Stopping here leaves the stage's arguments, and all of a later stage, at 0.
            key.stageColor[s][0] = static_cast<int32_t>(op);
            break;
        }
        key.stageColor[s][0] = static_cast<int32_t>(op);
        key.stageColor[s][1] = static_cast<int32_t>(stage_state(device, s, D3DTSS_COLORARG1));
        key.stageColor[s][2] = static_cast<int32_t>(stage_state(device, s, D3DTSS_COLORARG2));
        // The low three bits name the coordinate set, and vertices supply at most two here, so
        // index 3 reads set 1.
        key.stageColor[s][3] = std::min<int32_t>(1, stage_state(device, s, D3DTSS_TEXCOORDINDEX) & 7);
        key.stageAlpha[s][0] = static_cast<int32_t>(stage_state(device, s, D3DTSS_ALPHAOP));
        key.stageAlpha[s][1] = static_cast<int32_t>(stage_state(device, s, D3DTSS_ALPHAARG1));
        key.stageAlpha[s][2] = static_cast<int32_t>(stage_state(device, s, D3DTSS_ALPHAARG2));
    }
    return key;
}

void fill_block(const D3DDevice* device, const GlProgramKey& key, GlStateBlock* b)
{
    // Zeroing also covers any padding and the light fields an unlit draw skips. gl_draw compares
    // blocks byte by byte, so leftovers would cause needless uploads.
    std::memset(b, 0, sizeof *b);
    // View times projection. The world matrix stays out and is sent as a uniform of the program,
    // so moving an object does not change the block.
    multiply(device->transforms[1], device->transforms[2], b->viewProj);
    D3DViewportDesc v = viewport_of(device);
    b->viewport[0] = static_cast<float>(v.x);
    b->viewport[1] = static_cast<float>(v.y);
    b->viewport[2] = static_cast<float>(v.width);
    b->viewport[3] = static_cast<float>(v.height);
    // The scale relative to half the viewport: a width of 640 with scaleX 320 gives 1, with scaleX
    // 160 it gives 0.5. A scale of 0 is taken as not given and becomes 1.
    b->scale[0] = v.scaleX != 0.0f ? v.scaleX / (v.width / 2.0f) : 1.0f;
    b->scale[1] = v.scaleY != 0.0f ? v.scaleY / (v.height / 2.0f) : 1.0f;
    b->misc[1] = (render_state(device, D3DRENDERSTATE_ALPHAREF) & 255) / 255.0f;
    set_colour(b->tfactor, render_state(device, D3DRENDERSTATE_TEXTUREFACTOR));
    // The rest is lighting, which stays 0 for an unlit draw.
    if (!(key.mode & kGlLit))
        return;
    eye_of(device->transforms[1], b->eye);
    set_colour(b->ambient, lookup(device->lightStates, D3DLIGHTSTATE_AMBIENT, 0));
    // Without a material the vertices are lit as by one whose colours are all 0.
    auto it = device->handles.find(lookup(device->lightStates, D3DLIGHTSTATE_MATERIAL, 0));
    // A handle whose material has no description yet counts as no material.
    if (it != device->handles.end() && it->second->hasDesc) {
        const D3DMaterialDesc& m = it->second->desc;
        set_colour(b->diffuse, m.diffuse);
        set_colour(b->matAmbient, m.ambient);
        set_colour(b->specular, m.specular);
        set_colour(b->emissive, m.emissive);
        b->misc[0] = m.power;
    }
    // Lights come from the current viewport alone, in the order they were added. One that is off
    // takes no slot, and those past kGlMaxLights are left out.
    int32_t count = 0;
    if (device->current)
        for (const D3DLight* l : device->current->lights)
            if (count < kGlMaxLights && light_is_on(l))
                fill_light(l->desc, &b->lights[count++]);
    b->counts[0] = count;
}

// The program of the key, compiled at its first use; null when the driver refuses it.
GlProgram* program_of(GlDevice* g, const GlProgramKey& key)
{
    auto it = g->programs.find(key);
    if (it != g->programs.end())
        return it->second.program ? &it->second : nullptr;
    GlProgram made = {};
    if (!gl_make_program(key, &made))
        made.program = 0;
    // A refusal is stored too, as program 0, so that a failing key is not compiled again at every
    // draw. Map entries do not move when others are added, so the returned pointer stays good
    // until the device closes.
    auto [at, added] = g->programs.emplace(key, made);
    return at->second.program ? &at->second : nullptr;
}

// The "both" factors fall to the default here as well; fixed_state replaces the result when one of
// them is the source factor.
GLenum blend_factor(uint32_t blend)
{
    switch (blend) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

GLenum compare_func(uint32_t func)
{
    static constexpr GLenum kFuncs[]
        = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    // Direct3D numbers the comparisons from 1, in the order of the table: 4 takes entry 3,
    // GL_LEQUAL. Numbers outside 1 to 8 get the depth test's default.
    return func >= 1 && func <= 8 ? kFuncs[func - 1] : GL_LEQUAL;
}

FixedState fixed_state(const D3DDevice* device, const GlSurface* target)
{
    FixedState f = {};
    f.blend = render_state(device, D3DRENDERSTATE_ALPHABLENDENABLE) != 0;
    uint32_t source = render_state(device, D3DRENDERSTATE_SRCBLEND);
    f.source = blend_factor(source);
    f.destination = blend_factor(render_state(device, D3DRENDERSTATE_DESTBLEND));
    // The "both" factors set the two sides at once.
    if (source == D3DBLEND_BOTHSRCALPHA) {
        f.source = GL_SRC_ALPHA;
        f.destination = GL_ONE_MINUS_SRC_ALPHA;
    } else if (source == D3DBLEND_BOTHINVSRCALPHA) {
        f.source = GL_ONE_MINUS_SRC_ALPHA;
        f.destination = GL_SRC_ALPHA;
    }
    // Without a depth buffer the test stays off whatever the render state says. Depth writes need
    // no such check, since GL writes no depth while the test is disabled.
    f.depthTest = target->depth && render_state(device, D3DRENDERSTATE_ZENABLE) != 0;
    f.depthFunc = compare_func(render_state(device, D3DRENDERSTATE_ZFUNC));
    f.depthWrite = render_state(device, D3DRENDERSTATE_ZWRITEENABLE) != 0;
    // GL sees the screen's rows in their stored order (top row first), so a triangle that looks
    // counter-clockwise on the screen is clockwise to GL.
    uint32_t cull = render_state(device, D3DRENDERSTATE_CULLMODE);
    // Relies on the counter-clockwise front face that apply_fixed sets. Values other than the two
    // directions cull nothing.
    f.cull = cull == D3DCULL_CCW ? GL_BACK : cull == D3DCULL_CW ? GL_FRONT : 0;
    uint32_t fill = render_state(device, D3DRENDERSTATE_FILLMODE);
    f.polygonMode = fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL;
    D3DViewportDesc v = viewport_of(device);
    f.viewport[0] = v.x;
    f.viewport[1] = v.y;
    f.viewport[2] = v.width;
    f.viewport[3] = v.height;
    return f;
}

// Sends the parts that differ from the last state applied, or all of them after the record was
// declared invalid.
void apply_fixed(GlDevice* g, const FixedState& f)
{
    bool all = !g->fixedValid;
    const FixedState& o = g->fixed;
    if (all) {
        // The draws never vary these settings, so they go out only with a full send. Direct3D
        // takes a flat colour from a triangle's first vertex, while GL takes it from the last
        // unless told otherwise.
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        glFrontFace(GL_CCW);
        glDisable(GL_DITHER);
        glDisable(GL_STENCIL_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glEnable(GL_SCISSOR_TEST);
        glDepthRange(0.0, 1.0);
    }
    if (all || f.blend != o.blend)
        f.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    if (all || f.source != o.source || f.destination != o.destination)
        glBlendFunc(f.source, f.destination);
    if (all || f.depthTest != o.depthTest)
        f.depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    if (all || f.depthFunc != o.depthFunc)
        glDepthFunc(f.depthFunc);
    if (all || f.depthWrite != o.depthWrite)
        glDepthMask(f.depthWrite ? GL_TRUE : GL_FALSE);
    if (all || f.cull != o.cull) {
        if (f.cull) {
            glEnable(GL_CULL_FACE);
            glCullFace(f.cull);
        } else {
            glDisable(GL_CULL_FACE);
        }
    }
    if (all || f.polygonMode != o.polygonMode)
        glPolygonMode(GL_FRONT_AND_BACK, f.polygonMode);
    if (all || std::memcmp(f.viewport, o.viewport, sizeof f.viewport) != 0) {
        // Rows count from the top on both sides (see the vertex shader), and D3D clips to the viewport.
        glViewport(f.viewport[0], f.viewport[1], f.viewport[2], f.viewport[3]);
        glScissor(f.viewport[0], f.viewport[1], f.viewport[2], f.viewport[3]);
    }
    g->fixed = f;
    g->fixedValid = true;
}

GLenum wrap_mode(uint32_t address)
{
    // Modes other than mirror and clamp repeat the texture.
    return address == D3DTADDRESS_MIRROR ? GL_MIRRORED_REPEAT
        : address == D3DTADDRESS_CLAMP   ? GL_CLAMP_TO_EDGE
                                         : GL_REPEAT;
}

GLuint sampler_for(GlDevice* g, const D3DDevice* device, uint32_t stage)
{
    uint32_t mag = stage_state(device, stage, D3DTSS_MAGFILTER) == D3DTFG_POINT ? 0 : 1;
    uint32_t min = stage_state(device, stage, D3DTSS_MINFILTER) == D3DTFN_POINT ? 0 : 1;
    // Clamped to 1 to 3 and shifted down: 0 uses no mip levels, 1 picks the nearest level, 2
    // blends two levels. A stored 0 therefore also means no mip levels.
    uint32_t mip = std::clamp<uint32_t>(stage_state(device, stage, D3DTSS_MIPFILTER), 1, 3) - 1;
    uint32_t u = stage_state(device, stage, D3DTSS_ADDRESSU), v = stage_state(device, stage, D3DTSS_ADDRESSV);
    // Each setting has its own bits. Linear mag and min, mip 2 and both address modes at 1 give 1
    // + 2 + 8 + 16 + 256 = 283.
    uint32_t key = mag | min << 1 | mip << 2 | (u & 7) << 4 | (v & 7) << 8;
    auto it = g->samplers.find(key);
    if (it != g->samplers.end())
        return it->second;
    static constexpr GLenum kMin[3][2]
        = {{GL_NEAREST, GL_LINEAR}, {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST},
            {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR}};
    // Sampler objects keep filtering and addressing apart from the texture, so two stages can read
    // one texture in different ways. Each is made once and lives until the device closes.
    GLuint s = 0;
    glGenSamplers(1, &s);
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, mag ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(kMin[mip][min]));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap_mode(u)));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap_mode(v)));
    g->samplers[key] = s;
    return s;
}

void upload_level(GlSurface* g, GLint level, const DDSurface* s)
{
    // GL counts the row length in pixels, not bytes: a pitch of 1024 at 2 bytes a pixel is 512. It
    // is put back to 0 afterwards, because the other uploads in this code have tightly packed
    // rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, s->desc.pitch / PLAT_BytesPerPixel(s->desc.format));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Every level takes the internal format of the top surface, since GL treats a texture with
    // mixed level formats as incomplete.
    glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(g->internalFormat), s->desc.width, s->desc.height,
        0, g->format, g->type, s->memory);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// The GL texture of a stage's surface, with its top level and mip levels brought up to date; the white
// texture for none, or for a format GL cannot sample.
GLuint prepare_texture(const GlDevice* g, DDSurface* surface, GlSurface** sampled)
{
    *sampled = nullptr;
    if (!surface)
        return g->white;
    GlSurface* gs = gl_surface_attach(surface, false);
    if (!gs)
        return g->white;
    *sampled = gs;
    // This covers the top level only; the mip levels are surfaces of their own, chained through
    // attached, and are followed below by their write counts.
    PLAT_SurfaceGpuCurrent(surface);
    size_t levels = 0;
    for (const DDSurface* l = surface->attached; l; l = l->attached)
        ++levels;
    // A chain of another length invalidates the record, and the value ~0 makes each level look
    // changed.
    if (gs->levelWrites.size() != levels)
        gs->levelWrites.assign(levels, ~0u);
    bool changed = false;
    size_t k = 0;
    for (DDSurface* l = surface->attached; l; l = l->attached, ++k) {
        // The upload reads CPU memory, so a newer GPU copy has to come back first.
        PLAT_SurfaceCpuCurrent(l);
        if (gs->levelWrites[k] == l->writeCount)
            continue;
        if (!changed)
            glBindTexture(GL_TEXTURE_2D, gs->texture);
        // The top surface is level 0, so the first attached one is level 1.
        upload_level(gs, static_cast<GLint>(k + 1), l);
        gs->levelWrites[k] = l->writeCount;
        changed = true;
    }
    // A chain may end before 1 x 1. Without this limit GL would expect the smaller levels and
    // treat the texture as incomplete under a mip filter.
    if (changed)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels));
    return gs->texture;
}

// The mask of the texels of the top level whose stored value equals the colour key, made again when the
// texture or its key changed.
GLuint prepare_key(GlSurface* gs, DDSurface* surface)
{
    uint32_t key = surface->sourceKey.low;
    // The mask is reused while both the write count and the key value match those it was built
    // from.
    if (gs->keyMask && gs->keyWrites == surface->writeCount && gs->keyValue == key)
        return gs->keyMask;
    PLAT_SurfaceCpuCurrent(surface);
    int32_t w = surface->desc.width, h = surface->desc.height;
    int32_t bpp = PLAT_BytesPerPixel(surface->desc.format);
    std::vector<uint8_t> mask(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = surface->memory + static_cast<size_t>(y) * surface->desc.pitch;
        for (int32_t x = 0; x < w; ++x) {
            uint32_t v = 0;
            // A 2-byte texel fills the low half of v on a little-endian machine and leaves the
            // rest 0, so it compares directly with the key. All bits of a 4-byte texel take part,
            // including any alpha.
            std::memcpy(&v, row + x * bpp, std::min<int32_t>(bpp, 4));
            mask[static_cast<size_t>(y) * w + x] = v == key ? 255 : 0;
        }
    }
    if (!gs->keyMask) {
        glGenTextures(1, &gs->keyMask);
        glBindTexture(GL_TEXTURE_2D, gs->keyMask);
        // The mask has a single level, which GL's default mip filter would find incomplete.
        // Nearest filtering also keeps its values at 0 or 1, with no blend at the edges.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    } else {
        glBindTexture(GL_TEXTURE_2D, gs->keyMask);
    }
    // The mask's rows are w bytes without padding; GL's default alignment of 4 would skew any
    // width that is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, mask.data());
    gs->keyWrites = surface->writeCount;
    gs->keyValue = key;
    return gs->keyMask;
}

GlBuffer* buffer_of(D3DVertexBuffer* buffer)
{
    // Made by whichever comes first, a lock or a draw. It starts dirty so that the first draw
    // uploads the bytes, and the GL names stay 0 until then.
    if (!buffer->backEnd)
        buffer->backEnd = new GlBuffer {0, 0, true, {}};
    return static_cast<GlBuffer*>(buffer->backEnd);
}

void drop_lists(GlBuffer* b)
{
    for (auto& [key, list] : b->lists)
        glDeleteBuffers(1, &list.ebo);
    b->lists.clear();
}

// Binds the GPU copy of the index list (to the bound vertex array), made or refreshed when its contents
// are new.
void bind_indices(GlBuffer* b, const uint16_t* indices, uint32_t count)
{
    auto key = std::make_pair(indices, count);
    auto it = b->lists.find(key);
    if (it == b->lists.end()) {
        if (b->lists.size() >= kMaxIndexLists)
            drop_lists(b);
        GlIndexList list = {0, {}};
        glGenBuffers(1, &list.ebo);
        it = b->lists.emplace(key, std::move(list)).first;
    }
    GlIndexList& list = it->second;
    // The bound vertex array remembers this binding, so prepare_buffer has to run first.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, list.ebo);
    // A new list has an empty copy and so differs at once; a known one is uploaded again only when
    // its contents changed.
    if (list.copy.size() != count || std::memcmp(list.copy.data(), indices, count * sizeof(uint16_t)) != 0) {
        list.copy.assign(indices, indices + count);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * 2, indices, GL_STATIC_DRAW);
    }
}

// The offset counts bytes into the buffer bound to GL_ARRAY_BUFFER, so that binding must be made
// before the call.
void attribute(GLuint location, GLint size, GLenum type, bool normalised, uint32_t stride, uint32_t offset)
{
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, size, type, normalised ? GL_TRUE : GL_FALSE, static_cast<GLsizei>(stride),
        reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
}

// Binds the buffer's vertex array (made at the first draw from its vertex format) with its bytes current.
GlBuffer* prepare_buffer(D3DVertexBuffer* buffer)
{
    GlBuffer* b = buffer_of(buffer);
    if (!b->vao) {
        glGenVertexArrays(1, &b->vao);
        glGenBuffers(1, &b->vbo);
        glBindVertexArray(b->vao);
        glBindBuffer(GL_ARRAY_BUFFER, b->vbo);
        // The offset walks through the fields in their stored order. Position, normal and one
        // texture set lie at 0, 12 and 24; a transformed position, both colours and one set lie at
        // 0, 16, 20 and 24.
        uint32_t fvf = buffer->fvf, stride = buffer->stride, at = 0;
        bool rhw = fvf & D3DFVF_XYZRHW;
        attribute(kGlPosition, rhw ? 4 : 3, GL_FLOAT, false, stride, at);
        at += rhw ? 16 : 12;
        if (fvf & D3DFVF_NORMAL) {
            attribute(kGlNormal, 3, GL_FLOAT, false, stride, at);
            at += 12;
        }
        // D3D colours are stored B, G, R, A in memory.
        if (fvf & D3DFVF_DIFFUSE) {
            attribute(kGlDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, true, stride, at);
            at += 4;
        }
        if (fvf & D3DFVF_SPECULAR) {
            attribute(kGlSpecularColor, GL_BGRA, GL_UNSIGNED_BYTE, true, stride, at);
            at += 4;
        }
        uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
        if (sets >= 1)
            attribute(kGlUv0, 2, GL_FLOAT, false, stride, at);
        // With a single set the second attribute reads the first set again; with two, the second
        // lies 8 bytes further on. Without sets, both read the constants set in gl_device_open.
        if (sets >= 1)
            attribute(kGlUv1, 2, GL_FLOAT, false, stride, sets >= 2 ? at + 8 : at);
    } else {
        glBindVertexArray(b->vao);
    }
    if (b->dirty) {
        glBindBuffer(GL_ARRAY_BUFFER, b->vbo);
        // Uploads the whole buffer into new storage. The vertex array refers to the buffer by
        // name, so its attributes remain valid.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffer->data.size()), buffer->data.data(),
            GL_STATIC_DRAW);
        b->dirty = false;
    }
    return b;
}

GLenum gl_primitive(uint32_t primitive)
{
    switch (primitive) {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        // Unknown primitives are turned away by the draw checks before they get here.
        return GL_TRIANGLES;
    }
}

} // namespace

bool gl_device_open(D3DDevice* device)
{
    // The software rasteriser allocates its bins of every frame anew and frees them after it; keep the
    // C library from handing that memory back to the system (and faulting it in again) at every frame.
    static const bool kept = [] {
        // These settings hold for the whole process, and the static makes them run once however
        // many devices are opened.
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        return true;
    }();
    (void)kept;
    auto* g = new GlDevice {};
    // The program of the first draws, made now so that a driver that refuses the shader refuses the device.
    GlProgramKey first = {};
    // The plainest key: no lighting, no vertex colours and no texture stage.
    first.stageColor[0][0] = D3DTOP_DISABLE;
    if (!program_of(g, first)) {
        // Nothing else has been made yet, so freeing the record is all the cleanup needed.
        delete g;
        return false;
    }
    glGenBuffers(1, &g->stateBuffer);
    glBindBuffer(GL_UNIFORM_BUFFER, g->stateBuffer);
    // Only reserves the storage; sentValid is still false, so the first draw fills it.
    glBufferData(GL_UNIFORM_BUFFER, sizeof(GlStateBlock), nullptr, GL_DYNAMIC_DRAW);

    glGenTextures(1, &g->white);
    glBindTexture(GL_TEXTURE_2D, g->white);
    const uint32_t white = 0xFFFFFFFF;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    // With one level present, GL's default mip filter would otherwise treat the texture as
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // What a vertex without normals, colours or texture coordinates reads.
    glVertexAttrib3f(kGlNormal, 0.0f, 0.0f, 0.0f);
    // These values belong to the context and not to a vertex array, so setting them once serves
    // every buffer whose format lacks the attribute.
    glVertexAttrib4f(kGlDiffuse, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib4f(kGlSpecularColor, 0.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib2f(kGlUv0, 0.0f, 0.0f);
    glVertexAttrib2f(kGlUv1, 0.0f, 0.0f);
    // Stored last, so that a failed open leaves no back end on the device.
    device->backEnd = g;
    return true;
}

// Frees what the device owns. The GL objects of vertex buffers are not among them;
// gl_buffer_release frees those.
void gl_device_close(D3DDevice* device)
{
    GlDevice* g = gl_of(device);
    if (!g)
        return;
    for (auto& [key, sampler] : g->samplers)
        glDeleteSamplers(1, &sampler);
    glDeleteTextures(1, &g->white);
    glDeleteBuffers(1, &g->stateBuffer);
    for (auto& [key, program] : g->programs)
        if (program.program)
            glDeleteProgram(program.program);
    delete g;
    // A second close then does nothing, and a draw on the device returns early.
    device->backEnd = nullptr;
}

void gl_device_forget_state(D3DDevice* device)
{
    // Only the fixed state is forgotten. The uniform block and world matrices are stored inside GL
    // objects of this device, which changes to blending, masks or viewport do not affect.
    if (GlDevice* g = gl_of(device))
        g->fixedValid = false;
}

void gl_buffer_changed(D3DVertexBuffer* buffer)
{
    buffer_of(buffer)->dirty = true;
}

void gl_buffer_release(D3DVertexBuffer* buffer)
{
    auto* b = static_cast<GlBuffer*>(buffer->backEnd);
    if (!b)
        return;
    drop_lists(b);
    // A buffer that was locked but never drawn still has names of 0, which GL ignores here.
    glDeleteVertexArrays(1, &b->vao);
    glDeleteBuffers(1, &b->vbo);
    delete b;
    buffer->backEnd = nullptr;
}

void gl_draw(D3DDevice* device, uint32_t primitive, D3DVertexBuffer* buffer, const uint16_t* indices,
    uint32_t start, uint32_t count)
{
    GlDevice* g = gl_of(device);
    GlSurface* target = gl_surface_of(device->renderTarget);
    // An empty draw changes nothing and is not counted for the scene.
    if (!g || !target || count == 0)
        return;
    // Every upload first (they bind textures of their own), then the draw's bindings.
    PLAT_SurfaceGpuCurrent(device->renderTarget);
    GlSurface* sampled[2];
    GLuint textures[2];
    for (uint32_t s = 0; s < 2; ++s)
        textures[s] = prepare_texture(g, device->textures[s], &sampled[s]);
    GLuint key = 0;
    // Only stage 0 honours a colour key. The first test also guards the next, as sampled[0] is
    // null when the stage has no surface.
    if (sampled[0] && device->textures[0]->hasSourceKey
        && render_state(device, D3DRENDERSTATE_COLORKEYENABLE))
        key = prepare_key(sampled[0], device->textures[0]);

    const bool white[2] = {textures[0] == g->white, textures[1] == g->white};
    const GlProgramKey programKey = program_key(device, buffer->fvf, key != 0, white);
    GlProgram* program = program_of(g, programKey);
    // A draw whose program was refused is dropped and not counted.
    if (!program)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    glUseProgram(program->program);
    apply_fixed(g, fixed_state(device, target));
    GlStateBlock block;
    fill_block(device, programKey, &block);
    glBindBufferBase(GL_UNIFORM_BUFFER, kGlStateBinding, g->stateBuffer);
    // New storage for a changed block: rewriting the storage that queued draws read would make a software
    // rasteriser finish them first.
    if (!g->sentValid || std::memcmp(&block, &g->sent, sizeof block) != 0) {
        glBindBuffer(GL_UNIFORM_BUFFER, g->stateBuffer);
        glBufferData(GL_UNIFORM_BUFFER, sizeof block, &block, GL_STREAM_DRAW);
        g->sent = block;
        g->sentValid = true;
    }
    // A uniform belongs to its program, so each program remembers the world it last received; one
    // shared record would leave a stale matrix after a switch. The matrix goes untransposed:
    // Direct3D's rows for row vectors are laid out in memory like GL's columns for column vectors.
    if (!program->worldSent
        || std::memcmp(program->sentWorld, device->transforms[0], sizeof program->sentWorld) != 0) {
        glUniformMatrix4fv(program->world, 1, GL_FALSE, device->transforms[0]);
        std::memcpy(program->sentWorld, device->transforms[0], sizeof program->sentWorld);
        program->worldSent = true;
    }
    for (uint32_t s = 0; s < 2; ++s) {
        glActiveTexture(GL_TEXTURE0 + kGlUnitStage0 + s);
        glBindTexture(GL_TEXTURE_2D, textures[s]);
        glBindSampler(kGlUnitStage0 + s, sampler_for(g, device, s));
    }
    if (key) {
        glActiveTexture(GL_TEXTURE0 + kGlUnitKey);
        glBindTexture(GL_TEXTURE_2D, key);
        // With no sampler object bound, the mask's own nearest filtering applies.
        glBindSampler(kGlUnitKey, 0);
    }
    // Later uploads bind to whichever unit is active, so unit 0 is made active again.
    glActiveTexture(GL_TEXTURE0);
    GlBuffer* b = prepare_buffer(buffer);
    if (indices) {
        // The list is bound from its beginning, so start plays no part in an indexed draw.
        bind_indices(b, indices, count);
        glDrawElements(gl_primitive(primitive), static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, nullptr);
    } else {
        glDrawArrays(gl_primitive(primitive), static_cast<GLint>(start), static_cast<GLsizei>(count));
    }
    // Left bound, the vertex array would take on any index buffer that other code binds next.
    glBindVertexArray(0);
    // end_scene reads this count to decide whether the GPU copy became the newer one.
    ++device->drawsInScene;
}
