// One present of a CPU-written 16-bit frame through the display device (lock, window copy, upload,
// draw, swap) against a minimal SDL2 + OpenGL program that uploads and draws the same pixels; and the
// rectangle copy of 16- and 32-bit bitmaps against memcpy of the same rows. Headless under SDL's
// offscreen driver; times are wall-clock, since the software rasteriser works on threads of its own. The
// presents are repeated and each side's fastest repetition is compared, which is the least disturbed by
// the rest of the machine (pass --benchmark_enable_random_interleaving=true to interleave them too).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Two pairs are timed here: a whole present through our device against bare OpenGL, and our
// rectangle copy against memcpy. Each present benchmark owns its window and tears it down again,
// while the video system is started once for both. The reporter collects the times during the run,
// and the ratios are printed from it afterwards. The macro must come before the header, which
// declares the OpenGL functions only when it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/blit_rect.h"
#include "platform/ddraw/sdl_ddraw.h"
#include "platform/os/sdl_window.h"

namespace {

void ensure_video()
{
    // The static's initialiser runs once however many benchmarks call this. The 0 in setenv leaves
    // a driver already named in the environment alone.
    static bool started = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        gOs = &kSdlOs;
        return gOs->init();
    }();
    (void)started;
}

void BM_DevicePresent(benchmark::State& state)
{
    ensure_video();
    const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
    PlatWindow window = gOs->createWindow("bench", w, h, false);
    DDDisplay* dd = nullptr;
    kSdlDDraw.create(nullptr, &dd);
    kSdlDDraw.setCooperativeLevel(dd, window, DDSCL_NORMAL);
    kSdlDDraw.setDisplayMode(dd, w, h, 16);
    // The swap interval belongs to the current context, so this comes after the display is set up.
    // Zero stops swaps from waiting for the screen's refresh, which would hide the real cost.
    SDL_GL_SetSwapInterval(0);
    DDSurfaceDesc d = {};
    d.caps = DDSCAPS_PRIMARYSURFACE;
    DDSurface *primary = nullptr, *back = nullptr;
    kSdlDDraw.createSurface(dd, &d, &primary);
    // Cleared so that nothing of the primary surface's description carries over into the second
    // one.
    d = {};
    d.width = w;
    d.height = h;
    d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    kSdlDDraw.createSurface(dd, &d, &back);
    DDRect whole = {0, 0, w, h};
    uint16_t value = 0;
    for (auto _ : state) {
        DDSurfaceDesc locked;
        kSdlDDraw.lock(back, nullptr, &locked, 0);
        // Rows are stepped by the pitch the lock returns, which may exceed the w * 2 bytes of
        // pixels. The fill byte changes with each frame: 1 makes every pixel 0x0101, and the
        // values repeat after 256 frames.
        for (int32_t y = 0; y < h; ++y)
            std::memset(locked.bits + y * locked.pitch, value & 0xFF, static_cast<size_t>(w) * 2);
        kSdlDDraw.unlock(back, nullptr);
        kSdlDDraw.blt(primary, &whole, back, &whole);
        kSdlDDraw.show(dd);
        // Waits until the drawing is really done; otherwise queued work would slip out of the
        // measured time.
        glFinish();
        ++value;
    }
    kSdlDDraw.release(dd);
    gOs->destroyWindow(window);
}

