/*
 * Holds surface pixels in CPU memory, fills and copies them, and tracks where a surface's present
 * content is. That state is `newer`, the GPU hooks, and the copySource/copyTarget pair of a
 * whole-surface copy not made yet. An operation that reads pixels first calls
 * PLAT_SurfaceCpuCurrent; one that writes them calls PLAT_SurfaceCpuWriting and marks the write
 * with PLAT_SurfaceCpuWrote. Without the first two, GPU drawing or a pending copy would be missed;
 * without the mark, the GPU copy would stay out of date. Flips and whole same-size blits go
 * through copy_whole instead.
 */
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/ddraw/ddraw_common.h"

// CPU surfaces and their pixel operations, shared by every back end. Rectangles are checked against the
// surface and a bad one fails the call, so no operation writes outside a surface.

namespace {

// An empty or reversed rectangle fails too. On a 640-wide surface left 639, right 640 passes,
// while left 640, right 640 does not.
bool rect_inside(const DDRect& r, const DDSurface* s)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= s->desc.width
        && r.bottom <= s->desc.height;
}

DDRect whole(const DDSurface* s)
{
    return {0, 0, s->desc.width, s->desc.height};
}

int32_t bpp_of(const DDSurface* s)
{
    return PLAT_BytesPerPixel(s->desc.format);
}

// Checks nothing, so callers test the rectangle with rect_inside first. A 16-bit surface 100
// pixels wide has a pitch of 112 * 2 = 224 bytes, which puts pixel (3, 2) at 2 * 224 + 3 * 2 =
// 454.
uint8_t* at(DDSurface* s, int32_t x, int32_t y)
{
    return s->memory + static_cast<size_t>(y) * s->desc.pitch + static_cast<size_t>(x) * bpp_of(s);
}

