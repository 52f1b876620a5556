// The default render states, the render-state groups with the effect rows, and the render programs.

#include <bit>

#include "engine3d/r3d_device.h"
#include "engine3d/texture_slots.h"
#include "system/services.h"

namespace {

// Puts the device into known defaults, lets numbered groups override some of them, and plays the
// meshes' command streams against the result. gRenderStateMask ties the last two together: a group
// that takes over a state sets its bit, the stream runner skips commands whose mask function
// returns a set bit, and the matching off group clears it. Effect rows are short lists of group
// calls, so they work through the same mask. Everything goes to gD3DDevice, and the defaults need
// a viewport that can be made current before they are written.
void render(uint32_t state, uint32_t value)
{
    gD3D->setRenderState(gD3DDevice, state, value);
}

void stage0(uint32_t type, uint32_t value)
{
    gD3D->setTextureStageState(gD3DDevice, 0, type, value);
}

// Writes all three filters of stage 0 together, which is why kMaskFilters owns them as one set.
void filters(uint32_t mag, uint32_t min, uint32_t mip)
{
    stage0(D3DTSS_MAGFILTER, mag);
    stage0(D3DTSS_MINFILTER, min);
    stage0(D3DTSS_MIPFILTER, mip);
}

// Both halves must hold: the settings word asks for mipmaps and the triangle caps list this
// filter. Callers fall back to D3DTFP_NONE or leave the filters alone otherwise.
bool mipmapping(uint32_t filterCap)
{
    return (gSystemBase->d3dFlags & D3DF_MIPMAP) && (gD3DCaps.triCaps.textureFilterCaps & filterCap);
}

// The default filters of groups 21 and 25.
void default_filters()
{
    if (!(gSystemBase->d3dFlags & D3DF_BILINEAR))
        filters(
            D3DTFG_POINT, D3DTFN_POINT, mipmapping(D3DPTFILTERCAPS_MIPNEAREST) ? D3DTFP_POINT : D3DTFP_NONE);
    else
        filters(
            D3DTFG_LINEAR, D3DTFN_LINEAR, mipmapping(D3DPTFILTERCAPS_MIPLINEAR) ? D3DTFP_POINT : D3DTFP_NONE);
}

// Stage 0 colour becomes texture times diffuse. The alpha operation is not touched, so callers
// that need a particular one set it themselves.
void stage_defaults()
{
    stage0(D3DTSS_COLOROP, D3DTOP_MODULATE);
    stage0(D3DTSS_COLORARG1, D3DTA_TEXTURE);
    stage0(D3DTSS_COLORARG2, D3DTA_DIFFUSE);
}

// The pixel becomes new * source + old * destination while enabled. ONE and ZERO therefore mean a
// plain overwrite, the resting state that groups 5 and 9 return to.
void blend(uint32_t enable, uint32_t source, uint32_t destination)
{
    render(D3DRENDERSTATE_ALPHABLENDENABLE, enable);
    render(D3DRENDERSTATE_SRCBLEND, source);
    render(D3DRENDERSTATE_DESTBLEND, destination);
}

bool valid_slot(int32_t slot)
{
    return slot >= 0 && slot < kTextureSlots;
}

// A slot outside the table leaves the device's material as it was.
void slot_material(int32_t slot)
{
    if (valid_slot(slot))
        gD3D->setLightState(gD3DDevice, D3DLIGHTSTATE_MATERIAL, gR3DTextures.slotMaterialHandle(slot));
}

void slot_texture(int32_t slot)
{
    if (valid_slot(slot))
        gD3D->setTexture(gD3DDevice, 0, gR3DTextures.textureOfHandle(gR3DTextures.slotTextureHandle(slot)));
}

// Unions of the bits that stage_mask and render_mask return, so the two places must change
// together. Filters: 0x4 + 0x8 + 0x100 = 0x10C. Additive: enable 0x200, source 0x400 and
// destination 0x800 give 0xE00. Alpha blending adds 0x1000 for the colour and alpha operations,
// giving 0x1E00; additive leaves those operations to the programs.
constexpr uint32_t kMaskMaterial = 0x1, kMaskTexture = 0x2, kMaskFilters = 0x10C, kMaskAlphaBlend = 0x1E00,
                   kMaskAdditive = 0xE00;

// The effect rows: {on code, on value, off code, off value} entries, ended by a negative first word.
struct EffectEntry {
    int32_t onCode, onValue, offCode, offValue;
};
// Each row needs this marker: the unused entries after it are zero-filled, and a zero code would
// be read as the valid group 0.
constexpr EffectEntry kEnd = {-1, 0, -1, 0};
// Rows 1 to 4 pair a material slot (277 to 280) with additive blending, rows 5 to 8 pair the same
// slots with alpha blending, and row 9 changes the filters only. Row 0 is empty so that the row
// number is the index.
constexpr EffectEntry kEffectRows[10][3] = {
    {kEnd},
    {{2, 277, 3, 0}, {8, 0, 9, 0}, kEnd},
    {{2, 278, 3, 0}, {8, 0, 9, 0}, kEnd},
    {{2, 279, 3, 0}, {8, 0, 9, 0}, kEnd},
    {{2, 280, 3, 0}, {8, 0, 9, 0}, kEnd},
    {{2, 277, 3, 0}, {4, 0, 5, 0}, kEnd},
    {{2, 278, 3, 0}, {4, 0, 5, 0}, kEnd},
    {{2, 279, 3, 0}, {4, 0, 5, 0}, kEnd},
    {{2, 280, 3, 0}, {4, 0, 5, 0}, kEnd},
    {{28, 0, 29, 0}, kEnd},
};

// The mask bit that keeps a program from a stage-state type or a render state; 0 for none.
uint32_t stage_mask(uint32_t type)
{
    // The six colour and alpha operation types are consecutive and share one bit. The stage is not
    // considered, so while group 4 is on, a program's operations for other stages are withheld
    // too.
    if (type >= D3DTSS_COLOROP && type <= D3DTSS_ALPHAARG2)
        return 0x1000;
    return type == D3DTSS_MAGFILTER ? 0x4
        : type == D3DTSS_MINFILTER  ? 0x8
        : type == D3DTSS_MIPFILTER  ? 0x100
                                    : 0;
}

// A state without a bit yields 0 and so passes through to the device whatever groups are on; the z
// states of groups 0 and 1 are among these.
uint32_t render_mask(uint32_t state)
{
    switch (state) {
    case D3DRENDERSTATE_ANTIALIAS:
        return 0x10000;
    case D3DRENDERSTATE_TEXTUREPERSPECTIVE:
        return 0x80000;
    case D3DRENDERSTATE_SHADEMODE:
        return 0x200000;
    case D3DRENDERSTATE_SRCBLEND:
        return 0x400;
    case D3DRENDERSTATE_DESTBLEND:
        return 0x800;
    case D3DRENDERSTATE_DITHERENABLE:
        return 0x40000;
    case D3DRENDERSTATE_ALPHABLENDENABLE:
        return 0x200;
    case D3DRENDERSTATE_SPECULARENABLE:
        return 0x100000;
    case D3DRENDERSTATE_SUBPIXEL:
        return 0x20000;
    default:
        return 0;
    }
}

// Reads a program's halves, never past its end.
struct ProgramReader {
    std::span<const uint16_t> halves;
    size_t at = 0;
    // The subtraction cannot wrap because `at` moves only past halves that were checked. The
    // 64-bit count lets callers multiply a 32-bit number from the stream without overflow.
    bool has(uint64_t count) const { return count <= halves.size() - at; }
    // Needs has(2) first. Low half first: 0x0003 then 0x0001 reads as 0x00010003.
    uint32_t word()
    {
        uint32_t w = halves[at] | static_cast<uint32_t>(halves[at + 1]) << 16;
        at += 2;
        return w;
    }
};

} // namespace

