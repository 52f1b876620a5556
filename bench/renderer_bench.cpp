// The 3-D device under SDL's offscreen driver (Mesa's software OpenGL): a frame of 200 instances of a
// 500-triangle mesh through the renderer (world transform and render program per instance, the device's
// fixed-function shader with a light and a material) against a bare OpenGL 3.3 program in the same
// context drawing the same vertex data with a minimal shader; and TransformVertices of 100,000 points
// against a plain loop doing the same matrix product and clip codes. Each side's fastest repetition is
// compared. Times are wall-clock, since the software rasteriser works on threads of its own.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

// Has to stand before glcorearb.h, which declares the gl functions called below only when this
// macro is set; without it the header gives just their pointer types.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>

#include "bench/ratio_reporter.h"
#include "engine3d/services.h"
#include "platform/d3d/d3d_common.h"
#include "platform/ddraw/sdl_ddraw.h"
#include "platform/os/sdl_window.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;
// Fills the 20 x 10 grid of world_of exactly; a larger number would add rows above the grid.
constexpr int kInstances = 200;
// 25 x 10 quads of two triangles give 500 triangles and 1,500 indices over 26 x 11 = 286 vertices,
// well within 16-bit indices.
constexpr int kColumns = 25, kRows = 10; // quads: 500 triangles

// Position, normal and three pairs of texture coordinates, in the order of the vertex format that
// rig() passes to createVertexBuffer. The fields cannot be reordered or added to without changing
// that format and the attribute pointer of the bare OpenGL side.
struct MeshVertex {
    float x, y, z, nx, ny, nz, uv[6];
};
// Twelve floats without padding: rig() copies the whole array into the locked vertex buffer byte
// for byte, and the bare OpenGL side uses this size as its stride.
static_assert(sizeof(MeshVertex) == 48);

// A gently waved grid over [-1, 1] squared, its triangles clockwise on the screen (kept by CULL_CCW).
void make_mesh(std::vector<MeshVertex>* vertices, std::vector<uint16_t>* indices)
{
    // Both bounds are inclusive, since a grid needs one more line of vertices than it has quads in
    // each direction.
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c <= kColumns; ++c) {
            // Column 0 is at x = -1 and column 25 at x = 1; row 0 is at y = 1, so rows run
            // downwards. The winding of the triangles below depends on these directions.
            float x = -1.0f + 2.0f * c / kColumns, y = 1.0f - 2.0f * r / kRows;
            float z = 0.1f * std::sin(3.0f * x) * std::cos(2.0f * y);
            vertices->push_back({x, y, z, 0.0f, 0.3f, -1.0f, {x, y, 0, 0, 0, 0}});
        }
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            // A row holds 26 vertices, so the quad at row 0, column 0 becomes the triangles 0, 1,
            // 27 and 0, 27, 26.
            auto at = [](int rr, int cc) { return static_cast<uint16_t>(rr * (kColumns + 1) + cc); };
            for (uint16_t i :
                {at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r, c), at(r + 1, c + 1), at(r + 1, c)})
                indices->push_back(i);
        }
}

// The world matrix of instance i: a grid of 20 x 10 meshes, each a little larger than its cell.
void world_of(int i, float m[16])
{
    std::memset(m, 0, 16 * sizeof(float));
    const float s = 0.6f;
    m[0] = m[5] = m[10] = s;
    // Row-vector layout: the translation sits in elements 12 to 14. Centres are one unit apart and
    // symmetric about 0, from -9.5 to 9.5 across and -4.5 to 4.5 up. Instance 7 lands at (-2.5,
    // -4.5), instance 27 one row higher. The scaled mesh is 2 x 0.6 = 1.2 units wide, so
    // neighbours overlap.
    m[12] = -9.5f + (i % 20);
    m[13] = -4.5f + static_cast<float>(i / 20);
    m[14] = 12.0f;
    m[15] = 1.0f;
}

// Row-major product for row vectors: the result applies a first, then b. The output must be a
// different array from both inputs, because it is written while they are still being read.
void multiply(const float a[16], const float b[16], float out[16])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
}

// What the benchmarks share: the device objects, the mesh in both its forms and the projection. It
// has no destructor, so the objects behind the raw pointers stay until the process ends.
struct Rig {
    PlatWindow window = 0;
    DDDisplay* dd = nullptr;
    DDSurface* back = nullptr;
    D3DViewport* viewport = nullptr;
    D3DVertexBuffer* mesh = nullptr;
    R3DProgram program;
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    float projection[16];
};

