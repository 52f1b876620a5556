// The render program of a mesh: per material the texture binds, the stage and render states it needs
// (written only where they differ from a running copy of the device state, which starts from the
// defaults), its material and its draws; at the end the defaults again.

#include <algorithm>

#include "engine3d/body_records.h"
#include "engine3d/meshes.h"
#include "system/services.h"

namespace {

// The 3-D settings word, none without a system base (tools and tests that build meshes alone).
uint32_t d3d_flags()
{
    return gSystemBase ? gSystemBase->d3dFlags : 0;
}

// Stands for an empty stage or a stage with nothing bound yet; it differs from every valid slot
// number.
constexpr int32_t kNone = -1;

// What the program written so far leaves in one texture stage. The helpers below compare with it
// and update it whenever they write, so a write that bypassed it would make later materials skip
// states they need.
struct StageTrack {
    int32_t bound = kNone; // the material whose texture was bound last
    // The stage's alpha is the texture's alpha times the current one.
    bool textureAlpha = false;
    // Linear filters are on; the start value comes from gDefaultStateMask.
    bool filtered = false;
    bool companion = false;
    bool used = false; // by an earlier material, since it was last switched off
};

// The render states as the program leaves them so far, starting from the defaults. shade and
// perspective have no initial value here, because R3D_WriteMeshProgram takes theirs from
// gDefaultStateMask.
struct RenderTrack {
    bool blending = false;
    uint32_t source = D3DBLEND_ONE, destination = D3DBLEND_ZERO;
    bool stipple = false, keyed = false;
    uint32_t shade, perspective, fill = D3DFILL_SOLID, cull = D3DCULL_CCW;
};

// Collects states in two blocks and writes each block as a single command. Words and index lists
// go straight into the program, so the blocks must be flushed before a draw that depends on them.
struct Writer {
    R3DProgram& program;
    std::vector<uint32_t> stageBlock; // {type, stage, value}
    std::vector<uint32_t> renderBlock; // {state, value}