// The peer: its own window and context, one 5-6-5 texture, a textured triangle over the window.
void BM_MinimalGlPresent(benchmark::State& state)
{
    ensure_video();
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    // SDL reads these attributes when it creates the window and context, so they are set first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("peer", 0, 0, w, h, SDL_WINDOW_OPENGL);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(0);
    // No vertex buffer is needed: vertex numbers 0, 1 and 2 give p = (0,0), (2,0), (0,2), which
    // become (-1,-1), (3,-1), (-1,3), a triangle that covers the whole window. The 1.0 - p.y turns
    // the image over so that the first row of pixels appears at the top.
    const char* vs
        = "#version 330 core\nout vec2 uv;void main(){vec2 p=vec2((gl_VertexID<<1)&2,gl_VertexID&2);"
          "uv=vec2(p.x,1.0-p.y);gl_Position=vec4(p*2.0-1.0,0,1);}";
    const char* fs
        = "#version 330 core\nin vec2 uv;out vec4 c;uniform sampler2D t;void main(){c=texture(t,uv);}";
    GLuint program = glCreateProgram();
    for (auto [kind, src] : {std::pair {GL_VERTEX_SHADER, vs}, std::pair {GL_FRAGMENT_SHADER, fs}}) {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        glAttachShader(program, s);
    }
    glLinkProgram(program);
    GLuint vao, texture;
    // A core profile context draws only with a vertex array object bound, even an empty one.
    glGenVertexArrays(1, &vao);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Only the storage is made here; the loop refills it without allocating again.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB565, w, h, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
    // The default minifying filter expects mipmaps, and with this single level the texture would
    // count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    std::vector<uint16_t> pixels(static_cast<size_t>(w) * h);
    uint16_t value = 0;
    for (auto _ : state) {
        std::memset(pixels.data(), value & 0xFF, pixels.size() * 2);
        glBindTexture(GL_TEXTURE_2D, texture);
        // OpenGL assumes rows aligned to 4 bytes. Widths of 640 and 1920 give 1,280 and 3,840
        // bytes, so the tightly packed rows match; an odd width would need another unpack
        // alignment.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels.data());
        glViewport(0, 0, w, h);
        glUseProgram(program);
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        SDL_GL_SwapWindow(window);
        glFinish();
        ++value;
    }
    glDeleteTextures(1, &texture);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

constexpr int16_t kBlitW = 640, kBlitH = 480;

void BM_BlitRect(benchmark::State& state)
{
    const int16_t depth = static_cast<int16_t>(state.range(0));
    RBM* source = RBM_AllocBitmap(kBlitW, kBlitH, depth, RBMF_CHUNKY | RBMF_NOMASK);
    RBM* destination = RBM_AllocBitmap(kBlitW, kBlitH, depth, RBMF_CHUNKY | RBMF_NOMASK);
    for (auto _ : state) {
        RBM_BlitRect(source, destination, 0, 0, 0, 0, kBlitW, kBlitH);
        benchmark::DoNotOptimize(destination->pixels);
        // Makes the compiler treat the copied pixels as read, so the writes must really happen in
        // every round.
        benchmark::ClobberMemory();
    }
    RBM_FreeBitmap(source);
    RBM_FreeBitmap(destination);
}

void BM_MemcpyRows(benchmark::State& state)
{
    const int bytes = static_cast<int>(state.range(0)) / 8;
    const size_t pitch = static_cast<size_t>(kBlitW) * bytes;
    std::vector<uint8_t> source(pitch * kBlitH), destination(pitch * kBlitH);
    for (auto _ : state) {
        // Copied row by row, since a rectangle copy cannot in general take the bitmap as one
        // block. At 16 bits a row is 640 * 2 = 1,280 bytes.
        for (int y = 0; y < kBlitH; ++y)
            std::memcpy(destination.data() + y * pitch, source.data() + y * pitch, pitch);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_DevicePresent)
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->UseRealTime()
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimalGlPresent)
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->UseRealTime()
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitRect)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyRows)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's fastest time per iteration over its repetitions for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // The key leaves out the suffixes for repetitions and real time, giving
                // BM_DevicePresent/640/480, the form main asks for.
                std::string name = run.run_name.function_name + "/" + run.run_name.args;
                // emplace keeps an existing entry, so the first repetition stores its time and
                // later ones can only lower it. Times are in the benchmark's own unit; both sides
                // of a ratio must use the same one.
                auto [it, added] = times.emplace(name, run.GetAdjustedRealTime());
                if (!added)
                    it->second = std::min(it->second, run.GetAdjustedRealTime());
            }
    }
    std::map<std::string, double> times;
};

void print_ratio(const RatioReporter& reporter, const std::string& ours, const std::string& peer)
{
    auto o = reporter.times.find(ours), p = reporter.times.find(peer);
    // A benchmark that was filtered out or failed has no entry, and then no ratio is printed. The
    // last test avoids dividing by zero.
    if (o == reporter.times.end() || p == reporter.times.end() || p->second <= 0)
        return;
    std::printf("ratio %s / %s: %.2f\n", ours.c_str(), peer.c_str(), o->second / p->second);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"640/480", "1920/1080"})
        print_ratio(
            reporter, std::string("BM_DevicePresent/") + size, std::string("BM_MinimalGlPresent/") + size);
    for (const char* depth : {"16", "32"})
        print_ratio(reporter, std::string("BM_BlitRect/") + depth, std::string("BM_MemcpyRows/") + depth);
    benchmark::Shutdown();
    return 0;
}