// Built on the first call and returned unchanged after that. The benchmarks call it ahead of their
// timed loops, which keeps window, device and mesh creation out of the figures.
Rig& rig()
{
    static Rig r = [] {
        Rig g;
        // The last argument 0 keeps a driver already named in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        gOs = &kSdlOs;
        gOs->init();
        gD3D = &kGlD3D;
        g.window = gOs->createWindow("bench", kWidth, kHeight, false);
        kSdlDDraw.create(nullptr, &g.dd);
        kSdlDDraw.setCooperativeLevel(g.dd, g.window, DDSCL_NORMAL);
        kSdlDDraw.setDisplayMode(g.dd, kWidth, kHeight, 16);
        // Interval 0 lets buffer swaps return without waiting for the display's refresh.
        SDL_GL_SetSwapInterval(0);
        DDSurfaceDesc d = {};
        d.width = kWidth;
        d.height = kHeight;
        d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        kSdlDDraw.createSurface(g.dd, &d, &g.back);
        // Every benchmark here goes through rig(), so without a device the run ends at once.
        if (kGlD3D.createDevice(g.dd, &d3d_common::kDeviceGuid, g.back, &gD3DDevice) != DD_OK) {
            std::fprintf(stderr, "no 3-D device\n");
            std::exit(1);
        }
        kGlD3D.createViewport(gD3DDevice, &g.viewport);
        kGlD3D.addViewport(gD3DDevice, g.viewport);
        D3DViewportDesc vd = {0, 0, kWidth, kHeight, kWidth / 2.0f, kHeight / 2.0f, 1, 1, 0.1f, 1e11f};
        kGlD3D.setViewport(g.viewport, &vd);
        kGlD3D.setCurrentViewport(gD3DDevice, g.viewport);
        R3D_ProjectionMatrix(
            g.projection, 1.0f, 1e11f, static_cast<float>(std::numbers::pi / 2), 4.0f / 3.0f);
        // With an identity view, the world matrix times the projection is the whole transform,
        // which is what both peers compute for themselves.
        R3D_SetTransform(D3DTRANSFORMSTATE_VIEW, kIdentityMatrix);
        R3D_SetTransform(D3DTRANSFORMSTATE_PROJECTION, g.projection);
        D3DLight* light = nullptr;
        kGlD3D.createLight(gD3DDevice, &light);
        D3DLightDesc ld = {};
        ld.size = kD3DLight2Size;
        ld.type = D3DLIGHT_DIRECTIONAL;
        ld.color = {1, 1, 1, 1};
        ld.direction = {0.3f, -0.5f, 1.0f};
        ld.flags = D3DLIGHT_ACTIVE;
        kGlD3D.setLight(light, &ld);
        kGlD3D.addLight(g.viewport, light);
        D3DMaterial* material = nullptr;
        kGlD3D.createMaterial(gD3DDevice, &material);
        D3DMaterialDesc md
            = {kD3DMaterialSize, {0.8f, 0.6f, 0.4f, 1}, {0.2f, 0.2f, 0.2f, 1}, {}, {}, 0, 0, 0};
        kGlD3D.setMaterial(material, &md);
        // This handle goes into the render program below as the value of its material state, so it
        // has to be fetched before the program is built.
        uint32_t handle = 0;
        kGlD3D.getMaterialHandle(material, gD3DDevice, &handle);
        kGlD3D.setLightState(gD3DDevice, D3DLIGHTSTATE_AMBIENT, 0x00C0C0F0);

        make_mesh(&g.vertices, &g.indices);
        kGlD3D.createVertexBuffer(gD3DDevice, D3DFVF_XYZ | D3DFVF_NORMAL | (3 << D3DFVF_TEXCOUNT_SHIFT),
            static_cast<uint32_t>(g.vertices.size()), 0, &g.mesh);
        void* bytes = nullptr;
        kGlD3D.lockVertexBuffer(g.mesh, &bytes, nullptr);
        std::memcpy(bytes, g.vertices.data(), g.vertices.size() * sizeof(MeshVertex));
        kGlD3D.unlockVertexBuffer(g.mesh);
        // The program a mesh part gets: its states, material, texture, triangles and end.
        for (uint32_t w : {R3DP_RENDERSTATES, 2u, D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD,
                 D3DRENDERSTATE_SPECULARENABLE, 0u, R3DP_STAGESTATES, 2u, D3DTSS_COLOROP, 0u, D3DTOP_MODULATE,
                 D3DTSS_ALPHAOP, 0u, D3DTOP_SELECTARG1, R3DP_LIGHTSTATE, D3DLIGHTSTATE_MATERIAL, handle,
                 R3DP_TEXTURE, 0u, 0u, R3DP_TRIANGLES, static_cast<uint32_t>(g.indices.size() / 3)})
            R3D_ProgramWord(g.program, w);
        // The indices follow their triangle count directly, 1,500 of them for a count of 500, and
        // the end word comes after the last one. A count that disagreed with the indices would put
        // the end word in the wrong place.
        g.program.insert(g.program.end(), g.indices.begin(), g.indices.end());
        R3D_ProgramWord(g.program, R3DP_END);
        return g;
    }();
    return r;
}

