/*
 * Gives a surface a GL texture with a framebuffer on it, and moves pixels between that copy and
 * the surface's CPU memory. The copy is made on the first attach, which also installs the hook
 * table through which download, upload, copy and release are reached. The address of that table
 * doubles as the mark that a surface's gpuData belongs to this back end. A GL context must be
 * current for everything here except the plain lookup.
 */
#include "platform/ddraw/gl_surface.h"

#include <cstdio>

// Orientation: row 0 of the texture holds the surface's top row, so uploads and read-backs are straight
// row copies in both directions. The 3-D pass keeps to that by rendering y-flipped (the device negates y
// after the projection and swaps the winding, and viewports and scissors are taken as given, y counting
// from the top row), and the present samples the texture with v reversed.

namespace {

// How GL stores the texture (internalFormat) and how the CPU pixels are laid out in a transfer
// (format, type).
struct GlFormat {
    GLenum internalFormat, format, type;
};

bool gl_format(const DDPixelFormat& f, GlFormat* out)
{
    // The _REV types put the first component in the lowest bits, so with GL_BGRA blue is lowest
    // and alpha highest, as the masks 0x7C00 and 0x8000 require. A 32-bit format without alpha is
    // stored as RGB8 but still transferred as four bytes a pixel.
    if (f.bitCount == 16 && f.redMask == 0xF800 && f.greenMask == 0x07E0 && f.blueMask == 0x001F)
        *out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    else if (f.bitCount == 16 && f.redMask == 0x7C00 && f.alphaMask == 0x8000)
        *out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    else if (f.bitCount == 16 && f.redMask == 0x0F00 && f.alphaMask == 0xF000)
        *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    else if (f.bitCount == 24 && f.redMask == 0xFF0000)
        *out = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
    else if (f.bitCount == 32 && f.redMask == 0xFF0000)
        *out = {f.alphaMask ? GLenum(GL_RGBA8) : GLenum(GL_RGB8), GL_BGRA, GL_UNSIGNED_BYTE};
    else
        return false;
    return true;
}

void set_row_length(GLenum rowLength, GLenum alignment, const DDSurface* s)
{
    int32_t bpp = PLAT_BytesPerPixel(s->desc.format);
    // GL counts a row in pixels, the pitch is in bytes: 1280 bytes at 2 bytes a pixel give 640.
    // Alignment 1 stops GL from rounding rows up further.
    glPixelStorei(rowLength, s->desc.pitch / bpp);
    glPixelStorei(alignment, 1);
}

void download(DDSurface* s)
{
    GlSurface* g = gl_surface_of(s);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g->framebuffer);
    set_row_length(GL_PACK_ROW_LENGTH, GL_PACK_ALIGNMENT, s);
    glReadPixels(0, 0, s->desc.width, s->desc.height, g->format, g->type, s->memory);
    // The row length is context-wide state; left set, it would skew later transfers that expect
    // tightly packed rows, such as the present's window read-back.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

// The pixels must be laid out with the surface's own pitch, since the row length is taken from it.
void upload(DDSurface* s, const uint8_t* pixels)
{
    GlSurface* g = gl_surface_of(s);
    glBindTexture(GL_TEXTURE_2D, g->texture);
    set_row_length(GL_UNPACK_ROW_LENGTH, GL_UNPACK_ALIGNMENT, s);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, s->desc.width, s->desc.height, g->format, g->type, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

bool copy(DDSurface* destination, DDSurface* source)
{
    GlSurface* src = gl_surface_of(source);
    // The source must already have a GPU copy, while the destination gets one here if it lacks it.
    // That can stay behind even when the sizes differ and the copy is refused.
    GlSurface* dst = gl_surface_attach(destination, false);
    if (!src || !dst || destination->desc.width != source->desc.width
        || destination->desc.height != source->desc.height)
        return false;
    // Bound only after the attach, which binds its own framebuffer when it builds one.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, src->framebuffer);
    glBindTexture(GL_TEXTURE_2D, dst->texture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, source->desc.width, source->desc.height);
    return true;
}

void release(DDSurface* s)
{
    GlSurface* g = gl_surface_of(s);
    if (!g)
        return;
    // Nothing is read back first, so pixels that exist only on the GPU are lost.
    glDeleteFramebuffers(1, &g->framebuffer);
    glDeleteTextures(1, &g->texture);
    if (g->depth)
        glDeleteRenderbuffers(1, &g->depth);
    if (g->keyMask)
        glDeleteTextures(1, &g->keyMask);
    delete g;
    s->gpuData = nullptr;
    // From here gl_surface_of answers null, so a second release does nothing and a later attach
    // starts afresh.
    s->gpu = nullptr;
    s->newer = DDNewer::InStep;
}

const DDGpuHooks kGlHooks = {download, upload, copy, release};

// Allocates the storage without contents and tells whether it can be rendered to. It can run again
// on the same names, which replaces the storage.
bool make_texture(GlSurface* g, const DDSurface* s)
{
    glBindTexture(GL_TEXTURE_2D, g->texture);
    glTexImage2D(
        GL_TEXTURE_2D, 0, g->internalFormat, s->desc.width, s->desc.height, 0, g->format, g->type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, g->framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g->texture, 0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

} // namespace

GlSurface* gl_surface_of(const DDSurface* surface)
{
    // The hook check guards the cast: gpuData set under another table is not a GlSurface.
    return surface && surface->gpu == &kGlHooks ? static_cast<GlSurface*>(surface->gpuData) : nullptr;
}

GlSurface* gl_surface_attach(DDSurface* surface, bool withDepth)
{
    GlSurface* g = gl_surface_of(surface);
    // Noted before anything is built, so that the completeness check below runs only when the
    // framebuffer has changed.
    bool changed = !g || (withDepth && !g->depth);
    if (!g) {
        GlFormat f;
        if (!gl_format(surface->desc.format, &f))
            return nullptr;
        g = new GlSurface {0, 0, 0, f.internalFormat, f.format, f.type};
        glGenTextures(1, &g->texture);
        glGenFramebuffers(1, &g->framebuffer);
        // A 5-6-5 target that cannot be rendered to is kept in 8 bits a channel; the transfers convert.
        if (!make_texture(g, surface) && g->internalFormat == GL_RGB565) {
            // Only the storage changes; format and type still describe the 5-6-5 CPU pixels.
            g->internalFormat = GL_RGB8;
            make_texture(g, surface);
        }
        surface->gpu = &kGlHooks;
        surface->gpuData = g;
        // The new texture has no defined contents until the first upload.
        surface->newer = DDNewer::Cpu;
    }
    // Also reached by a surface first attached without depth; a depth buffer once added stays
    // until release.
    if (withDepth && !g->depth) {
        glGenRenderbuffers(1, &g->depth);
        glBindRenderbuffer(GL_RENDERBUFFER, g->depth);
        glRenderbufferStorage(
            GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, surface->desc.width, surface->desc.height);
        glBindFramebuffer(GL_FRAMEBUFFER, g->framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, g->depth);
    }
    if (changed) {
        glBindFramebuffer(GL_FRAMEBUFFER, g->framebuffer);
        // An incomplete framebuffer is only reported; the caller still gets the surface.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            std::fprintf(stderr, "display: framebuffer of a %dx%d surface is incomplete\n",
                surface->desc.width, surface->desc.height);
    }
    return g;
}
