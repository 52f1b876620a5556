#pragma once
// The DirectDraw-shaped display device: display devices and their modes, the primary surface with its
// back buffer, off-screen, texture (with mip chains) and z-buffer surfaces, lock and unlock with a pitch,
// colour fill, fast copy, stretched copy, flip in full screen and the copy into the window, colour keys
// and the gamma ramp.
//
// Every surface is CPU memory with a pitch of the width rounded up to 16 pixels times the bytes per pixel.
// A surface that the 3-D device renders into also has a GPU copy; a newer-side flag says which copy is
// current, and every operation here first makes the CPU copy current (one read-back at most) and marks it
// newer after writing. The whole-surface copy of a flip or a window copy is made only when it is needed,
// so that a present uploads the back buffer's pixels straight to the window. Full screen is a desktop-wide
// window with letterboxed scaling, so every listed mode can be set; the gamma ramp is applied when the
// frame is shown, the desktop's own ramp is never touched.
//
// Back ends: memory (headless, the default; shows into an image tests can read), fault-injecting (scripted
// still-drawing and surface-lost answers for the retry paths) and SDL2 + OpenGL (sdl_ddraw.cpp).

#include <cstddef>
#include <cstdint>

#include "platform/os/os.h"

// Results. Callers look at success and at the two answers still-drawing and surface-lost.
using DDResult = int32_t;
constexpr DDResult DD_OK = 0;
constexpr DDResult DDERR_GENERIC = -1;
constexpr DDResult DDERR_WASSTILLDRAWING = -2;
constexpr DDResult DDERR_SURFACELOST = -3;
constexpr DDResult DDERR_INVALIDRECT = -4;
constexpr DDResult DDERR_INVALIDPARAMS = -5;
constexpr DDResult DDERR_OUTOFMEMORY = -6;
constexpr DDResult DDERR_UNSUPPORTED = -7; // e.g. a fast copy between two pixel formats
constexpr DDResult DDERR_NOTFOUND = -8; // no attached surface of those caps
constexpr DDResult DDERR_NOTLOCKED = -9;
constexpr DDResult DDERR_NOGAMMA = -10;

// The widest and tallest display mode the device sets, in pixels, and the depths it sets.
constexpr int32_t kMaxDisplayModeSize = 8192;
constexpr bool PLAT_IsDisplayModeDepth(int32_t bitCount)
{
    return bitCount == 16 || bitCount == 24 || bitCount == 32;
}

// Surface capabilities.
constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_FLIP = 0x10;
constexpr uint32_t DDSCAPS_FRONTBUFFER = 0x20;
constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr uint32_t DDSCAPS_OVERLAY = 0x80;
constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_3DDEVICE = 0x2000;
constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr uint32_t DDSCAPS_ZBUFFER = 0x20000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS_ALLOCONLOAD = 0x4000000;
constexpr uint32_t DDSCAPS_LOCALVIDMEM = 0x10000000;

// Device capabilities (first and second word).
constexpr uint32_t DDCAPS_3D = 0x1;
constexpr uint32_t DDCAPS_ALIGNBOUNDARYDEST = 0x2;
constexpr uint32_t DDCAPS_ALIGNSIZEDEST = 0x8;
constexpr uint32_t DDCAPS_OVERLAY = 0x800;
constexpr uint32_t DDCAPS_COLORKEY = 0x400000;
constexpr uint32_t DDCAPS_OVERLAYSTRETCH = 0x800000;
constexpr uint32_t DDCAPS2_PRIMARYGAMMA = 0x20000;
constexpr uint32_t DDCAPS2_CANRENDERWINDOWED = 0x80000;

// Pixel format flags.
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_PALETTEINDEXED4 = 0x8;
constexpr uint32_t DDPF_PALETTEINDEXED8 = 0x20;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_ZBUFFER = 0x400;

// Cooperative levels.
constexpr uint32_t DDSCL_FULLSCREEN = 0x1;
constexpr uint32_t DDSCL_ALLOWREBOOT = 0x2;
constexpr uint32_t DDSCL_NORMAL = 0x8;
constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;

// Lock flags.
constexpr uint32_t DDLOCK_WAIT = 0x1;
constexpr uint32_t DDLOCK_READONLY = 0x10;