// One iteration is a complete frame: clear, then a world transform and a program run for each
// instance, then the wait for the drawing to finish.
void BM_RendererFrame(benchmark::State& state)
{
    Rig& g = rig();
    D3DRect all = {0, 0, kWidth, kHeight};
    float world[16];
    int answered = 0;
    for (auto _ : state) {
        kGlD3D.beginScene(gD3DDevice);
        kGlD3D.clear2(g.viewport, 1, &all, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        for (int i = 0; i < kInstances; ++i) {
            world_of(i, world);
            // Has to come before the program run, which draws with the world transform set last.
            R3D_SetTransform(D3DTRANSFORMSTATE_WORLD, world);
            answered += R3D_RunRenderProgram(g.program, g.mesh, false);
        }
        kGlD3D.endScene(gD3DDevice);
        // OpenGL may return from draw calls before the pixels are done. Waiting here, as the peer
        // does, makes the time cover the drawing and not just the handing over of commands.
        glFinish();
    }
    benchmark::DoNotOptimize(answered);
}

// Calls rig() first because the gl calls need its current context. Shaders, target and buffers are
// made ahead of the loop; only the state calls, the clear and the draws are timed.
void BM_BareGlFrame(benchmark::State& state)
{
    Rig& g = rig();
    const char* vs = "#version 330 core\nlayout(location=0) in vec3 p;uniform mat4 m;"
                     "void main(){gl_Position=m*vec4(p,1.0);}";
    const char* fs = "#version 330 core\nout vec4 c;void main(){c=vec4(0.8,0.6,0.4,1.0);}";
    GLuint program = glCreateProgram();
    for (auto [kind, src] : {std::pair {GL_VERTEX_SHADER, vs}, std::pair {GL_FRAGMENT_SHADER, fs}}) {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        glAttachShader(program, s);
        // A shader still attached is only marked here; it goes away when the program is deleted at
        // the end.
        glDeleteShader(s);
    }
    glLinkProgram(program);
    GLint location = glGetUniformLocation(program, "m");
    GLuint texture, framebuffer, vao, vbo, ebo;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // A 16-bit colour target of the same size as the display mode set in rig(), so both sides fill
    // pixels of the same depth.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB565, kWidth, kHeight, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // The vertex array records the attribute layout and the index buffer binding, so binding it
    // again is all the loop needs before drawing.
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.vertices.size() * sizeof(MeshVertex)),
        g.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Only the position is read, from offset 0; the stride of 48 bytes steps over the normal and
    // the texture coordinates.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
    glGenBuffers(1, &ebo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.indices.size() * 2), g.indices.data(),
        GL_STATIC_DRAW);
    float viewProjection[16], world[16], m[16];
    multiply(kIdentityMatrix, g.projection, viewProjection);
    for (auto _ : state) {
        // The context is shared with the device, which may leave other settings behind, so the
        // state this drawing depends on is set again in each frame.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        glBindVertexArray(vao);
        for (int i = 0; i < kInstances; ++i) {
            world_of(i, world);
            multiply(world, viewProjection, m);
            // GL_FALSE passes the row-major array as it is. OpenGL reads it as columns, which
            // transposes it, so the shader's m * vec4 equals the row vector times the matrix.
            glUniformMatrix4fv(location, 1, GL_FALSE, m);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(g.indices.size()), GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    }
    // The library calls this function anew for each repetition and each trial of the iteration
    // count, so everything made above is released before it returns.
    glBindVertexArray(0);
    glDeleteBuffers(1, &ebo);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
}