// Lowest byte first: 0x112233 in three bytes is stored as 33 22 11, and read_pixel puts it
// together the same way.
void write_pixel(uint8_t* p, int32_t bytes, uint32_t v)
{
    for (int32_t i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool same_format(const DDSurface* a, const DDSurface* b)
{
    const DDPixelFormat &x = a->desc.format, &y = b->desc.format;
    return x.bitCount == y.bitCount && x.redMask == y.redMask && x.greenMask == y.greenMask
        && x.blueMask == y.blueMask && x.alphaMask == y.alphaMask
        && (x.flags & DDPF_ZBUFFER) == (y.flags & DDPF_ZBUFFER);
}

DDSurface* new_surface(DDDisplay* display, const DDSurfaceDesc& desc)
{
    int32_t bpp = PLAT_BytesPerPixel(desc.format);
    // A format without a whole number of bytes per pixel has a size of 0 and is refused. The limit
    // keeps the pitch within 16384 * 4 = 65536 bytes and the memory within 1 GiB.
    if (bpp <= 0 || desc.width <= 0 || desc.height <= 0 || desc.width > 16384 || desc.height > 16384)
        return nullptr;
    auto* s = new DDSurface {};
    s->display = display;
    s->desc = desc;
    s->desc.pitch = PLAT_SurfacePitch(desc.width, bpp);
    s->desc.bits = nullptr;
    s->desc.hasFormat = true;
    s->memorySize = static_cast<size_t>(s->desc.pitch) * desc.height;
    s->memory = new uint8_t[s->memorySize]();
    display->surfaces.push_back(s);
    return s;
}

// Ends a pending copy into the surface without making it: its content is about to be replaced whole.
void drop_pending_copy(DDSurface* destination)
{
    // Both ends are cleared together; a link left on one side would later start a copy through a
    // surface that may be gone.
    if (DDSurface* source = destination->copySource) {
        source->copyTarget = nullptr;
        destination->copySource = nullptr;
    }
}

// Makes the pending copy into the surface: the source's CPU memory has held its content since the copy.
void make_pending_copy(DDSurface* destination)
{
    DDSurface* source = destination->copySource;
    if (!source)
        return;
    drop_pending_copy(destination);
    std::memcpy(destination->memory, source->memory, std::min(destination->memorySize, source->memorySize));
    PLAT_SurfaceCpuWrote(destination);
}

// The order matters. A pending copy that reads this memory is made while the memory still exists,
// and the GPU copy is released while the hook can still look at the surface. After that the
// pointers to it are cleared: the list entry, the z-buffer pointers of other surfaces, and the
// display's primary, so that create_surface accepts a new one.
void delete_surface(DDSurface* s)
{
    if (s->copyTarget)
        make_pending_copy(s->copyTarget);
    drop_pending_copy(s);
    if (s->gpu && s->gpu->release)
        s->gpu->release(s);
    auto& list = s->display->surfaces;
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
    for (DDSurface* other : list)
        if (other->zbuffer == s)
            other->zbuffer = nullptr;
    if (s->display->primary == s)
        s->display->primary = nullptr;
    delete[] s->memory;
    delete s;
}

// The whole-surface copy of a flip or a same-size window copy: on the GPU when that copy is the newer one,
// otherwise left pending, so that a present can upload the source's pixels without copying them first.
void copy_whole(DDSurface* destination, DDSurface* source)
{
    // The whole destination is replaced: neither its old content nor its GPU copy need be brought over.
    // Whatever still reads its memory through a pending copy gets that memory first.
    drop_pending_copy(destination);
    if (destination->copyTarget)
        make_pending_copy(destination->copyTarget);
    if (source->newer == DDNewer::Gpu && source->gpu && source->gpu->copy
        && source->gpu->copy(destination, source)) {
        PLAT_SurfaceGpuWrote(destination);
        return;
    }
    // Also settles a pending copy into the source itself, so copies never form a chain. The source
    // has room for one reader, so an earlier one gets its pixels now. A second flip with no
    // drawing in between copies no bytes, because the drop at the top has already unlinked the
    // primary from the back buffer.
    PLAT_SurfaceCpuCurrent(source);
    if (source->copyTarget)
        make_pending_copy(source->copyTarget);
    source->copyTarget = destination;
    destination->copySource = source;
}

} // namespace

int32_t PLAT_BytesPerPixel(const DDPixelFormat& format)
{
    if (format.bitCount == 0 || format.bitCount > 32 || format.bitCount % 8)
        return 0;
    return static_cast<int32_t>(format.bitCount / 8);
}

int32_t PLAT_SurfacePitch(int32_t width, int32_t bytesPerPixel)
{
    // For 641 pixels of 2 bytes: 656 / 16 = 41 groups, and 41 * 16 * 2 = 1312 bytes.
    return (width + 15) / 16 * 16 * bytesPerPixel;
}

void PLAT_SurfaceCpuCurrent(DDSurface* surface)
{
    // While a copy is pending, `newer` still speaks of the content being replaced, so the pending
    // copy is settled first and the GPU copy is not read back.
    if (surface->copySource) {
        make_pending_copy(surface);
        return;
    }
    if (surface->newer == DDNewer::Gpu && surface->gpu && surface->gpu->download) {
        // The read-back changes the memory that a pending copy reads.
        if (surface->copyTarget)
            make_pending_copy(surface->copyTarget);
        surface->gpu->download(surface);
        surface->newer = DDNewer::InStep;
    }
}

// The present content is fetched although a write follows, because the write may cover only part
// of the surface. The pending reader goes first: it must get the pixels as they were when its copy
// was asked for.
void PLAT_SurfaceCpuWriting(DDSurface* surface)
{
    if (surface->copyTarget)
        make_pending_copy(surface->copyTarget);
    PLAT_SurfaceCpuCurrent(surface);
}

void PLAT_SurfaceGpuCurrent(DDSurface* surface)
{
    if (!surface->gpu || !surface->gpu->upload)
        return;
    if (DDSurface* source = surface->copySource) {
        // The pending copy goes straight from the source's memory to the GPU; this surface's own memory
        // is now the older copy and is read back when it is needed.
        surface->gpu->upload(surface, source->memory);
        drop_pending_copy(surface);
        surface->newer = DDNewer::Gpu;
        return;
    }
    if (surface->newer == DDNewer::Cpu) {
        surface->gpu->upload(surface, surface->memory);
        surface->newer = DDNewer::InStep;
    }
}

void PLAT_SurfaceCpuWrote(DDSurface* surface)
{
    ++surface->writeCount;
    if (surface->gpu)
        surface->newer = DDNewer::Cpu;
}

void PLAT_SurfaceGpuWrote(DDSurface* surface)
{
    surface->newer = DDNewer::Gpu;
}

// Channels are cut to the width of their mask, not rounded, and a channel without a mask is
// dropped. 0xFF8040 in 5-6-5 gives red 0xFF >> 3 = 31, green 0x80 >> 2 = 32 and blue 0x40 >> 3 =
// 8, together 0xFC08.
uint32_t PLAT_PackColor(const DDPixelFormat& format, uint32_t argb)
{
    const uint32_t masks[4] = {format.alphaMask, format.redMask, format.greenMask, format.blueMask};
    uint32_t pixel = 0;
    for (int c = 0; c < 4; ++c) {
        uint32_t mask = masks[c];
        if (!mask)
            continue;
        int shift = std::countr_zero(mask);
        int width = std::popcount(mask);
        uint32_t v = (argb >> (24 - 8 * c)) & 0xFF;
        v = width >= 8 ? v << (width - 8) : v >> (8 - width);
        pixel |= (v << shift) & mask;
    }
    return pixel;
}

namespace ddraw_common {

uint32_t read_pixel(const uint8_t* p, int32_t bytes)
{
    uint32_t v = 0;
    for (int32_t i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

uint32_t unpack_rgb(const DDPixelFormat& format, uint32_t pixel)
{
    const uint32_t masks[3] = {format.redMask, format.greenMask, format.blueMask};
    uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c) {
        uint32_t mask = masks[c];
        if (!mask)
            continue;
        int width = std::popcount(mask);
        uint32_t v = (pixel & mask) >> std::countr_zero(mask);
        // Bit replication (5 bits abcde give abcdeabc), as GPUs widen normalised channels.
        uint32_t wide = 0;
        // For the 5-bit value 22 two rounds give 22 * 32 + 22 = 726 in 10 bits, and dropping the
        // low 2 leaves 181. The full value 31 becomes 255, where a plain shift by 3 would stop at
        // 248.
        int bits = 0;
        while (bits < 8) {
            wide = (wide << width) | v;
            bits += width;
        }
        rgb |= ((wide >> (bits - 8)) & 0xFF) << (16 - 8 * c);
    }
    return rgb;
}

DDResult create_surface(DDDisplay* display, const DDSurfaceDesc* desc, DDSurface** surface)
{
    if (!display || !desc || !surface)
        return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    DDSurfaceDesc d = *desc;
    bool primary = d.caps & DDSCAPS_PRIMARYSURFACE;
    // A display has one primary at a time. Its size comes from the mode or the window and its
    // format from the display, whatever the description says.
    if (primary) {
        if (display->primary)
            return DDERR_GENERIC;
        // Full screen: the display mode. In a window: the window's client area.
        bool fullscreen = display->cooperativeFlags & DDSCL_EXCLUSIVE;
        PlatRect outer, client;
        if (fullscreen && display->modeBitCount) {
            d.width = display->modeWidth;
            d.height = display->modeHeight;
        } else if (display->window && gOs->getWindowRect(display->window, &outer, &client)) {
            d.width = client.right - client.left;
            d.height = client.bottom - client.top;
        } else {
            return DDERR_GENERIC;
        }
        d.hasFormat = false;
        d.caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    }
    if (!d.hasFormat) {
        DDSurfaceDesc mode;
        get_display_mode(display, &mode);
        d.format = mode.format;
    }
    if (!(d.caps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY)))
        d.caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    d.backBufferCount = 0;
    DDSurface* root = new_surface(display, d);
    if (!root)
        return DDERR_INVALIDPARAMS;
    if (primary) {
        display->primary = root;
        // One back buffer is made however many are asked for. It takes the root's size and format,
        // which new_surface has just accepted, so the result needs no null test. The count is read
        // from `desc` because the local copy has been cleared.
        if ((desc->caps & DDSCAPS_FLIP) && desc->backBufferCount > 0) {
            DDSurfaceDesc b = root->desc;
            b.caps = DDSCAPS_BACKBUFFER | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM
                | (desc->caps & DDSCAPS_3DDEVICE);
            DDSurface* back = new_surface(display, b);
            back->chainOwner = root;
            root->attached = back;
            root->desc.caps |= DDSCAPS_FRONTBUFFER;
        }
    } else if ((d.caps & DDSCAPS_MIPMAP) && (d.caps & DDSCAPS_COMPLEX)) {
        int32_t levels = d.mipCount;
        DDSurface* level = root;
        int32_t w = d.width, h = d.height;
        // Both sides halve and stop at 1: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1. The count
        // includes the root, so a mipCount of 2 gives only 8 x 2 and 4 x 1.
        for (int32_t n = 1; (levels <= 0 || n < levels) && (w > 1 || h > 1); ++n) {
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            DDSurfaceDesc m = root->desc;
            m.width = w;
            m.height = h;
            m.caps = root->desc.caps & ~DDSCAPS_COMPLEX;
            DDSurface* next = new_surface(display, m);
            // The levels form a line through `attached`, but each names the root as its owner,
            // which is the mark release_surface follows.
            next->chainOwner = root;
            level->attached = next;
            level = next;
        }
    }
    *surface = root;
    return DD_OK;
}

void release_surface(DDSurface* surface)
{
    if (!surface)
        return;
    // Read before the surface is freed. The walk frees surfaces that have a chainOwner; a z-buffer
    // hangs on its own pointer and is not released here.
    DDSurface* next = surface->attached;
    delete_surface(surface);
    while (next && next->chainOwner) {
        DDSurface* after = next->attached;
        delete_surface(next);
        next = after;
    }
}

// Goes one step down: a caller walks a mip chain by asking each level in turn, and the last one
// answers DDERR_NOTFOUND. A request with the z-buffer bit looks only at the z-buffer; otherwise
// the attached surface must have all the caps asked for.
DDResult get_attached_surface(DDSurface* surface, uint32_t caps, DDSurface** attached)
{
    if (!surface || !attached)
        return DDERR_INVALIDPARAMS;
    *attached = nullptr;
    if (caps & DDSCAPS_ZBUFFER) {
        *attached = surface->zbuffer;
    } else if (surface->attached && (surface->attached->desc.caps & caps) == caps) {
        *attached = surface->attached;
    }
    return *attached ? DD_OK : DDERR_NOTFOUND;
}

// Keeps a pointer without taking ownership, and the sizes must match exactly. delete_surface
// clears the pointer when the z-buffer is freed.
DDResult add_attached_surface(DDSurface* surface, DDSurface* zbuffer)
{
    if (!surface || !zbuffer || !(zbuffer->desc.caps & DDSCAPS_ZBUFFER))
        return DDERR_INVALIDPARAMS;
    if (zbuffer->desc.width != surface->desc.width || zbuffer->desc.height != surface->desc.height)
        return DDERR_INVALIDPARAMS;
    surface->zbuffer = zbuffer;
    return DD_OK;
}

DDResult get_surface_desc(DDSurface* surface, DDSurfaceDesc* desc)
{
    if (!surface || !desc)
        return DDERR_INVALIDPARAMS;
    *desc = surface->desc;
    desc->bits = nullptr;
    return DD_OK;
}

DDResult lock(DDSurface* surface, const DDRect* rect, DDSurfaceDesc* desc, uint32_t flags)
{
    if (!surface || !desc)
        return DDERR_INVALIDPARAMS;
    if (surface->lost)
        return DDERR_SURFACELOST;
    DDRect r = rect ? *rect : whole(surface);
    if (!rect_inside(r, surface))
        return DDERR_INVALIDRECT;
    // A writing lock marks the write at once, before the caller has touched a pixel, and unlock
    // marks nothing. A read-only lock does not settle a pending copy that reads this memory, so
    // nothing may be written through it.
    if (flags & DDLOCK_READONLY) {
        PLAT_SurfaceCpuCurrent(surface);
    } else {
        PLAT_SurfaceCpuWriting(surface);
        PLAT_SurfaceCpuWrote(surface);
    }
    ++surface->lockCount;
    *desc = surface->desc;
    desc->bits = at(surface, r.left, r.top);
    return DD_OK;
}

// The rectangle is ignored: locks are only counted, so each lock needs its own unlock.
DDResult unlock(DDSurface* surface, const DDRect*)
{
    if (!surface)
        return DDERR_INVALIDPARAMS;
    if (surface->lockCount <= 0)
        return DDERR_NOTLOCKED;
    --surface->lockCount;
    return DD_OK;
}

DDResult restore(DDSurface* surface)
{
    if (!surface)
        return DDERR_INVALIDPARAMS;
    surface->lost = false;
    return DD_OK;
}

DDResult restore_all(DDDisplay* display)
{
    if (!display)
        return DDERR_INVALIDPARAMS;
    for (DDSurface* s : display->surfaces)
        s->lost = false;
    return DD_OK;
}

DDResult color_fill(DDSurface* surface, const DDRect* rect, uint32_t pixel)
{
    if (!surface)
        return DDERR_INVALIDPARAMS;
    if (surface->lost)
        return DDERR_SURFACELOST;
    DDRect r = rect ? *rect : whole(surface);
    if (!rect_inside(r, surface))
        return DDERR_INVALIDRECT;
    PLAT_SurfaceCpuWriting(surface);
    int32_t bytes = bpp_of(surface);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* p = at(surface, r.left, y);
        // Bits above the pixel's size are dropped: 0x12345 fills a 16-bit surface with 0x2345.
        if (bytes == 2) {
            auto v = static_cast<uint16_t>(pixel);
            for (int32_t x = r.left; x < r.right; ++x, p += 2)
                std::memcpy(p, &v, 2);
        } else if (bytes == 4) {
            for (int32_t x = r.left; x < r.right; ++x, p += 4)
                std::memcpy(p, &pixel, 4);
        } else {
            for (int32_t x = r.left; x < r.right; ++x, p += bytes)
                write_pixel(p, bytes, pixel);
        }
    }
    PLAT_SurfaceCpuWrote(surface);
    return DD_OK;
}

DDResult blt_fast(DDSurface* destination, int32_t x, int32_t y, DDSurface* source, const DDRect* rect)
{
    if (!destination || !source)
        return DDERR_INVALIDPARAMS;
    if (destination->lost || source->lost)
        return DDERR_SURFACELOST;
    if (!same_format(destination, source))
        return DDERR_UNSUPPORTED;
    DDRect sr = rect ? *rect : whole(source);
    DDRect dr = {x, y, x + (sr.right - sr.left), y + (sr.bottom - sr.top)};
    // Nothing is clipped: a copy that would stick out of either surface fails before a pixel
    // moves.
    if (!rect_inside(sr, source) || !rect_inside(dr, destination))
        return DDERR_INVALIDRECT;
    PLAT_SurfaceCpuCurrent(source);
    PLAT_SurfaceCpuWriting(destination);
    size_t rowBytes = static_cast<size_t>(sr.right - sr.left) * bpp_of(source);
    int32_t rows = sr.bottom - sr.top;
    // Rows of one surface copied downwards would overwrite rows still to be read: walk upwards then.
    bool upwards = destination == source && dr.top > sr.top;
    for (int32_t i = 0; i < rows; ++i) {
        int32_t row = upwards ? rows - 1 - i : i;
        std::memmove(at(destination, dr.left, dr.top + row), at(source, sr.left, sr.top + row), rowBytes);
    }
    PLAT_SurfaceCpuWrote(destination);
    return DD_OK;
}

DDResult blt(
    DDSurface* destination, const DDRect* destinationRect, DDSurface* source, const DDRect* sourceRect)
{
    if (!destination || !source || destination == source)
        return DDERR_INVALIDPARAMS;
    if (destination->lost || source->lost)
        return DDERR_SURFACELOST;
    if (!same_format(destination, source))
        return DDERR_UNSUPPORTED;
    DDRect dr = destinationRect ? *destinationRect : whole(destination);
    DDRect sr = sourceRect ? *sourceRect : whole(source);
    if (!rect_inside(dr, destination) || !rect_inside(sr, source))
        return DDERR_INVALIDRECT;
    int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    // Both rectangles must cover their whole surfaces, because copy_whole replaces the
    // destination's entire memory.
    bool wholeCopy = dw == sw && dh == sh && dw == destination->desc.width && dh == destination->desc.height
        && sw == source->desc.width && sh == source->desc.height;
    if (wholeCopy) {
        copy_whole(destination, source);
        return DD_OK;
    }
    PLAT_SurfaceCpuCurrent(source);
    PLAT_SurfaceCpuWriting(destination);
    int32_t bytes = bpp_of(source);
    for (int32_t y = 0; y < dh; ++y) {
        // Rounding down keeps the offset below sh: 2 rows stretched to 5 are read as 0, 0, 0, 1,
        // 1, and 4 rows shrunk to 2 as 0 and 2.
        int32_t syy = sr.top + static_cast<int32_t>(static_cast<int64_t>(y) * sh / dh);
        uint8_t* d = at(destination, dr.left, dr.top + y);
        if (dw == sw) {
            std::memcpy(d, at(source, sr.left, syy), static_cast<size_t>(dw) * bytes);
            continue;
        }
        for (int32_t x = 0; x < dw; ++x, d += bytes) {
            int32_t sxx = sr.left + static_cast<int32_t>(static_cast<int64_t>(x) * sw / dw);
            std::memcpy(d, at(source, sxx, syy), bytes);
        }
    }
    PLAT_SurfaceCpuWrote(destination);
    return DD_OK;
}

// create_surface gave the back buffer the primary's size and format, which copy_whole relies on.
// The cooperative level is not checked, so a windowed primary with a back buffer flips the same
// way.
DDResult flip(DDSurface* primary)
{
    if (!primary || !(primary->desc.caps & DDSCAPS_PRIMARYSURFACE) || !primary->attached)
        return DDERR_INVALIDPARAMS;
    if (primary->lost || primary->attached->lost)
        return DDERR_SURFACELOST;
    copy_whole(primary, primary->attached);
    return DD_OK;
}

DDResult set_color_key(DDSurface* surface, uint32_t kind, const DDColorKey* key)
{
    if (!surface || kind != DDCKEY_SRCBLT)
        return DDERR_INVALIDPARAMS;
    // A null key removes the earlier one. The key is only kept for get_color_key; the copies above
    // do not look at it.
    surface->hasSourceKey = key != nullptr;
    surface->sourceKey = key ? *key : DDColorKey {};
    return DD_OK;
}

DDResult get_color_key(DDSurface* surface, uint32_t kind, DDColorKey* key)
{
    if (!surface || !key || kind != DDCKEY_SRCBLT)
        return DDERR_INVALIDPARAMS;
    if (!surface->hasSourceKey)
        return DDERR_NOTFOUND;
    *key = surface->sourceKey;
    return DD_OK;
}

} // namespace ddraw_common
