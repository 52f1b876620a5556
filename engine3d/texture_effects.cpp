/*
 * Steps animated textures through a fixed table, turns vertex normals into sphere-map coordinates
 * and frees mesh vertex buffers. The animation number selects a table row; the mesh's state holds
 * the start time and direction, and each step writes the chosen slot number into the mesh's
 * texture slot list. Movie rows bypass that stepping and go to the movie player. The sphere
 * mapping multiplies the current world and view matrices in 16.16 fixed point, then rewrites the
 * locked vertices in place.
 */
#include "engine3d/texture_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/body_records.h"
#include "engine3d/hooks.h"
#include "engine3d/meshes.h"
#include "engine3d/r3d_device.h"

namespace {

// The durations of a list add up to the duration of its table row, here 700 + 300 = 1000. Keep
// them equal, because the search in R3D_AnimateTexture falls back to entry 0 for a time past the
// sum.
constexpr TextureAnimFrame kFlicker5[] = {{121, 700}, {122, 300}};
constexpr TextureAnimFrame kFlicker8[] = {{121, 600}, {122, 200}, {121, 200}, {122, 200}};
constexpr TextureAnimFrame kFlicker10[] = {{121, 1500}, {122, 300}};
constexpr TextureAnimFrame kFlicker11[] = {{121, 2500}, {122, 300}};

constexpr TextureAnimDef range(int16_t first, int16_t last, int32_t duration, int32_t mode)
{
    return {first, last, nullptr, 0, duration, mode, {}};
}

template<int N> constexpr TextureAnimDef list(const TextureAnimFrame (&frames)[N], int32_t duration)
{
    return {0, 0, frames, N, duration, 5, {}};
}

constexpr TextureAnimDef movie(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g)
{
    return {90, 90, nullptr, 0, -1, 4, {a, b, c, d, e, f, g}};
}

int32_t game_time()
{
    return gSystemBase ? static_cast<int32_t>(gSystemBase->gameTime) : 0;
}

} // namespace

// A row's position is its animation number, so inserting or moving rows renumbers animations: row
// 5 plays kFlicker5, and rows 8, 10 and 11 play the lists with those numbers.
const TextureAnimDef gTextureAnimationDefs[kTextureAnimationDefs] = {
    range(73, 89, 500, 3),
    range(73, 89, 500, 3),
    range(90, 98, 2000, 3),
    range(99, 110, 300, 3),
    range(111, 118, 1000, 3),
    list(kFlicker5, 1000),
    range(127, 130, 1500, 2),
    range(131, 140, 1000, 3),
    {121, 123, kFlicker8, 4, 1200, 5, {}},
    range(146, 150, 500, 3),
    list(kFlicker10, 1800),
    list(kFlicker11, 2800),
    range(73, 89, 1000, 3),
    range(73, 89, 1500, 3),
    range(73, 89, 2000, 3),
    range(73, 89, 2500, 3),
    movie(2, 0, 0, 0, 0, 1, 640),
    movie(2, 0, 1, 680, 0, 4, 800),
    movie(2, 0, 4, 840, 0, 11, 120),
    movie(2, 0, 11, 160, 0, 15, 800),
    movie(2, 0, 15, 840, 0, 19, 640),
    movie(2, 0, 19, 680, 0, 21, 800),
    movie(2, 0, 21, 840, 0, 24, 5),
    range(131, 140, 1000, 2),
    range(139, 140, 500, 1),
    range(90, 98, 1000, 3),
    range(90, 98, 2000, 3),
    range(90, 98, 3000, 3),
    range(90, 98, 5000, 3),
    range(90, 98, 8000, 3),
};

// The flag is written before the range check, so the pointer must not be null, and a number
// outside the table leaves it false.
int32_t R3D_AnimationFirstFrame(int32_t animation, bool* movie)
{
    *movie = false;
    if (animation < 0 || animation >= kTextureAnimationDefs)
        return -1;
    const TextureAnimDef& a = gTextureAnimationDefs[animation];
    *movie = a.mode == 4;
    return a.first;
}