    void word(uint32_t w) { R3D_ProgramWord(program, w); }
    void stage(uint32_t type, uint32_t u, uint32_t value)
    {
        stageBlock.insert(stageBlock.end(), {type, u, value});
    }
    void render(uint32_t state, uint32_t value) { renderBlock.insert(renderBlock.end(), {state, value}); }
    void flush_stages()
    {
        if (stageBlock.empty())
            return;
        // The command is followed by the number of states and then three words for each: two
        // states take 2 + 2 * 3 = 8 words.
        word(R3DP_STAGESTATES);
        word(static_cast<uint32_t>(stageBlock.size() / 3));
        for (uint32_t w : stageBlock)
            word(w);
        stageBlock.clear();
    }
    void flush_render()
    {
        if (renderBlock.empty())
            return;
        word(R3DP_RENDERSTATES);
        word(static_cast<uint32_t>(renderBlock.size() / 2));
        for (uint32_t w : renderBlock)
            word(w);
        renderBlock.clear();
    }
    // Writes the command, the number of primitives and one program entry per index: 6 indices at 3
    // per triangle give a count of 2. An empty list writes nothing, not even the command.
    void indices(uint32_t command, const std::vector<uint16_t>& list, uint32_t per)
    {
        if (list.empty())
            return;
        word(command);
        word(static_cast<uint32_t>(list.size() / per));
        program.insert(program.end(), list.begin(), list.end());
    }
};

uint32_t stage_op(uint32_t u)
{
    // Stage 0 multiplies its texture with the incoming colour; the second stage adds its texture
    // to the result of the first.
    return u == 0 ? D3DTOP_MODULATE : D3DTOP_ADD;
}

void filters_on(Writer& out, StageTrack& s, uint32_t u)
{
    if (s.filtered)
        return;
    out.stage(D3DTSS_MAGFILTER, u, D3DTFG_LINEAR);
    out.stage(D3DTSS_MINFILTER, u, D3DTFN_LINEAR);
    // Mipmap filtering depends on the settings, but filtered covers all three filters together, so
    // they are switched as a group.
    out.stage(D3DTSS_MIPFILTER, u, (d3d_flags() & D3DF_MIPMAP) ? D3DTFP_LINEAR : D3DTFP_NONE);
    s.filtered = true;
}

void filters_off(Writer& out, StageTrack& s, uint32_t u)
{
    if (!s.filtered)
        return;
    out.stage(D3DTSS_MAGFILTER, u, D3DTFG_POINT);
    out.stage(D3DTSS_MINFILTER, u, D3DTFN_POINT);
    out.stage(D3DTSS_MIPFILTER, u, D3DTFP_NONE);
    s.filtered = false;
}

// Brings stage u to what material t needs. A raw material without the companion flag writes
// nothing here and takes the stage as it finds it. baseOpaque speaks of the material on stage 0,
// not of t.
void stage_states(Writer& out, StageTrack& s, uint32_t u, int32_t t, bool baseOpaque)
{
    const R3DMaterialView v = gR3DMaterials.describe(t);
    const bool textureAlpha = d3d_flags() & D3DF_TEXTUREALPHA;
    if (v.flags & R3DMF_COMPANION) {
        // The coordinate index is not tracked, so it is written for each material; both stages use
        // the first set of coordinates.
        out.stage(D3DTSS_TEXCOORDINDEX, u, 0);
        if (!s.companion) {
            out.stage(D3DTSS_COLOROP, u, stage_op(u));
            out.stage(D3DTSS_COLORARG1, u, D3DTA_TEXTURE);
            out.stage(D3DTSS_COLORARG2, u, D3DTA_CURRENT);
            out.stage(D3DTSS_ALPHAOP, u, D3DTOP_MODULATE);
            out.stage(D3DTSS_ALPHAARG1, u, D3DTA_TEXTURE);
            out.stage(D3DTSS_ALPHAARG2, u, D3DTA_CURRENT);
            s.companion = true;
        }
        filters_on(out, s, u);
    } else if (!(v.flags & R3DMF_RAW)) {
        out.stage(D3DTSS_TEXCOORDINDEX, u, 0);
        bool opaque = v.transparency == kOpaque;
        // Returning to opaque needs work only after a material that used the texture's alpha;
        // otherwise the stage already has the right operations.
        if (opaque && s.textureAlpha) {
            out.stage(D3DTSS_COLOROP, u, stage_op(u));
            out.stage(D3DTSS_COLORARG1, u, D3DTA_TEXTURE);
            out.stage(D3DTSS_COLORARG2, u, D3DTA_CURRENT);
            out.stage(D3DTSS_ALPHAOP, u, D3DTOP_SELECTARG1);
            // Under a transparent base the alpha comes from the texture factor, which
            // render_states sets from the base's transparency.
            out.stage(D3DTSS_ALPHAARG1, u, baseOpaque ? D3DTA_DIFFUSE : D3DTA_TFACTOR);
            s.textureAlpha = false;
        } else if (!opaque && textureAlpha && !s.textureAlpha) {
            out.stage(D3DTSS_COLOROP, u, stage_op(u));
            out.stage(D3DTSS_COLORARG1, u, D3DTA_TEXTURE);
            out.stage(D3DTSS_COLORARG2, u, D3DTA_CURRENT);
            out.stage(D3DTSS_ALPHAOP, u, D3DTOP_MODULATE);
            out.stage(D3DTSS_ALPHAARG1, u, D3DTA_TEXTURE);
            out.stage(D3DTSS_ALPHAARG2, u, D3DTA_CURRENT);
            s.textureAlpha = true;
        }
        if (v.flags & R3DMF_POINTSAMPLED)
            filters_off(out, s, u);
        else
            filters_on(out, s, u);
    }
}

// The transparency method of a material: 5 multiplicative, 4 colour key, 1 additive, 2 alpha, 3 stippled
// alpha, each falling to the next the device cannot do.
int32_t method_of(const R3DMaterialView& v)
{
    const D3DPrimCaps& caps = gD3DCaps.triCaps;
    int32_t method = (v.flags & R3DMF_MULTIPLY) ? 5
        : (v.flags & R3DMF_COLOURKEY)           ? 4
        : (v.flags & R3DMF_ADDITIVE)            ? 1
        : (v.flags & R3DMF_ALPHABLEND)          ? 2
                                                : 3;
    // The tests run in falling order, so one material can drop several steps: an additive one on a
    // device without these blend factors, texture alpha or stippling goes from 1 through 2 and 3
    // to 4. Methods 5 and 4 are taken without a test.
    if (method == 1 && !((caps.srcBlendCaps & D3DPBLENDCAPS_ONE) && (caps.destBlendCaps & D3DPBLENDCAPS_ONE)))
        method = 2;
    if (method == 2
        && !((caps.textureCaps & D3DPTEXTURECAPS_ALPHA) && (caps.srcBlendCaps & D3DPBLENDCAPS_SRCALPHA)
            && (caps.destBlendCaps & D3DPBLENDCAPS_INVSRCALPHA)))
        method = 3;
    if (method == 3 && !(caps.shadeCaps & D3DPSHADECAPS_ALPHAFLATSTIPPLED))
        method = 4;
    return method;
}

// Writes a state only when it differs from the tracked value, and updates the two together so that
// they cannot drift apart.
void set_render(Writer& out, uint32_t& tracked, uint32_t state, uint32_t value)
{
    if (tracked != value) {
        out.render(state, value);
        tracked = value;
    }
}

void blend_factors(Writer& out, RenderTrack& r, uint32_t source, uint32_t destination)
{
    set_render(out, r.source, D3DRENDERSTATE_SRCBLEND, source);
    set_render(out, r.destination, D3DRENDERSTATE_DESTBLEND, destination);
}

// An opaque material undoes what earlier transparent ones switched on; a transparent one sets its
// factor and the states of its method. Fill, cull, shade and perspective follow for both kinds.
void render_states(Writer& out, RenderTrack& r, const R3DMaterialView& s, uint32_t partFlags)
{
    const uint32_t flags = d3d_flags();
    if (s.transparency == kOpaque) {
        if (r.blending) {
            out.render(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
            r.blending = false;
        }
        blend_factors(out, r, D3DBLEND_ONE, D3DBLEND_ZERO);
        if (r.stipple) {
            out.render(D3DRENDERSTATE_STIPPLEENABLE, 0);
            out.render(D3DRENDERSTATE_STIPPLEDALPHA, 0);
            r.stipple = false;
        }
        if (r.keyed) {
            out.render(D3DRENDERSTATE_ALPHATESTENABLE, 0);
            out.render(D3DRENDERSTATE_COLORKEYENABLE, 0);
            r.keyed = false;
        }
    } else {
        // The factor is not tracked, so each transparent material writes it, even when the value
        // has not changed.
        out.render(D3DRENDERSTATE_TEXTUREFACTOR, static_cast<uint32_t>(s.transparency));
        if (!r.blending) {
            out.render(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
            r.blending = true;
        }
        switch (method_of(s)) {
        case 5:
            // The source is multiplied by the colour already there, and nothing else is added.
            blend_factors(out, r, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
            break;
        case 1:
            // Both factors are one, so source and destination are simply added.
            blend_factors(out, r, D3DBLEND_ONE, D3DBLEND_ONE);
            break;
        case 2:
            blend_factors(out, r, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            break;
        // Uses the same factors as method 2, with stippled alpha switched on in addition.
        case 3:
            blend_factors(out, r, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            if (!r.stipple) {
                out.render(D3DRENDERSTATE_STIPPLEENABLE, 1);
                out.render(D3DRENDERSTATE_STIPPLEDALPHA, 1);
                r.stipple = true;
            }
            break;
        default:
            if (!r.keyed) {
                out.render(D3DRENDERSTATE_ALPHATESTENABLE, 1);
                out.render(D3DRENDERSTATE_COLORKEYENABLE, 1);
                r.keyed = true;
            }
            break;
        }
    }
    set_render(out, r.fill, D3DRENDERSTATE_FILLMODE,
        (s.flags & R3DMF_WIREFRAME) ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    set_render(out, r.cull, D3DRENDERSTATE_CULLMODE, (s.flags & R3DMF_TWOSIDED) ? D3DCULL_NONE : D3DCULL_CCW);
    // Gouraud shading needs both the setting and bit 0x1 of the part, the same bit that makes
    // R3D_BuildPartMesh smooth the normals.
    set_render(out, r.shade, D3DRENDERSTATE_SHADEMODE,
        ((flags & D3DF_GOURAUD) && (partFlags & 0x1)) ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
    // Without textures the perspective state stays at its default. With them it needs the
    // perspective setting and either the setting for all parts or bit 0x10 of this part.
    if (flags & D3DF_TEXTURES)
        set_render(out, r.perspective, D3DRENDERSTATE_TEXTUREPERSPECTIVE,
            ((flags & D3DF_PERSPECTIVE) && ((flags & D3DF_ALLPERSPECTIVE) || (partFlags & 0x10))) ? 1 : 0);
}

} // namespace

// runMaterials, triangles and lines are parallel, one entry per run, and mesh->buffer must already
// be set. The old program and slot list are replaced. Since each program starts from the defaults
// and restores the tracked states, programs do not depend on the one that ran before.
void R3D_WriteMeshProgram(R3DMesh* mesh, const std::vector<int32_t>& runMaterials,
    const std::vector<const std::vector<uint16_t>*>& triangles,
    const std::vector<const std::vector<uint16_t>*>& lines, int32_t variant)
{
    R3DProgram& program = mesh->buffer->program;
    program.clear();
    Writer out {program, {}, {}};
    const uint32_t flags = d3d_flags();
    // The tracking array has two entries, so a device reporting 0 counts as 1 and one reporting 8
    // as 2.
    const uint32_t stages = std::clamp<uint32_t>(gD3DCaps.maxSimultaneousTextures, 1, 2);
    StageTrack track[2];
    const bool filteredDefault = gDefaultStateMask & 0x600;
    for (StageTrack& s : track)
        s.filtered = filteredDefault;
    RenderTrack render;
    render.shade = (gDefaultStateMask & 0x80) ? D3DSHADE_GOURAUD : D3DSHADE_FLAT;
    render.perspective = (gDefaultStateMask & 0x4) ? 1 : 0;
    // The copy is taken before the loop changes render, because the restoring code at the end
    // compares with it.
    const RenderTrack defaults = render;
    mesh->textureSlots.clear();
    const uint32_t partFlags = mesh->part ? mesh->part->flags : 0;

    for (size_t r = 0; r < runMaterials.size(); ++r) {
        const int32_t m = runMaterials[r];
        const R3DMaterialView mv = gR3DMaterials.describe(m);
        // The second variant takes texture and states from reference1, while the companion and the
        // lighting material still come from the run's own material.
        const int32_t s = variant == 0 ? m : mv.reference1;
        const R3DMaterialView sv = gR3DMaterials.describe(s);
        int32_t materials[2] = {s, stages >= 2 && mv.companion > 0 ? mv.companion : kNone};
        if (flags & D3DF_TEXTURES)
            for (uint32_t u = 0; u < stages; ++u)
                if (materials[u] != kNone && materials[u] != track[u].bound) {
                    out.word(R3DP_TEXTURE);
                    out.word(u);
                    out.word(gR3DTextures.slotTextureHandle(materials[u]));
                    mesh->textureSlots.push_back(static_cast<int16_t>(materials[u]));
                    track[u].bound = materials[u];
                }
        // A run can be empty, for instance when its polygons have a single corner. It still binds
        // its textures and updates the render states, but writes no stage states or lighting
        // material.
        const bool draws = !triangles[r]->empty() || !lines[r]->empty();
        if (draws) {
            uint32_t usedStages = 0;
            for (uint32_t u = 0; u < stages; ++u)
                if (materials[u] != kNone) {
                    stage_states(out, track[u], u, materials[u], sv.transparency == kOpaque);
                    track[u].used = true;
                    usedStages = u + 1;
                }
            // A later stage an earlier material used is switched off (and starts afresh next time).
            if (stages >= 2 && usedStages < stages && track[usedStages].used) {
                out.stage(D3DTSS_COLOROP, usedStages, D3DTOP_DISABLE);
                out.stage(D3DTSS_ALPHAOP, usedStages, D3DTOP_DISABLE);
                track[usedStages].used = false;
                // Disabling has overwritten both operations, so these flags are cleared to make
                // stage_states write the full set when the stage is next used.
                track[usedStages].companion = false;
                track[usedStages].textureAlpha = false;
            }
            // The stage states must be in the program before the draws of this run.
            out.flush_stages();
        }
        if (!(sv.flags & R3DMF_RAW)) {
            render_states(out, render, sv, partFlags);
            out.flush_render();
        }
        if (draws && !(mv.flags & R3DMF_RAW)) {
            out.word(R3DP_LIGHTSTATE);
            out.word(D3DLIGHTSTATE_MATERIAL);
            out.word(gR3DTextures.slotMaterialHandle(m));
        }
        out.indices(R3DP_TRIANGLES, *triangles[r], 3);
        out.indices(R3DP_LINES, *lines[r], 2);
    }

    // The defaults again, for the next program.
    for (uint32_t u = 0; u < stages; ++u)
        if (track[u].bound != kNone || track[u].used)
            out.stage(D3DTSS_TEXCOORDINDEX, u, 0);
    // Stage 0 is not switched off but set back to texture times diffuse colour, with alpha from
    // the diffuse colour.
    if (track[0].textureAlpha || track[0].companion) {
        out.stage(D3DTSS_COLOROP, 0, D3DTOP_MODULATE);
        out.stage(D3DTSS_COLORARG1, 0, D3DTA_TEXTURE);
        out.stage(D3DTSS_COLORARG2, 0, D3DTA_DIFFUSE);
        out.stage(D3DTSS_ALPHAOP, 0, D3DTOP_SELECTARG1);
        out.stage(D3DTSS_ALPHAARG1, 0, D3DTA_DIFFUSE);
    }
    // The filter helpers test and update filtered themselves, so one call takes a stage back to
    // its default from either side.
    for (uint32_t u = 0; u < stages; ++u)
        if (track[u].filtered != filteredDefault) {
            if (filteredDefault)
                filters_on(out, track[u], u);
            else
                filters_off(out, track[u], u);
        }
    for (uint32_t u = 1; u < stages; ++u)
        if (track[u].used) {
            out.stage(D3DTSS_COLOROP, u, D3DTOP_DISABLE);
            out.stage(D3DTSS_ALPHAOP, u, D3DTOP_DISABLE);
        }
    out.flush_stages();
    if (render.blending)
        out.render(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    // The two factors are restored as a pair, even if just one of them has changed.
    if (render.source != defaults.source || render.destination != defaults.destination) {
        out.render(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        out.render(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
    }
    if (render.stipple) {
        out.render(D3DRENDERSTATE_STIPPLEENABLE, 0);
        out.render(D3DRENDERSTATE_STIPPLEDALPHA, 0);
    }
    if (render.keyed) {
        out.render(D3DRENDERSTATE_ALPHATESTENABLE, 0);
        out.render(D3DRENDERSTATE_COLORKEYENABLE, 0);
    }
    if (render.shade != defaults.shade)
        out.render(D3DRENDERSTATE_SHADEMODE, defaults.shade);
    if (render.perspective != defaults.perspective)
        out.render(D3DRENDERSTATE_TEXTUREPERSPECTIVE, defaults.perspective);
    if (render.fill != defaults.fill)
        out.render(D3DRENDERSTATE_FILLMODE, defaults.fill);
    if (render.cull != defaults.cull)
        out.render(D3DRENDERSTATE_CULLMODE, defaults.cull);
    // The restoring states still sit in the block and must go in before the end mark.
    out.flush_render();
    out.word(R3DP_END);
}