// Fails before any state is written. On success it also records which defaults were switched on.
int32_t R3D_SetDefaultRenderStates(D3DViewport* viewport)
{
    if (!gD3DDevice || gD3D->setCurrentViewport(gD3DDevice, viewport) != DD_OK)
        return 0;
    uint32_t flags = gSystemBase->d3dFlags;
    // This mask has its own bit layout, unlike gRenderStateMask: 0x4 means perspective here but
    // the magnification filter there. With only Gouraud and the z-buffer set, it ends as 0x80 +
    // 0x120 + 0x40 = 0x1E0.
    uint32_t mask = 0;
    bool gouraud = flags & D3DF_GOURAUD;
    render(D3DRENDERSTATE_SHADEMODE, gouraud ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
    mask |= gouraud ? 0x80 : 0;
    // Perspective correction is a default only when both flags are set; with D3DF_PERSPECTIVE
    // alone it stays off until group 13 asks for it.
    bool perspective = (flags & D3DF_PERSPECTIVE) && (flags & D3DF_ALLPERSPECTIVE);
    render(D3DRENDERSTATE_TEXTUREPERSPECTIVE, perspective ? 1 : 0);
    mask |= perspective ? 0x4 : 0;
    bool z = flags & D3DF_ZBUFFER;
    render(D3DRENDERSTATE_ZENABLE, z ? 1 : 0);
    render(D3DRENDERSTATE_ZWRITEENABLE, z ? 1 : 0);
    mask |= z ? 0x120 : 0;
    render(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    if (flags & D3DF_BILINEAR) {
        filters(D3DTFG_LINEAR, D3DTFN_LINEAR, (flags & D3DF_MIPMAP) ? D3DTFP_LINEAR : D3DTFP_NONE);
        mask |= 0x600;
    } else {
        filters(D3DTFG_POINT, D3DTFN_POINT, D3DTFP_NONE);
    }
    render(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID);
    mask |= 0x40;
    render(D3DRENDERSTATE_DITHERENABLE, (flags & D3DF_DITHER) ? 1 : 0);
    mask |= (flags & D3DF_DITHER) ? 0x10000 : 0;
    render(D3DRENDERSTATE_SPECULARENABLE, (flags & D3DF_SPECULAR) ? 1 : 0);
    mask |= (flags & D3DF_SPECULAR) ? 0x40000 : 0;
    render(D3DRENDERSTATE_FOGENABLE, 0);
    render(D3DRENDERSTATE_FOGCOLOR, 0);
    render(D3DRENDERSTATE_ANTIALIAS, (flags & D3DF_ANTIALIAS) ? 1 : 0);
    mask |= (flags & D3DF_ANTIALIAS) ? 0x2 : 0;
    render(D3DRENDERSTATE_WRAP0, 0);
    stage_defaults();
    stage0(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    stage0(D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    blend(0, D3DBLEND_ONE, D3DBLEND_ZERO);
    render(D3DRENDERSTATE_STIPPLEDALPHA, 0);
    render(D3DRENDERSTATE_STIPPLEENABLE, 0);
    render(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
    gD3D->setLightState(gD3DDevice, D3DLIGHTSTATE_FOGMODE, 0);
    // The light state takes a 32-bit word holding the bits of a float. A plain conversion would
    // pass the integer 6, which read as a float is almost zero.
    gD3D->setLightState(gD3DDevice, D3DLIGHTSTATE_FOGSTART, std::bit_cast<uint32_t>(6.0f));
    gD3D->setLightState(gD3DDevice, D3DLIGHTSTATE_FOGEND, std::bit_cast<uint32_t>(11.0f));
    gD3D->setLightState(gD3DDevice, D3DLIGHTSTATE_AMBIENT, 0x00C0C0F0);
    // Sends the kept copies again, so the device's transforms agree with gTransforms afterwards.
    gD3D->setTransform(gD3DDevice, D3DTRANSFORMSTATE_WORLD, gTransforms.world);
    gD3D->setTransform(gD3DDevice, D3DTRANSFORMSTATE_VIEW, gTransforms.view);
    gD3D->setTransform(gD3DDevice, D3DTRANSFORMSTATE_PROJECTION, gTransforms.projection);
    stage_defaults();
    // Disabling stage 1 ends the texture cascade, leaving stage 0 as the only one that
    // contributes.
    gD3D->setTextureStageState(gD3DDevice, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    gD3D->setTextureStageState(gD3DDevice, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    gDefaultStateMask = mask;
    return 1;
}

// Codes 10 to 16 switch a state on and the code seven higher switches it back: 10 with 17, 14 with
// 21, 16 with 23.
int32_t R3D_SetStateGroup(int32_t code, int32_t value)
{
    if (code < 0 || code > 29)
        return 0;
    // These four codes take a texture slot as their value. Residence comes first, so that the
    // handles looked up in the switch are those of the resident texture. Emulation devices skip
    // it.
    if ((code == 2 || code == 6 || code == 26 || code == 27) && gD3DHardwareDevice && valid_slot(value))
        gR3DTextures.makeResident(value);
    uint32_t flags = gSystemBase->d3dFlags;
    switch (code) {
    case 0:
        render(D3DRENDERSTATE_ZENABLE, 1);
        render(D3DRENDERSTATE_ZWRITEENABLE, 1);
        break;
    case 1:
        render(D3DRENDERSTATE_ZENABLE, 0);
        render(D3DRENDERSTATE_ZWRITEENABLE, 0);
        break;
    case 2:
        slot_material(value);
        gRenderStateMask |= kMaskMaterial;
        break;
    case 3:
        // Only ownership ends here. The material stays on the device until a program or another
        // group sets one.
        gRenderStateMask &= ~kMaskMaterial;
        break;
    case 4:
        // Usual transparency: new * alpha + old * (1 - alpha), with alpha being texture alpha
        // times diffuse alpha. The stage operations are owned as well, so a program cannot replace
        // that alpha product.
        blend(1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        stage_defaults();
        stage0(D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        stage0(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        stage0(D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        gRenderStateMask |= kMaskAlphaBlend;
        break;
    case 5:
        stage_defaults();
        stage0(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        stage0(D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        blend(0, D3DBLEND_ONE, D3DBLEND_ZERO);
        gRenderStateMask &= ~kMaskAlphaBlend;
        break;
    case 6:
        slot_texture(value);
        gRenderStateMask |= kMaskTexture;
        break;
    case 7:
        gRenderStateMask &= ~kMaskTexture;
        break;
    case 8:
        // Adds the new colour to what is already on the surface.
        blend(1, D3DBLEND_ONE, D3DBLEND_ONE);
        gRenderStateMask |= kMaskAdditive;
        break;
    case 9:
        // Back to ZERO as well, which the programs assume, so that a multiplicative material drawn after
        // an additive override does not blend with ONE.
        blend(0, D3DBLEND_ONE, D3DBLEND_ZERO);
        gRenderStateMask &= ~kMaskAdditive;
        break;
    case 10:
        render(D3DRENDERSTATE_ANTIALIAS, 1);
        gRenderStateMask |= 0x10000;
        break;
    case 11:
        render(D3DRENDERSTATE_SUBPIXEL, 1);
        gRenderStateMask |= 0x20000;
        break;
    case 12:
        render(D3DRENDERSTATE_DITHERENABLE, 1);
        gRenderStateMask |= 0x40000;
        break;
    case 13:
        render(D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1);
        gRenderStateMask |= 0x80000;
        break;
    case 14:
        filters(
            D3DTFG_POINT, D3DTFN_POINT, mipmapping(D3DPTFILTERCAPS_MIPNEAREST) ? D3DTFP_POINT : D3DTFP_NONE);
        gRenderStateMask |= kMaskFilters;
        break;
    case 15:
        render(D3DRENDERSTATE_SPECULARENABLE, 1);
        gRenderStateMask |= 0x100000;
        break;
    case 16:
        render(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
        gRenderStateMask |= 0x200000;
        break;
    case 17:
        render(D3DRENDERSTATE_ANTIALIAS, 0);
        gRenderStateMask &= ~0x10000u;
        break;
    case 18:
        render(D3DRENDERSTATE_SUBPIXEL, 0);
        gRenderStateMask &= ~0x20000u;
        break;
    case 19:
        render(D3DRENDERSTATE_DITHERENABLE, 0);
        gRenderStateMask &= ~0x40000u;
        break;
    case 20:
        render(D3DRENDERSTATE_TEXTUREPERSPECTIVE, 0);
        gRenderStateMask &= ~0x80000u;
        break;
    case 21:
        default_filters();
        gRenderStateMask &= ~kMaskFilters;
        break;
    case 22:
        // Goes back to what the settings word asks for, not simply to off; group 23 does the same
        // for shading.
        render(D3DRENDERSTATE_SPECULARENABLE, (flags & D3DF_SPECULAR) ? 1 : 0);
        gRenderStateMask &= ~0x100000u;
        break;
    case 23:
        render(D3DRENDERSTATE_SHADEMODE, (flags & D3DF_GOURAUD) ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
        gRenderStateMask &= ~0x200000u;
        break;
    case 24:
        // Without the capability nothing changes, the mask included, so programs go on setting
        // their own filters.
        if (mipmapping(D3DPTFILTERCAPS_LINEARMIPLINEAR)) {
            filters(D3DTFG_LINEAR, D3DTFN_LINEAR, D3DTFP_LINEAR);
            gRenderStateMask |= kMaskFilters;
        }
        break;
    case 25:
        // The same test as in group 24, so that when 24 could do nothing, this does not release
        // filters that group 14 or 28 owns.
        if (mipmapping(D3DPTFILTERCAPS_LINEARMIPLINEAR)) {
            default_filters();
            gRenderStateMask &= ~kMaskFilters;
        }
        break;
    case 26:
        // Unlike group 2, this takes no ownership, so the next program that names a material
        // replaces it. Group 27 does the same for the texture.
        slot_material(value);
        break;
    case 27:
        slot_texture(value);
        break;
    case 28:
        if (!(flags & D3DF_BILINEAR)) {
            if (mipmapping(D3DPTFILTERCAPS_MIPNEAREST))
                filters(D3DTFG_LINEAR, D3DTFN_LINEAR, D3DTFP_POINT);
            else
                filters(D3DTFG_POINT, D3DTFN_POINT, D3DTFP_NONE);
        } else {
            filters(D3DTFG_LINEAR, D3DTFN_LINEAR,
                mipmapping(D3DPTFILTERCAPS_MIPLINEAR) ? D3DTFP_LINEAR : D3DTFP_NONE);
        }
        gRenderStateMask |= kMaskFilters;
        break;
    case 29:
        // The filters themselves stay as group 28 left them until something writes them again.
        gRenderStateMask &= ~kMaskFilters;
        break;
    default:
        break;
    }
    return 1;
}

void R3D_ApplyEffectRow(int32_t on, int32_t row)
{
    if (row < 1 || row > 9)
        return;
    // Row 1 switched on calls group 2 with 277, then group 8; switched off, it calls groups 3 and
    // 9.
    for (const EffectEntry& e : kEffectRows[row]) {
        if (e.onCode < 0)
            break;
        int32_t code = on ? e.onCode : e.offCode;
        if (code >= 0)
            R3D_SetStateGroup(code, on ? e.onValue : e.offValue);
    }
}

// The writing counterpart of ProgramReader::word. Draw indices are single halves and must not go
// through here.
void R3D_ProgramWord(R3DProgram& program, uint32_t word)
{
    program.push_back(static_cast<uint16_t>(word));
    program.push_back(static_cast<uint16_t>(word >> 16));
}

// Commands take effect as they are read, so a program that fails midway has already drawn and set
// whatever came before the fault.
int32_t R3D_RunRenderProgram(std::span<const uint16_t> program, D3DVertexBuffer* buffer, bool clip)
{
    ProgramReader in {program};
    const uint32_t drawFlags = clip ? 0 : D3DDP_DONOTCLIP;
    while (in.has(2)) {
        uint32_t command = in.word();
        switch (command) {
        case R3DP_LIGHTSTATE: {
            if (!in.has(4))
                return 0;
            // Separate declarators are evaluated left to right, which keeps the stream order; two
            // word() calls as arguments of one call would have no fixed order.
            uint32_t type = in.word(), value = in.word();
            if (!(type == D3DLIGHTSTATE_MATERIAL && (gRenderStateMask & kMaskMaterial)))
                gD3D->setLightState(gD3DDevice, type, value);
            break;
        }
        case R3DP_TRIANGLES:
        case R3DP_LINES: {
            bool lines = command == R3DP_LINES;
            if (!in.has(2))
                return 0;
            // One index is one half, so two triangles take 6 halves. A single triangle takes 3,
            // after which the next command starts at an odd position.
            uint64_t count = static_cast<uint64_t>(in.word()) * (lines ? 2 : 3);
            if (!in.has(count))
                return 0;
            // The indices are passed straight from the program's memory, which must stay valid
            // during the call.
            gD3D->drawIndexedPrimitiveVB(gD3DDevice, lines ? D3DPT_LINELIST : D3DPT_TRIANGLELIST, buffer,
                in.halves.data() + in.at, static_cast<uint32_t>(count), drawFlags);
            in.at += count;
            break;
        }
        case R3DP_TEXTURE: {
            if (!in.has(4))
                return 0;
            uint32_t stage = in.word(), handle = in.word();
            // Batched primitives are flushed before the texture under them changes.
            render(D3DRENDERSTATE_FLUSHBATCH, 1);
            gD3D->setTexture(gD3DDevice, stage, gR3DTextures.textureOfHandle(handle));
            break;
        }
        case R3DP_STAGESTATES: {
            if (!in.has(2))
                return 0;
            uint64_t n = in.word();
            // Three words per entry make 6 halves. Checking the whole list first means a truncated
            // one sets nothing.
            if (!in.has(n * 6))
                return 0;
            for (uint64_t i = 0; i < n; ++i) {
                uint32_t type = in.word(), stage = in.word(), value = in.word();
                // An owned state is skipped only after its words were read, so the reader stays in
                // step with the stream.
                if (!(gRenderStateMask & stage_mask(type)))
                    gD3D->setTextureStageState(gD3DDevice, stage, type, value);
            }
            break;
        }
        case R3DP_RENDERSTATES: {
            if (!in.has(2))
                return 0;
            uint64_t n = in.word();
            // Two words per entry, hence 4 halves.
            if (!in.has(n * 4))
                return 0;
            for (uint64_t i = 0; i < n; ++i) {
                uint32_t state = in.word(), value = in.word();
                if (!(gRenderStateMask & render_mask(state)))
                    render(state, value);
            }
            break;
        }
        case R3DP_END:
            render(D3DRENDERSTATE_FLUSHBATCH, 1);
            return 1;
        default:
            return 0;
        }
    }
    // Fewer than two halves were left and no end command was met.
    return 0;
}
