// Motion blur: the tiles of the last frame and their blended redraw over the next one.

#include <algorithm>
#include <cstring>

#include "engine3d/r3d_device.h"
#include "engine3d/texture_effects.h"
#include "graphics2d/services.h"
#include "system/services.h"

namespace {

constexpr int32_t kFailure = 1;
constexpr int32_t kTileSize = 256;
// Stride and offset follow the vertex that R3D_OpenMotionBlur writes: four position floats take
// bytes 0 to 15, the diffuse colour starts at 16, and the whole vertex is 48 bytes. A change to
// that layout must be made here as well.
constexpr uint32_t kBlurVertexSize = 48;
constexpr uint32_t kBlurDiffuseOffset = 16;

int32_t game_time()
{
    return gSystemBase ? static_cast<int32_t>(gSystemBase->gameTime) : 0;
}

DDSurface* blur_source()
{
    return gBackSurface ? gBackSurface : gPrimarySurface;
}

int32_t end_scene()
{
    return gD3D->endScene(gD3DDevice) == DD_OK ? 0 : kFailure;
}

// Tiles of the render target's format: 256 by 256 textures without mip levels, in video memory or, in
// the fallback mode, in system memory.
bool make_tiles()
{
    // The tiles copy the pixel format of the surface that will be captured, so the format is read
    // again each time the tiles are made.
    DDSurface* target = blur_source();
    DDSurfaceDesc desc = {};
    if (!target || gDDraw->getSurfaceDesc(target, &desc) != DD_OK)
        return false;
    DDSurfaceDesc tile = {};
    tile.width = tile.height = kTileSize;
    tile.caps = DDSCAPS_TEXTURE
        | ((gMotionBlur.mode & 0x200) ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM);
    tile.format = desc.format;
    tile.hasFormat = true;
    for (int32_t t = 0; t < gMotionBlur.columns * gMotionBlur.rows; ++t) {
        DDSurface* surface = nullptr;
        if (gDDraw->createSurface(gDirectDraw, &tile, &surface) != DD_OK || !surface)
            return false;
        // A tile is listed as soon as it exists, so when a later one fails the caller can free the
        // earlier ones through R3D_ReleaseBlurTiles.
        gMotionBlur.tiles.push_back(surface);
    }
    return true;
}

void set_render(uint32_t state, uint32_t value, bool& ok)
{
    // After the first failure the short circuit skips the remaining calls, so a run of settings
    // needs one test of ok at its end.
    ok = ok && gD3D->setRenderState(gD3DDevice, state, value) == DD_OK;
}

void set_stage(uint32_t type, uint32_t value, bool& ok)
{
    ok = ok && gD3D->setTextureStageState(gD3DDevice, 0, type, value) == DD_OK;
}

// The captured frame drawn over the new one: every tile modulated by the blur colour and added with the
// inverse of the source (or destination) colour.
bool draw_captured_frame()
{
    bool ok = gD3D->setCurrentViewport(gD3DDevice, gMotionBlur.viewport) == DD_OK;
    set_render(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE, ok);
    set_stage(D3DTSS_COLOROP, D3DTOP_MODULATE, ok);
    set_stage(D3DTSS_COLORARG1, D3DTA_TEXTURE, ok);
    set_stage(D3DTSS_COLORARG2, D3DTA_DIFFUSE, ok);
    set_stage(D3DTSS_MAGFILTER, D3DTFG_POINT, ok);
    set_stage(D3DTSS_MINFILTER, D3DTFN_POINT, ok);
    set_stage(D3DTSS_MIPFILTER, D3DTFP_NONE, ok);
    set_render(D3DRENDERSTATE_ALPHABLENDENABLE, 1, ok);
    // With a destination factor of ONE the old picture s lands on the new one d as s * (1 - s) +
    // d, or s * (1 - d) + d when mode bit 2 is set. For s = 0.5 the first form adds 0.25.
    set_render(
        D3DRENDERSTATE_SRCBLEND, (gMotionBlur.mode & 2) ? D3DBLEND_INVDESTCOLOR : D3DBLEND_INVSRCCOLOR, ok);
    set_render(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE, ok);
    if (!ok)
        return false;
    const uint32_t e = R3D_BlurColour(gMotionBlur.averageTime);
    void* vertices = nullptr;
    uint32_t bytes = 0;
    if (gD3D->lockVertexBuffer(gMotionBlur.buffer, &vertices, &bytes) != DD_OK || !vertices)
        return false;
    // Multiplying copies the grey level into all four bytes, 0x5A becoming 0x5A5A5A5A. This needs
    // a level of at most 255, which R3D_BlurColour guarantees.
    const uint32_t colour = e * 0x01010101u;
    for (uint32_t v = 0; v < bytes / kBlurVertexSize; ++v)
        std::memcpy(static_cast<uint8_t*>(vertices) + v * kBlurVertexSize + kBlurDiffuseOffset, &colour, 4);
    if (gD3D->unlockVertexBuffer(gMotionBlur.buffer) != DD_OK)
        return false;
    // Tile t uses the four vertices from 4 * t. That works because the quads were written row by
    // row, the same order in which the tiles are indexed at capture.
    for (size_t t = 0; t < gMotionBlur.tiles.size(); ++t)
        if (gD3D->setTexture(gD3DDevice, 0, gMotionBlur.tiles[t]) != DD_OK
            || gD3D->drawPrimitiveVB(gD3DDevice, D3DPT_TRIANGLESTRIP, gMotionBlur.buffer,
                   static_cast<uint32_t>(4 * t), 4,
                   D3DDP_DONOTCLIP | D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT)
                != DD_OK)
            return false;
    // Point sampling was needed just for the one-to-one copy of texels. The filters the settings
    // ask for come back here, together with the blending and culling states changed above.
    const uint32_t flags = gSystemBase->d3dFlags;
    if (flags & D3DF_BILINEAR) {
        set_stage(D3DTSS_MAGFILTER, D3DTFG_LINEAR, ok);
        set_stage(D3DTSS_MINFILTER, D3DTFN_LINEAR, ok);
        if (flags & D3DF_MIPMAP)
            set_stage(D3DTSS_MIPFILTER, D3DTFP_LINEAR, ok);
    }
    set_render(D3DRENDERSTATE_ALPHABLENDENABLE, 0, ok);
    set_render(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE, ok);
    set_render(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO, ok);
    set_render(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW, ok);
    return ok;
}

} // namespace