// Colour key kinds.
constexpr uint32_t DDCKEY_SRCBLT = 0x8;

// Enumeration flags.
constexpr uint32_t DDENUM_ATTACHEDSECONDARYDEVICES = 0x1;
constexpr uint32_t DDENUM_NONDISPLAYDEVICES = 0x4;

struct DDGuid {
    uint8_t bytes[16];
};

struct DDRect {
    int32_t left, top, right, bottom; // right and bottom exclusive
};

struct DDPixelFormat {
    uint32_t flags;
    uint32_t bitCount; // bits of storage per pixel
    uint32_t redMask, greenMask, blueMask, alphaMask;
    uint32_t zBitDepth; // z-buffer formats: bits of depth
};

struct DDSurfaceDesc {
    int32_t width, height;
    int32_t pitch;
    uint32_t caps;
    DDPixelFormat format;
    int32_t backBufferCount; // creation: 1 gives a primary with one attached back buffer
    int32_t mipCount; // creation with DDSCAPS_MIPMAP: 0 builds the full chain down to 1 x 1
    bool hasFormat; // creation: the format is given; otherwise the display's format
    uint8_t* bits; // lock: the pixel at the locked rectangle's origin
};

struct DDCaps {
    uint32_t caps;
    uint32_t caps2;
    uint32_t vidMemTotal;
    uint32_t vidMemFree;
    uint32_t alignBoundaryDest;
    uint32_t alignSizeDest;
};

struct DDIdentifier {
    char driver[512];
    char description[512];
};

struct DDColorKey {
    uint32_t low, high;
};

// The gamma ramp: 256 entries per channel; 0xFFFF is full intensity.
struct DDGammaRamp {
    uint16_t red[256], green[256], blue[256];
};

struct DDDisplay;
struct DDSurface;

// The GPU copy of a surface, installed by a back end that keeps one (the 3-D device, the present).
struct DDGpuHooks {
    void (*download)(DDSurface* surface); // GPU copy into CPU memory
    // CPU pixels into the GPU copy: the surface's own memory, or a same-sized surface's of the same format.
    void (*upload)(DDSurface* surface, const uint8_t* pixels);
    bool (*copy)(DDSurface* destination, DDSurface* source); // whole-surface copy on the GPU
    void (*release)(DDSurface* surface);
};

enum class DDNewer : uint8_t { InStep, Cpu, Gpu };

// A surface: CPU memory with a pitch, its description and its attachments.
struct DDSurface {
    DDDisplay* display;
    DDSurfaceDesc desc;
    uint8_t* memory;
    size_t memorySize;
    int32_t lockCount;
    bool lost;
    DDSurface* attached; // back buffer of a flip chain, or the next mip level
    DDSurface* zbuffer; // attached z-buffer of a render target
    DDSurface* chainOwner; // the surface whose release frees this one (back buffers, mip levels)
    bool hasSourceKey;
    DDColorKey sourceKey;
    DDNewer newer;
    const DDGpuHooks* gpu; // null while there is no GPU copy
    void* gpuData;
    uint32_t writeCount; // CPU writes since creation (tests, statistics)
    // A whole-surface copy (flip, window copy) is left pending until it is needed: while `copySource` is
    // set, this surface's content is that surface's CPU memory, and `copyTarget` points back. The copy is
    // made when this surface's CPU memory is used or the source's is about to change; a present uploads
    // straight from the source instead. A surface is never both a pending copy and the source of one.
    DDSurface* copySource;
    DDSurface* copyTarget;
};

using DDEnumCallback = bool (*)(const DDGuid* guid, const char* description, const char* name, void* context);
using DDModeCallback = bool (*)(const DDSurfaceDesc* mode, void* context);

