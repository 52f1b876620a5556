#include "platform/ddraw/gl_present.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/ddraw/gl_surface.h"
#include "platform/os/frame_map.h"

namespace {

struct GlPresent {
    SDL_Window* window;
    SDL_GLContext context;
    GLuint program; // the frame as it is
    GLuint rampProgram; // the frame through the gamma ramp
    GLuint vertexArray;
    GLuint ramp; // 256 x 1 texture of the gamma ramp
    DDGammaRamp uploaded;
};

// One triangle over the whole viewport; v runs downwards so that texture row 0 (the top row) is shown
// at the top.
constexpr const char* kVertexShader = R"(#version 330 core
out vec2 uv;
void main()
{
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = vec2(p.x, 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Two fragment shaders, so that the usual identity ramp costs no lookups: a software rasteriser pays for
// the lookups of even a uniform branch that is not taken.
constexpr const char* kFragmentShader = R"(#version 330 core
in vec2 uv;
out vec4 colour;
uniform sampler2D frame;
void main()
{
    colour = vec4(texture(frame, uv).rgb, 1.0);
}
)";

constexpr const char* kRampFragmentShader = R"(#version 330 core
in vec2 uv;
out vec4 colour;
uniform sampler2D frame;
uniform sampler2D ramp;
void main()
{
    ivec3 i = ivec3(texture(frame, uv).rgb * 255.0 + 0.5);
    colour = vec4(texelFetch(ramp, ivec2(i.r, 0), 0).r, texelFetch(ramp, ivec2(i.g, 0), 0).g,
                  texelFetch(ramp, ivec2(i.b, 0), 0).b, 1.0);
}
)";

GLuint compile(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "display: shader: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint link_program(const char* fragmentShader)
{
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader), fs = compile(GL_FRAGMENT_SHADER, fragmentShader);
    if (!vs || !fs) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The display whose present is open (one at a time), for the dialog device's backdrop.
DDDisplay* gOpenDisplay = nullptr;

GlPresent* present_of(const DDDisplay* display)
{
    return static_cast<GlPresent*>(display->backEnd);
}

void upload_ramp(GlPresent* p, const DDGammaRamp& ramp)
{
    uint16_t texels[256 * 3];
    for (int k = 0; k < 256; ++k) {
        texels[3 * k] = ramp.red[k];
        texels[3 * k + 1] = ramp.green[k];
        texels[3 * k + 2] = ramp.blue[k];
    }
    glBindTexture(GL_TEXTURE_2D, p->ramp);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGB, GL_UNSIGNED_SHORT, texels);
    p->uploaded = ramp;
}

// Draws the primary surface into the window's back buffer, scaled to fit with black bars.
bool draw(DDDisplay* display)
{
    GlPresent* p = present_of(display);
    DDSurface* front = display->primary;
    if (!p || !front)
        return false;
    SDL_GL_MakeCurrent(p->window, p->context);
    GlSurface* g = gl_surface_attach(front, false);
    if (!g)
        return false;
    PLAT_SurfaceGpuCurrent(front);
    if (display->gammaChanged && std::memcmp(&p->uploaded, &display->gamma, sizeof p->uploaded) != 0)
        upload_ramp(p, display->gamma);

    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(p->window, &dw, &dh);
    int32_t w = front->desc.width, h = front->desc.height;
    PLAT_SetFrameSize(w, h); // the pointer is measured in the frame's pixels
    double scale = std::min(static_cast<double>(dw) / w, static_cast<double>(dh) / h);
    int vw = static_cast<int>(std::lround(w * scale)), vh = static_cast<int>(std::lround(h * scale));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    int vx = (dw - vw) / 2, vy = (dh - vh) / 2;
    // Only the letterbox bars around the frame are cleared (x, y, width, height); the frame covers the rest.
    const int bars[4][4]
        = {{0, 0, vx, dh}, {vx + vw, 0, dw - vx - vw, dh}, {vx, 0, vw, vy}, {vx, vy + vh, vw, dh - vy - vh}};
    glClearColor(0, 0, 0, 1);
    glEnable(GL_SCISSOR_TEST);
    for (const int* bar : bars) {
        if (bar[2] <= 0 || bar[3] <= 0)
            continue;
        glScissor(bar[0], bar[1], bar[2], bar[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glViewport(vx, vy, vw, vh);

    GLint filter = (vw == w && vh == h) ? GL_NEAREST : GL_LINEAR;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, p->ramp);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, g->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glUseProgram(display->gammaChanged ? p->rampProgram : p->program);
    glBindVertexArray(p->vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    return true;
}

} // namespace

// The OpenGL driver is unloaded when SDL shuts down, and what it allocated then shows as leaks of an
// unknown module in sanitizer builds. Programs with the real back ends therefore leave leak checking to
// the unit tests, which run every game and platform path without the driver.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

bool gl_present_open(DDDisplay* display, SDL_Window* window)
{
    if (display->backEnd)
        return true;
    if (!window)
        return false;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        std::fprintf(stderr, "display: no OpenGL 3.3 context: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(1);
    auto* p = new GlPresent {};
    p->window = window;
    p->context = context;
    p->program = link_program(kFragmentShader);
    p->rampProgram = link_program(kRampFragmentShader);
    if (!p->program || !p->rampProgram) {
        glDeleteProgram(p->program);
        glDeleteProgram(p->rampProgram);
        SDL_GL_DeleteContext(context);
        delete p;
        return false;
    }
    for (GLuint program : {p->program, p->rampProgram}) {
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "frame"), 0);
        glUniform1i(glGetUniformLocation(program, "ramp"), 1);
    }
    glGenVertexArrays(1, &p->vertexArray);
    glGenTextures(1, &p->ramp);
    glBindTexture(GL_TEXTURE_2D, p->ramp);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, 256, 1, 0, GL_RGB, GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    display->backEnd = p;
    gOpenDisplay = display;
    upload_ramp(p, display->gamma);
    return true;
}

void gl_present_close(DDDisplay* display)
{
    GlPresent* p = present_of(display);
    if (!p)
        return;
    SDL_GL_MakeCurrent(p->window, p->context);
    glDeleteTextures(1, &p->ramp);
    glDeleteVertexArrays(1, &p->vertexArray);
    glDeleteProgram(p->program);
    glDeleteProgram(p->rampProgram);
    SDL_GL_MakeCurrent(p->window, nullptr);
    SDL_GL_DeleteContext(p->context);
    delete p;
    display->backEnd = nullptr;
    if (gOpenDisplay == display)
        gOpenDisplay = nullptr;
}

void gl_present_show(DDDisplay* display)
{
    if (draw(display))
        SDL_GL_SwapWindow(present_of(display)->window);
}

bool gl_present_read_window(
    DDDisplay* display, int32_t* width, int32_t* height, std::vector<uint32_t>* pixels)
{
    if (!draw(display))
        return false;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(present_of(display)->window, &dw, &dh);
    std::vector<uint8_t> rgba(static_cast<size_t>(dw) * dh * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    *width = dw;
    *height = dh;
    pixels->assign(static_cast<size_t>(dw) * dh, 0);
    for (int y = 0; y < dh; ++y) {
        const uint8_t* row = rgba.data() + static_cast<size_t>(dh - 1 - y) * dw * 4; // GL rows run bottom-up
        for (int x = 0; x < dw; ++x)
            (*pixels)[static_cast<size_t>(y) * dw + x]
                = (uint32_t {row[4 * x]} << 16) | (uint32_t {row[4 * x + 1]} << 8) | row[4 * x + 2];
    }
    return true;
}

bool gl_present_draw_backdrop(SDL_Window* window)
{
    GlPresent* p = gOpenDisplay ? present_of(gOpenDisplay) : nullptr;
    return p && p->window == window && draw(gOpenDisplay);
}

bool gl_present_ready(const DDDisplay* display)
{
    return display && display->backEnd;
}
