/*
 * Turns the raw integer vertices of a detail group into the values a loaded body carries, using
 * integer 16.16 arithmetic throughout. B3D_ScaleVertices has to run first, because the normals,
 * texture coordinates and part boxes count on coordinates within -1.0 .. 1.0. The per-polygon and
 * per-part functions then read the vertex table through the polygons' corner indices and write
 * into the polygon, corner and part records. B3D_FillAttachmentTables comes last, since it copies
 * box centres, half extents and polygon normals that must already be set. Apart from the read-only
 * ArcSineTable, no state is shared between calls.
 */
#include "engine3d/body_geometry.h"

#include <cstdlib>

#include "engine3d/b3d_base.h"

namespace {
constexpr Fixed kOne = kFixedOne;
// unit() brings the components into this band before squaring them.
constexpr int64_t kUnitHigh = 0x600000;
// The upper bound is exactly four times this one, so a step of 4 from either side lands in the
// band and cannot jump over it. At the upper bound a component is 96.0, and three squares of that
// add up to 27648.0, which still fits a signed 16.16 value.
constexpr int64_t kUnitLow = 0x180000;
// The corner angle's edge lengths quarter the components below this before squaring them.
constexpr int64_t kEdgeHigh = 0x6000;
// 90 degrees, where a full turn is 0x10000.
constexpr int32_t kQuarterTurn = 0x4000;

Fixed wrapping_sub(Fixed a, Fixed b)
{
    // The detour through unsigned makes an overflow wrap, where signed overflow would be
    // undefined.
    return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

Fixed wrapping_add(Fixed a, Fixed b)
{
    return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The integer square root of a 64-bit number, rounded down, bit by bit from the highest pair of bits.
uint64_t isqrt64(uint64_t n)
{
    uint64_t root = 0;
    // The highest power of four in 64 bits. The loop below lowers it to the largest one not above
    // n, and for n = 0 it runs down to 0, so that the answer is 0.
    uint64_t bit = uint64_t {1} << 62;
    while (bit > n)
        bit >>= 2;
    while (bit != 0) {
        // For n = 10 the first bit is 4: n becomes 6 and root 4. With bit 1, 6 >= 5 leaves n = 1
        // and root = 2 + 1 = 3, the answer.
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}

// a * 65536 / b in 64 bits, truncated toward zero; b is not 0. The callers' quotients fit in 32 bits.
Fixed fixdiv64(int64_t a, int64_t b)
{
    // Truncation treats both signs alike: -1 / 3 gives -21845, and 1 / 3 gives 21845.
    return SYS_Wrap32(a * 65536 / b);
}

Fixed dot_product(const Fixed a[3], const Fixed b[3])
{
    return wrapping_add(wrapping_add(SYS_FixMul(a[0], b[0]), SYS_FixMul(a[1], b[1])), SYS_FixMul(a[2], b[2]));
}

void subtract(const Fixed a[3], const Fixed b[3], Fixed out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = wrapping_sub(a[i], b[i]);
}

bool is_zero(const Fixed v[3])
{
    return v[0] == 0 && v[1] == 0 && v[2] == 0;
}

// The length of an edge vector in its own units: the components are quartered below 0x6000 first, so
// that the plain integer squares fit in 32 bits, and the root is scaled back up.
int64_t edge_length(const Fixed edge[3])
{
    // Widened to 64 bits so that even the most negative component has a magnitude.
    int64_t c[3] = {edge[0], edge[1], edge[2]};
    int64_t factor = 1;
    // An edge of (0x10000, 0, 0) is quartered once to 0x4000 with factor 4; the root 0x4000 times
    // 4 gives 0x10000 again. The division drops low bits, so small components beside a large one
    // may vanish.
    while (std::abs(int64_t {c[0]}) >= kEdgeHigh || std::abs(int64_t {c[1]}) >= kEdgeHigh
        || std::abs(int64_t {c[2]}) >= kEdgeHigh) {
        for (int64_t& component : c)
            component /= 4;
        factor *= 4;
    }
    const uint64_t squares = static_cast<uint64_t>(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    return static_cast<int64_t>(isqrt64(squares)) * factor;
}

const Fixed* corner_vertex(const B3DPolygon* polygon, const Fixed (*vertices)[3], int32_t corner)
{
    // The index is used as it stands, so the loader must have checked it against the group's
    // vertex count.
    return vertices[polygon->cornerIndices[corner]];
}
} // namespace

Fixed B3D_FixSqrt(Fixed n)
{
    if (n <= 0)
        return 0;
    // The shift makes up for the root halving the fraction bits: 4.0 is 0x40000, shifted
    // 0x400000000, and its root 0x20000 is 2.0.
    return static_cast<Fixed>(isqrt64(static_cast<uint64_t>(n) << 16));
}

void B3D_VecSetUnitLength(Fixed v[3])
{
    // Without this exit the scaling-up loop would never end for a zero vector, and the length
    // would be a zero divisor.
    if (is_zero(v))
        return;
    // Large vectors come down before small ones go up; at most one of the two loops does anything.
    // The raw vector (1, 0, 0) is multiplied by 4 eleven times to 0x400000 (64.0), its length is
    // 64.0, and the result is 1.0.
    while (std::abs(int64_t {v[0]}) >= kUnitHigh || std::abs(int64_t {v[1]}) >= kUnitHigh
        || std::abs(int64_t {v[2]}) >= kUnitHigh)
        for (int i = 0; i < 3; ++i)
            v[i] /= 4;
    while (std::abs(int64_t {v[0]}) < kUnitLow && std::abs(int64_t {v[1]}) < kUnitLow
        && std::abs(int64_t {v[2]}) < kUnitLow)
        for (int i = 0; i < 3; ++i)
            v[i] *= 4;
    const Fixed length = B3D_FixSqrt(dot_product(v, v));
    for (int i = 0; i < 3; ++i)
        v[i] = SYS_FixDiv(v[i], length);
}

bool B3D_ScaleVertices(Fixed (*vertices)[3], int32_t count, Fixed extents[3])
{
    int64_t largest[3] = {0, 0, 0};
    for (int32_t k = 0; k < count; ++k)
        for (int i = 0; i < 3; ++i)
            if (std::abs(int64_t {vertices[k][i]}) > largest[i])
                largest[i] = std::abs(int64_t {vertices[k][i]});
    int64_t scale = largest[0];
    // One scale serves all three axes, which keeps the proportions of the body.
    for (int i = 1; i < 3; ++i)
        if (largest[i] > scale)
            scale = largest[i];
    for (int i = 0; i < 3; ++i)
        extents[i] = 0;
    // Leaves before the divisions by scale; the extents are already zero here.
    if (scale == 0)
        return false;
    // With a largest magnitude of 200, the coordinates 200, -100 and 50 become 0x10000, -0x8000
    // and 0x4000.
    for (int32_t k = 0; k < count; ++k)
        for (int i = 0; i < 3; ++i)
            vertices[k][i] = fixdiv64(vertices[k][i], scale);
    for (int i = 0; i < 3; ++i)
        extents[i] = fixdiv64(largest[i], scale);
    return true;
}

void B3D_SetCornerAngles(B3DPolygon* polygon, const Fixed (*vertices)[3])
{
    const int32_t k = polygon->cornerCount;
    if (k < 3)
        return;
    for (int32_t i = 0; i < k; ++i) {
        const Fixed* p = corner_vertex(polygon, vertices, i);
        // The neighbours wrap around, so the last corner's next is corner 0 and the first corner's
        // previous is the last.
        const Fixed* next = corner_vertex(polygon, vertices, i + 1 < k ? i + 1 : 0);
        const Fixed* previous = corner_vertex(polygon, vertices, i > 0 ? i - 1 : k - 1);
        Fixed a[3], b[3];
        // Both edges point toward the corner instead of away from it. Negating both leaves their
        // dot product, and so the angle, unchanged.
        subtract(p, next, a);
        subtract(p, previous, b);
        const Fixed la = SYS_Wrap32(edge_length(a));
        const Fixed lb = SYS_Wrap32(edge_length(b));
        const Fixed d = dot_product(a, b);
        const Fixed lengths = SYS_FixMul(la, lb);
        // The cosine of the angle is the dot product over the product of the lengths. A zero
        // length, from a repeated corner, takes the cosine 0 and so avoids the division.
        const Fixed c = (d == 0 || lengths == 0) ? 0 : SYS_FixDiv(d, lengths);
        int32_t sine = 0;
        // Rounding can push the cosine slightly past 1.0 in magnitude, which would index beyond
        // the arcsine table. The table covers only positive sines; negative ones use the symmetry
        // of the arcsine.
        if (c > kOne)
            sine = kQuarterTurn;
        else if (c < -kOne)
            sine = -kQuarterTurn;
        else
            sine = c >= 0 ? ArcSineTable[c] : -static_cast<int32_t>(ArcSineTable[-c]);
        // The arccosine is a quarter turn less the arcsine: a cosine clamped at the top gives 0, a
        // cosine of 0 gives 0x4000, and one clamped at the bottom gives 0x8000.
        polygon->corners[i].angle = kQuarterTurn - sine;
    }
}

void B3D_SetPolygonNormal(B3DPolygon* polygon, const Fixed (*vertices)[3])
{
    Fixed* n = polygon->normal;
    n[0] = n[1] = n[2] = 0;
    if (polygon->cornerCount < 3)
        return;
    const Fixed* v0 = corner_vertex(polygon, vertices, 0);
    Fixed e1[3], e2[3];
    subtract(corner_vertex(polygon, vertices, 1), v0, e1);
    subtract(corner_vertex(polygon, vertices, 2), v0, e2);
    // The second edge is raised by 4096 so that the rounded products keep their precision: the cross
    // product comes out in units of 1/2^28.
    Fixed raised[3];
    // An edge between scaled vertices is at most 2.0 (0x20000) per axis, so the raised value
    // reaches 0x20000000 and stays inside 32 bits. Unscaled vertices could wrap here.
    for (int i = 0; i < 3; ++i)
        raised[i] = static_cast<Fixed>(static_cast<uint32_t>(e2[i]) * 4096u);
    n[0] = wrapping_sub(SYS_FixMul(e1[1], raised[2]), SYS_FixMul(e1[2], raised[1]));
    n[1] = wrapping_sub(SYS_FixMul(e1[2], raised[0]), SYS_FixMul(e1[0], raised[2]));
    n[2] = wrapping_sub(SYS_FixMul(e1[0], raised[1]), SYS_FixMul(e1[1], raised[0]));
    // Normalising also removes the factor 4096, so it needs no division of its own.
    B3D_VecSetUnitLength(n);
}

void B3D_SetPlanarTexCoords(B3DPolygon* polygon, const B3DDetailGroup* group)
{
    const int32_t k = polygon->cornerCount;
    if (k < 3)
        return;
    const Fixed(*vertices)[3] = group->vertices;
    const Fixed* v0 = corner_vertex(polygon, vertices, 0);
    const Fixed* v1 = corner_vertex(polygon, vertices, 1);
    Fixed a[3], b[3];
    subtract(v1, v0, a);
    B3D_VecSetUnitLength(a);
    subtract(corner_vertex(polygon, vertices, 2), v1, b);
    // Takes out of the second edge its share along the first, leaving the perpendicular part in
    // the polygon's plane. With a = (1.0, 0, 0) and b = (0.5, 0.25, 0), t is 0.5 and b becomes (0,
    // 0.25, 0), then (0, 1.0, 0).
    const Fixed t = dot_product(b, a);
    for (int i = 0; i < 3; ++i)
        b[i] = wrapping_sub(b[i], SYS_FixMul(a[i], t));
    B3D_VecSetUnitLength(b);

    B3DCorner* corners = polygon->corners;
    corners[0].u = 0;
    corners[0].v = 0;
    // Starting at 0 accounts for corner 0, which is the origin of both axes and is skipped by the
    // loop.
    Fixed uMin = 0, uMax = 0, vMin = 0, vMax = 0;
    for (int32_t i = 1; i < k; ++i) {
        Fixed d[3];
        subtract(corner_vertex(polygon, vertices, i), v0, d);
        corners[i].u = dot_product(d, a);
        corners[i].v = dot_product(d, b);
        uMin = corners[i].u < uMin ? corners[i].u : uMin;
        uMax = corners[i].u > uMax ? corners[i].u : uMax;
        vMin = corners[i].v < vMin ? corners[i].v : vMin;
        vMax = corners[i].v > vMax ? corners[i].v : vMax;
    }
    const int64_t uSpan = static_cast<int64_t>(uMax) - uMin;
    const int64_t vSpan = static_cast<int64_t>(vMax) - vMin;
    // If u runs from -0.5 to 1.5, the span is 2.0 and corner 0 moves from 0 to 0.25. The extremes
    // must be final before this loop, as it overwrites the coordinates they came from.
    for (int32_t i = 0; i < k; ++i) {
        if (uSpan != 0)
            corners[i].u = fixdiv64(static_cast<int64_t>(corners[i].u) - uMin, uSpan);
        if (vSpan != 0)
            corners[i].v = fixdiv64(static_cast<int64_t>(corners[i].v) - vMin, vSpan);
    }
}

void B3D_SetPartCentre(B3DPart* part, const Fixed (*vertices)[3], int32_t centreVertex)
{
    // A vertex shared by several polygons is added once for each corner that uses it, so it weighs
    // more in the mean.
    int64_t sums[3] = {0, 0, 0};
    int64_t corners = 0;
    for (int32_t p = 0; p < part->polygonCount; ++p) {
        const B3DPolygon& polygon = part->polygons[p];
        for (int32_t i = 0; i < polygon.cornerCount; ++i)
            for (int c = 0; c < 3; ++c)
                sums[c] += corner_vertex(&polygon, vertices, i)[c];
        corners += polygon.cornerCount;
    }
    for (int c = 0; c < 3; ++c)
        part->centre[c] = corners > 0 ? SYS_Wrap32(sums[c] / corners) : 0;
    if (centreVertex >= 0)
        for (int c = 0; c < 3; ++c)
            part->centre[c] = vertices[centreVertex][c];
    // Measured only after the centre is final, since a given centre vertex replaces the mean. A
    // corner offset by (0.3, 0.4, 0) counts as 0.4, not as its straight distance 0.5.
    int64_t radius = 0;
    for (int32_t p = 0; p < part->polygonCount; ++p) {
        const B3DPolygon& polygon = part->polygons[p];
        for (int32_t i = 0; i < polygon.cornerCount; ++i)
            for (int c = 0; c < 3; ++c) {
                const int64_t distance = std::abs(int64_t {
                    static_cast<int64_t>(corner_vertex(&polygon, vertices, i)[c]) - part->centre[c]});
                radius = distance > radius ? distance : radius;
            }
    }
    part->radius = SYS_Wrap32(radius);
}

void B3D_SetPartBox(B3DPart* part, const Fixed (*vertices)[3])
{
    // The bounds start inverted at the limits of the scaled range, so corners can only tighten
    // them. A part without corners keeps them and gets centre 0 with half extents of -1.0.
    Fixed lowest[3] = {kOne, kOne, kOne};
    Fixed highest[3] = {-kOne, -kOne, -kOne};
    for (int32_t p = 0; p < part->polygonCount; ++p) {
        const B3DPolygon& polygon = part->polygons[p];
        for (int32_t i = 0; i < polygon.cornerCount; ++i) {
            const Fixed* v = corner_vertex(&polygon, vertices, i);
            for (int c = 0; c < 3; ++c) {
                lowest[c] = v[c] < lowest[c] ? v[c] : lowest[c];
                highest[c] = v[c] > highest[c] ? v[c] : highest[c];
            }
        }
    }
    for (int c = 0; c < 3; ++c) {
        // A lowest of -0.5 and a highest of 1.0 give centre 0.25 and half extent 0.75.
        part->boxCentre[c] = SYS_Wrap32((static_cast<int64_t>(lowest[c]) + highest[c]) / 2);
        part->boxHalfExtents[c] = SYS_Wrap32((static_cast<int64_t>(highest[c]) - lowest[c]) / 2);
    }
}

namespace {
// The middle of a part box's face of smallest z.
void front_face_middle(const B3DPart* part, Fixed out[3])
{
    out[0] = part->boxCentre[0];
    out[1] = part->boxCentre[1];
    out[2] = wrapping_sub(part->boxCentre[2], part->boxHalfExtents[2]);
}

template<typename T> bool allocate_table(T** table, int32_t count)
{
    *table = nullptr;
    // An empty table counts as success with a null pointer, so null alone does not mean failure.
    if (count == 0)
        return true;
    *table = static_cast<T*>(B3D_AllocBodyMem(static_cast<uint32_t>(count) * sizeof(T), MEMF_CLEAR));
    return *table != nullptr;
}

template<typename T> void free_table(T** table, int32_t count)
{
    // The count must be the one the table was allocated with, because the block is given back by
    // size. Null tables are skipped, which lets a half-finished set be released.
    if (*table)
        SYS_FreeMem(*table, static_cast<uint32_t>(count) * sizeof(T));
    *table = nullptr;
}
} // namespace

B3DAttachmentFailure B3D_FillAttachmentTables(B3DBody* body)
{
    // Earlier tables are dropped here without being freed, so the body must not own any when this
    // is called.
    body->laserMountCount = body->engineGlowCount = body->glowCount = body->pointCount = 0;
    body->laserMounts = nullptr;
    body->engineGlows = nullptr;
    body->glows = nullptr;
    body->points = nullptr;
    if (body->groupCount < 1)
        return B3DAF_NONE;
    const B3DDetailGroup* group = body->groups[0];
    // The counts first, in part order, so that the first table to overflow names the failure.
    int32_t mounts = 0, engines = 0, glows = 0, points = 0;
    for (int32_t p = 0; p < group->partCount; ++p) {
        const uint32_t flags = group->parts[p]->flags;
        // The tests are independent, so one part may enter several tables: flags 0x5200 make it a
        // laser mount, a glow point and a 0x1000 point. The engine glow flag without the glow flag
        // counts for nothing.
        if ((flags & B3DPF_LASER_MOUNT) && ++mounts > kBodyMaxLaserMounts)
            return B3DAF_LASER_MOUNTS;
        if (flags & B3DPF_GLOW) {
            if (flags & B3DPF_ENGINE_GLOW) {
                if (++engines > kBodyMaxEngineGlows)
                    return B3DAF_ENGINE_GLOWS;
            } else if (++glows > kBodyMaxGlows) {
                return B3DAF_GLOWS;
            }
        }
        if ((flags & B3DPF_POINT) && ++points > kBodyMaxPoints)
            return B3DAF_POINTS;
    }
    // Allocation stops at the first failure; the tables after it are still null from the start of
    // the function.
    if (!allocate_table(&body->laserMounts, mounts) || !allocate_table(&body->engineGlows, engines)
        || !allocate_table(&body->glows, glows) || !allocate_table(&body->points, points)) {
        free_table(&body->laserMounts, mounts);
        free_table(&body->engineGlows, engines);
        free_table(&body->glows, glows);
        free_table(&body->points, points);
        return B3DAF_MEMORY;
    }
    // This pass must test the same flags as the counting pass, because the tables have no spare
    // entries. The body's counts serve as write positions and end up equal to the totals.
    for (int32_t p = 0; p < group->partCount; ++p) {
        const B3DPart* part = group->parts[p];
        if (part->flags & B3DPF_LASER_MOUNT) {
            B3DLaserMount& mount = body->laserMounts[body->laserMountCount++];
            for (int c = 0; c < 3; ++c)
                mount.position[c] = part->boxCentre[c];
            // A mount without such a polygon keeps the zero direction and flags of its cleared
            // memory.
            for (int32_t k = 0; k < part->polygonCount; ++k)
                if (part->polygons[k].flags & B3DPOLYF_MOUNT_DIRECTION) {
                    for (int c = 0; c < 3; ++c)
                        mount.direction[c] = part->polygons[k].normal[c];
                    mount.flags = B3DLMF_DIRECTION;
                    break;
                }
        }
        if (part->flags & B3DPF_GLOW) {
            if (part->flags & B3DPF_ENGINE_GLOW) {
                B3DEngineGlow& glow = body->engineGlows[body->engineGlowCount++];
                front_face_middle(part, glow.position);
                glow.size = wrapping_add(part->boxHalfExtents[0], part->boxHalfExtents[1]);
            } else {
                front_face_middle(part, body->glows[body->glowCount++].position);
            }
        }
        if (part->flags & B3DPF_POINT)
            front_face_middle(part, body->points[body->pointCount++].position);
    }
    return B3DAF_NONE;
}