uint32_t R3D_BlurColour(uint32_t averageTime)
{
    // Short frames give a stronger trail: 10 ms gives (1000 + 200) * 150 / 1000 = 180, 50 ms gives
    // 60, and long frames settle at 30. At 6 ms the result would be 279, so it is capped at 255.
    const uint32_t e = (30000000u / (std::max(averageTime, 1u) * 3000u) + 200u) * 150u;
    return e > 255000u ? 255u : e / 1000u;
}

void R3D_ReleaseBlurTiles()
{
    for (DDSurface* tile : gMotionBlur.tiles)
        if (tile)
            gDDraw->releaseSurface(tile);
    gMotionBlur.tiles.clear();
}

int32_t R3D_EndSceneBlurred()
{
    // State 0 or -1 means no blur, and the scene simply ends. Otherwise the state runs from 1
    // (tiles wanted) through 2 (tiles empty) to 3 (tiles hold a frame).
    if (gMotionBlur.state <= 0)
        return end_scene();
    const int32_t now = game_time();
    // A clock set back counts as no time; the average stays at least 1 ms for the blur colour.
    const int32_t delta = std::max(P_CmpTime(now, gMotionBlur.lastClock), 0);
    gMotionBlur.lastClock = now;
    // Each new frame time counts for half: an average of 32 ms followed by a 16 ms frame gives 24.
    gMotionBlur.averageTime = (static_cast<uint32_t>(delta) + gMotionBlur.averageTime) / 2;
    switch (gMotionBlur.state) {
    case 1:
        if (end_scene() != 0)
            return kFailure;
        R3D_ReleaseBlurTiles();
        // A partial set of tiles is freed and the state becomes -1, so later frames end normally
        // instead of trying again.
        if (!make_tiles()) {
            R3D_ReleaseBlurTiles();
            gMotionBlur.state = -1;
            return kFailure;
        }
        gMotionBlur.state = 2;
        gMotionBlur.lastClock = now;
        return 0;
    case 3:
        // The old frame has to be drawn while the scene is still open. If that fails the scene is
        // closed all the same, but the failure is what the caller gets.
        if (!draw_captured_frame()) {
            end_scene();
            return kFailure;
        }
        return end_scene();
    default:
        return end_scene();
    }
}

void R3D_CaptureScreenTiles()
{
    // Capturing needs existing tiles, so it starts in state 2 and repeats in state 3 to refresh
    // them for the next frame.
    if (gMotionBlur.state != 2 && gMotionBlur.state != 3)
        return;
    DDSurface* source = blur_source();
    const bool windowedPrimary = source == gPrimarySurface && gDisplay && (gDisplay->flags & VIDEO_WINDOWED);
    for (int32_t r = 0; r < gMotionBlur.rows; ++r)
        for (int32_t c = 0; c < gMotionBlur.columns; ++c) {
            const size_t t = static_cast<size_t>(r * gMotionBlur.columns + c);
            // Tiles on the right and bottom edges are cut to the picture. At a width of 640 the
            // third column covers 512 to 640, so just 128 columns of that tile are filled.
            DDRect from = {kTileSize * c, kTileSize * r, std::min(kTileSize * (c + 1), gMotionBlur.width),
                std::min(kTileSize * (r + 1), gMotionBlur.height)};
            // The primary surface of a windowed display is addressed in screen coordinates, so the
            // source rectangle is shifted by the window's position and cut at its edges.
            if (windowedPrimary)
                from = {gScreenRect.left + kTileSize * c, gScreenRect.top + kTileSize * r,
                    std::min(gScreenRect.left + kTileSize * (c + 1), gScreenRect.right),
                    std::min(gScreenRect.top + kTileSize * (r + 1), gScreenRect.bottom)};
            const DDRect to = {0, 0, from.right - from.left, from.bottom - from.top};
            if (t >= gMotionBlur.tiles.size() || !source
                || gDDraw->blt(gMotionBlur.tiles[t], &to, source, &from) != DD_OK) {
                // Video-memory tiles give way to system-memory ones, made at the next frame.
                if (gMotionBlur.mode & 0x100) {
                    // Clearing 0x100 means the fallback happens once: if copying into
                    // system-memory tiles fails too, the other branch turns the blur off.
                    gMotionBlur.mode = (gMotionBlur.mode & ~0x300u) | 0x200u;
                    gMotionBlur.state = 1;
                } else {
                    gMotionBlur.state = -1;
                }
                return;
            }
        }
    // Reached just when every tile was copied, so the redraw never mixes in a tile without a
    // picture.
    gMotionBlur.state = 3;
}