struct PlatformDDraw {
    // One call of the callback per display device (the primary display has no GUID); it answers false to
    // stop. Answers DD_OK or an error.
    DDResult (*enumerate)(DDEnumCallback callback, void* context, uint32_t flags);
    DDResult (*create)(const DDGuid* guid, DDDisplay** display);
    void (*release)(DDDisplay* display);
    DDResult (*getIdentifier)(DDDisplay* display, DDIdentifier* identifier);
    DDResult (*getCaps)(DDDisplay* display, DDCaps* driverCaps, DDCaps* emulationCaps);
    DDResult (*enumDisplayModes)(DDDisplay* display, DDModeCallback callback, void* context);
    DDResult (*getDisplayMode)(DDDisplay* display, DDSurfaceDesc* mode);
    DDResult (*setCooperativeLevel)(DDDisplay* display, PlatWindow window, uint32_t flags);
    DDResult (*setDisplayMode)(DDDisplay* display, int32_t width, int32_t height, int32_t bitCount);

    DDResult (*createSurface)(DDDisplay* display, const DDSurfaceDesc* desc, DDSurface** surface);
    // Releases a surface with its attached back buffer or mip levels.
    void (*releaseSurface)(DDSurface* surface);
    DDResult (*getAttachedSurface)(DDSurface* surface, uint32_t caps, DDSurface** attached);
    DDResult (*addAttachedSurface)(DDSurface* surface, DDSurface* zbuffer);
    DDResult (*getSurfaceDesc)(DDSurface* surface, DDSurfaceDesc* desc);
    // Locks the rectangle (or the whole surface): desc->bits is its origin, desc->pitch the row distance.
    DDResult (*lock)(DDSurface* surface, const DDRect* rect, DDSurfaceDesc* desc, uint32_t flags);
    DDResult (*unlock)(DDSurface* surface, const DDRect* rect);
    DDResult (*restore)(DDSurface* surface);
    DDResult (*restoreAll)(DDDisplay* display);

    // Fills the rectangle (or the whole surface) with a raw pixel value.
    DDResult (*colorFill)(DDSurface* surface, const DDRect* rect, uint32_t pixel);
    // Copies the source rectangle to (x, y); both surfaces in the same format, no colour key.
    DDResult (*bltFast)(DDSurface* destination, int32_t x, int32_t y, DDSurface* source, const DDRect* rect);
    // Copies the source rectangle onto the destination rectangle, stretched with the nearest pixel.
    DDResult (*blt)(
        DDSurface* destination, const DDRect* destinationRect, DDSurface* source, const DDRect* sourceRect);
    // Full screen: the back buffer becomes visible (its content is copied; the back buffer keeps it).
    DDResult (*flip)(DDSurface* primary);
    // Shows the primary surface in the window: the last step of a present.
    void (*show)(DDDisplay* display);

    DDResult (*setColorKey)(DDSurface* surface, uint32_t kind, const DDColorKey* key);
    DDResult (*getColorKey)(DDSurface* surface, uint32_t kind, DDColorKey* key);
    DDResult (*getGammaRamp)(DDDisplay* display, DDGammaRamp* ramp);
    DDResult (*setGammaRamp)(DDDisplay* display, const DDGammaRamp* ramp);
};

// The device in use: the memory back end until the executable installs the real one.
extern const PlatformDDraw* gDDraw;
extern const PlatformDDraw kMemoryDDraw;
extern const PlatformDDraw kFaultyDDraw;

// Surface helpers for every back end and for the 3-D device.
int32_t PLAT_BytesPerPixel(const DDPixelFormat& format);
// The pitch of every surface: the width rounded up to 16 pixels, times the bytes per pixel.
int32_t PLAT_SurfacePitch(int32_t width, int32_t bytesPerPixel);
// Makes the CPU copy current (making a pending copy into it, or reading the GPU copy back when that is
// newer).
void PLAT_SurfaceCpuCurrent(DDSurface* surface);
// Before the CPU memory changes: a pending copy that reads it is made first, then the CPU copy is made
// current.
void PLAT_SurfaceCpuWriting(DDSurface* surface);
// Makes the GPU copy current (uploading the CPU copy, or the source of a pending copy, when that is newer).
void PLAT_SurfaceGpuCurrent(DDSurface* surface);
// After a CPU write, and after the GPU drew.
void PLAT_SurfaceCpuWrote(DDSurface* surface);
void PLAT_SurfaceGpuWrote(DDSurface* surface);
// A pixel value of the surface's format from 8-bit channels (a, r, g, b).
uint32_t PLAT_PackColor(const DDPixelFormat& format, uint32_t argb);