constexpr uint32_t kPoints = 100000;

// A fixed formula instead of random numbers, so both transform benchmarks get identical points: x
// within 20 of the centre, y within 15, z from 1 to 49 in steps of a half.
std::vector<D3DVector> points()
{
    std::vector<D3DVector> p(kPoints);
    for (uint32_t i = 0; i < kPoints; ++i)
        p[i] = {std::sin(i * 0.37f) * 20.0f, std::cos(i * 0.11f) * 15.0f, 1.0f + (i % 97) * 0.5f};
    return p;
}

// The matrices stay the same throughout: the world transform is set once, ahead of the loop, and
// each pass handles all 100,000 points.
void BM_TransformVertices(benchmark::State& state)
{
    Rig& g = rig();
    std::vector<D3DVector> in = points();
    std::vector<uint32_t> clip(kPoints);
    float world[16];
    world_of(7, world);
    R3D_SetTransform(D3DTRANSFORMSTATE_WORLD, world);
    for (auto _ : state) {
        // Filled afresh for every pass, so nothing a call may write into the record carries over
        // to the next one.
        D3DTransformData data = {in.data(), nullptr, clip.data(), 0, 0};
        uint32_t offscreen = 0;
        kGlD3D.transformVertices(g.viewport, kPoints, &data, D3DTRANSFORM_CLIPPED, &offscreen);
        benchmark::DoNotOptimize(offscreen);
        benchmark::DoNotOptimize(clip.data());
        benchmark::ClobberMemory();
    }
}

// The peer: the combined matrix, then per point the product and the six plane tests.
void BM_PlainTransformLoop(benchmark::State& state)
{
    Rig& g = rig();
    std::vector<D3DVector> in = points();
    std::vector<uint32_t> clip(kPoints);
    float world[16], wv[16], wvp[16];
    world_of(7, world);
    multiply(world, kIdentityMatrix, wv);
    multiply(wv, g.projection, wvp);
    // Widened once here, so that the products and the plane tests below are done in double.
    double m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = wvp[i];
    for (auto _ : state) {
        // The neutral values of AND and OR. After the loop, a bit left in all means that every
        // point lies outside that plane; a bit in any means that at least one does.
        uint32_t all = ~0u, any = 0;
        for (uint32_t i = 0; i < kPoints; ++i) {
            const D3DVector& v = in[i];
            double c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = v.x * m[k] + v.y * m[4 + k] + v.z * m[8 + k] + m[12 + k];
            // One bit for each plane, comparing x, y and z with w. For c = (-5, 3, 1, 2), x is
            // below -2 and y above 2, which gives 1 | 4 = 5; a point inside all six planes gives
            // 0.
            uint32_t code = (c[0] < -c[3] ? 1u : 0u) | (c[0] > c[3] ? 2u : 0u) | (c[1] > c[3] ? 4u : 0u)
                | (c[1] < -c[3] ? 8u : 0u) | (c[2] < 0.0 ? 0x10u : 0u) | (c[2] > c[3] ? 0x20u : 0u);
            clip[i] = code;
            any |= code;
            all &= code;
        }
        benchmark::DoNotOptimize(all);
        benchmark::DoNotOptimize(any);
        benchmark::DoNotOptimize(clip.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_RendererFrame)->UseRealTime()->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGlFrame)->UseRealTime()->Repetitions(5)->Unit(benchmark::kMillisecond);
// Without UseRealTime the library picks the iteration count by processor time, but RatioReporter
// still compares the real times.
BENCHMARK(BM_TransformVertices)->Repetitions(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTransformLoop)->Repetitions(12)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions exactly; for an unknown name, or a benchmark
    // left out by a filter, printRatio prints nothing. With a goal of 1.5, 12 ms against 10 ms
    // gives 1.200 and is met.
    reporter.printRatio("BM_RendererFrame", "BM_BareGlFrame", 1.5);
    reporter.printRatio("BM_TransformVertices", "BM_PlainTransformLoop", 1.1);
    benchmark::Shutdown();
    return 0;
}