int32_t R3D_StartAnimationMovie(int32_t animation, int32_t slot)
{
    if (animation < 0 || animation >= kTextureAnimationDefs || gTextureAnimationDefs[animation].mode != 4)
        return -1;
    return B3D_PlayTextureMovie(gTextureAnimationDefs[animation].movie, slot);
}

int32_t R3D_AnimateTexture(B3DPart* part)
{
    R3DMesh* mesh = part ? part->mesh : nullptr;
    TextureAnimState* s = mesh ? mesh->animation : nullptr;
    if (!s || s->animation < 0 || s->animation >= kTextureAnimationDefs)
        return 0;
    const TextureAnimDef& a = gTextureAnimationDefs[s->animation];
    if (a.mode == 4)
        return 0;
    // The state records the frame even when listPosition lies outside the mesh's slot list; only
    // the write to the list is skipped then.
    auto show = [&](int32_t frame) {
        s->frame = frame;
        if (s->listPosition >= 0 && static_cast<size_t>(s->listPosition) < mesh->textureSlots.size())
            mesh->textureSlots[static_cast<size_t>(s->listPosition)] = static_cast<int16_t>(frame);
    };
    // Times are compared as differences on the clock's circle, so that the nine-hour wrap changes nothing.
    const int32_t now = game_time();
    int32_t elapsed = P_CmpTime(now, s->startTime);
    const int32_t duration = a.duration > 0 ? a.duration : 0;
    if (elapsed > duration) {
        if (a.mode == 1 || a.mode == 5 || a.mode == 2 || a.mode == 6) {
            // The new pass starts after now by the overshoot's remainder.
            const int32_t overshoot = elapsed - duration;
            // With a duration of 1000 and 1250 elapsed, the remainder 250 puts the start 250 ms
            // ahead of now. The elapsed time becomes -250, and the pass holds its first frame
            // until the clock catches up. A duration of 0 must skip the remainder, which would
            // divide by zero.
            s->startTime = SYS_ClockAdd(now, duration > 0 ? overshoot % duration : 0);
            elapsed = P_CmpTime(now, s->startTime);
            // The direction flips once per restart, however many whole passes went by since the
            // last call.
            if (a.mode == 2 || a.mode == 6)
                s->flags ^= TAF_BACKWARDS;
        } else {
            // The start time stays as it is, so later calls keep returning 1. At exactly the full
            // duration a range already shows its last slot but still returns 0 below.
            show(a.last);
            return 1;
        }
    }
    const bool backwards = s->flags & TAF_BACKWARDS;
    if (a.frames && a.frameCount > 0) {
        // A running sum finds the entry: kFlicker5 at 800 ms is past 700 but below 1000, so slot
        // 122 shows. At exactly 1000 no sum is greater and entry 0 stays chosen.
        int32_t chosen = 0, sum = 0;
        for (int32_t k = 0; k < a.frameCount; ++k) {
            const int32_t index = backwards ? a.frameCount - 1 - k : k;
            sum += a.frames[index].duration;
            if (elapsed < sum) {
                chosen = index;
                break;
            }
        }
        show(a.frames[chosen].slot);
        return 0;
    }
    // Positions count in sixteenths of a slot. Slots 73 to 89 span 1168 to 1424; going forwards at
    // 125 of 500 ms, 1296 + 256 * (125 - 250) / 500 = 1232, which is slot 77.
    int64_t lo = a.first * 16, hi = a.last * 16;
    if (backwards)
        std::swap(lo, hi);
    int64_t t;
    // The two interpolation formulas differ only for an odd duration; the table's range rows all
    // have even ones, for which both give the same position.
    if (duration == 0)
        t = (lo + hi) / 2;
    else if (elapsed <= 0)
        t = lo;
    else if (elapsed >= duration)
        t = hi;
    else if (now > 65536)
        // (start + end) / 2 truncates the half of an odd duration.
        t = (lo + hi) / 2 + (hi - lo) * (elapsed - duration / 2) / duration;
    else
        t = (lo + hi) / 2 + (hi - lo) * (2 * int64_t {elapsed} - duration) / (2 * int64_t {duration});
    // Rounds to the nearest slot with an exact half going down: 1240 gives 77, 1241 gives 78.
    show(static_cast<int32_t>((t >> 4) + ((t & 15) > 8 ? 1 : 0)));
    return 0;
}

void R3D_FloatToFixedMatrix(const float in[16], Fixed out[16])
{
    for (int k = 0; k < 16; ++k) {
        // Values beyond the 16.16 range are clamped, since converting them directly would be
        // undefined: 40000.0 scales to 2621440000 and becomes INT32_MAX.
        const double v = std::trunc(static_cast<double>(in[k]) * 65536.0);
        out[k] = v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : static_cast<Fixed>(v);
    }
}

void R3D_FixedToFloatMatrix(const Fixed in[16], float out[16])
{
    for (int k = 0; k < 16; ++k)
        out[k] = static_cast<float>(in[k] * (1.0 / 65536.0));
}

int32_t R3D_SphereMapMesh(R3DMesh* mesh)
{
    if (!mesh || !mesh->buffer || !mesh->buffer->buffer)
        return 0;
    void* data = nullptr;
    uint32_t bytes = 0;
    // Once the lock succeeds, no path returns before the unlock at the end; keep it so when adding
    // checks.
    if (gD3D->lockVertexBuffer(mesh->buffer->buffer, &data, &bytes) != DD_OK || !data)
        return 0;
    Fixed w[16], v[16], m[16];
    R3D_FloatToFixedMatrix(gTransforms.world, w);
    R3D_FloatToFixedMatrix(gTransforms.view, v);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Each product is rounded to 16.16 on its own, 0x8000 being half a unit, before it is
            // added.
            int64_t sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += (int64_t {w[r * 4 + k]} * v[k * 4 + c] + 0x8000) >> 16;
            m[r * 4 + c] = static_cast<Fixed>(sum);
        }
    float f[16];
    R3D_FixedToFloatMatrix(m, f);
    const uint32_t count = std::min<uint32_t>(mesh->buffer->vertexCount, bytes / sizeof(R3DVertex));
    auto* vertices = static_cast<R3DVertex*>(data);
    for (uint32_t i = 0; i < count; ++i) {
        const float* n = vertices[i].normal;
        // The normal is a row vector times the upper 3 by 3 part; the translation in elements 12
        // to 14 is left out because a normal is only a direction.
        const float g = n[0] * f[0] + n[1] * f[4] + n[2] * f[8];
        const float h = n[0] * f[1] + n[1] * f[5] + n[2] * f[9];
        const float k = n[0] * f[2] + n[1] * f[6] + n[2] * f[10];
        const float length = std::sqrt(g * g + h * h + k * k);
        // A normal that vanishes in view space looks at the middle of the map.
        if (!(length > 0.0f) || !std::isfinite(length)) {
            vertices[i].uv[0] = vertices[i].uv[1] = 0.5f;
            continue;
        }
        vertices[i].uv[0] = (g / length + 1.0f) * 0.5f;
        vertices[i].uv[1] = (1.0f - h / length) * 0.5f;
    }
    return gD3D->unlockVertexBuffer(mesh->buffer->buffer) == DD_OK ? 1 : 0;
}

// The mesh owns the buffer record. Clearing the pointer makes a second call do nothing.
void R3D_ReleaseMeshBuffer(R3DMesh* mesh)
{
    if (!mesh || !mesh->buffer)
        return;
    if (mesh->buffer->buffer)
        gD3D->releaseVertexBuffer(mesh->buffer->buffer);
    delete mesh->buffer;
    mesh->buffer = nullptr;
}
