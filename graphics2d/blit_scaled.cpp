#include "graphics2d/blit_scaled.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics2d/bitmap.h"
#include "graphics2d/blit_rect.h"
#include "graphics2d/pixel_access.h"

namespace {

// One axis of a scaled copy: destination index i = 0 .. n lies at d0 + i * dstep and takes source index
// j(i) = (2 t i + n) / (2 n) at s0 + j * sstep.
struct Axis {
    int32_t s0, sstep, t;
    int32_t d0, dstep, n;
};

Axis make_axis(int32_t s0, int32_t s1, int32_t d0, int32_t d1)
{
    return {s0, s1 < s0 ? -1 : 1, std::abs(s1 - s0), d0, d1 < d0 ? -1 : 1, std::abs(d1 - d0)};
}

int64_t source_index(const Axis& a, int64_t i)
{
    return a.n == 0 ? 0 : (2 * static_cast<int64_t>(a.t) * i + a.n) / (2 * static_cast<int64_t>(a.n));
}

// The smallest index in [lo, hi] whose source index is at least j, or hi + 1; j(i) never falls as i grows.
int64_t first_reaching(const Axis& a, int64_t lo, int64_t hi, int64_t j)
{
    int64_t count = hi - lo + 1;
    while (count > 0) {
        const int64_t half = count / 2;
        if (source_index(a, lo + half) < j) {
            lo += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return lo;
}

// The part of an axis whose destination and source pixels both lie inside their bitmaps (sizes along
// the axis): `count` pixels from destination coordinate d and source coordinate s, with the stepping
// error there. Between two pixels the walk steps: while the error is 0 or more it falls by 2n and the
// source moves on, then it grows by 2t; the destination moves on by one. This is the closed form above,
// done without a division per pixel.
struct Walk {
    int32_t count;
    int32_t d, s, error;
    int32_t dstep, sstep, twoT, twoN;

    void step()
    {
        while (error >= 0) {
            error -= twoN;
            s += sstep;
        }
        error += twoT;
        d += dstep;
    }
};

// The index range [lo, hi] of an axis whose coordinate from `start` in steps of `step` stays in
// [0, size); empty when lo > hi.
void inside_range(int64_t start, int32_t step, int32_t size, int64_t last, int64_t* lo, int64_t* hi)
{
    *lo = 0;
    *hi = last;
    if (step > 0) {
        *lo = std::max<int64_t>(*lo, -start);
        *hi = std::min<int64_t>(*hi, size - 1 - start);
    } else {
        *lo = std::max<int64_t>(*lo, start - (size - 1));
        *hi = std::min<int64_t>(*hi, start);
    }
}

Walk visible_walk(const Axis& a, int32_t destinationSize, int32_t sourceSize)
{
    Walk w = {};
    int64_t lo, hi, jlo, jhi;
    inside_range(a.d0, a.dstep, destinationSize, a.n, &lo, &hi);
    inside_range(a.s0, a.sstep, sourceSize, a.t, &jlo, &jhi);
    if (lo > hi || jlo > jhi)
        return w;
    lo = first_reaching(a, lo, hi, jlo);
    hi = first_reaching(a, lo, hi, jhi + 1) - 1;
    if (lo > hi)
        return w;
    const int64_t j = source_index(a, lo);
    w.count = static_cast<int32_t>(hi - lo + 1);
    w.d = static_cast<int32_t>(a.d0 + lo * a.dstep);
    w.s = static_cast<int32_t>(a.s0 + j * a.sstep);
    w.error = static_cast<int32_t>(
        2 * static_cast<int64_t>(a.t) * (lo + 1) - a.n - 2 * static_cast<int64_t>(a.n) * j);
    w.dstep = a.dstep;
    w.sstep = a.sstep;
    w.twoT = 2 * a.t;
    w.twoN = 2 * a.n;
    return w;
}

// One destination row from one source row along a walk of the columns.
template<typename Pixel>
void scale_row(Walk w, const uint8_t* sourceRow, uint8_t* destinationRow, int32_t sourceBytes,
    int32_t destinationBytes, Pixel pixel)
{
    for (int32_t k = 0;;) {
        pixel(destinationRow + static_cast<int64_t>(w.d) * destinationBytes,
            sourceRow + static_cast<int64_t>(w.s) * sourceBytes);
        if (++k == w.count)
            return;
        w.step();
    }
}

// The pixel copies of the row loops.
struct Copy1 {
    void operator()(uint8_t* d, const uint8_t* s) const { *d = *s; }
};
struct Copy2 {
    void operator()(uint8_t* d, const uint8_t* s) const { std::memcpy(d, s, 2); }
};
struct Copy3 {
    void operator()(uint8_t* d, const uint8_t* s) const { std::memcpy(d, s, 3); }
};
struct Pens16 {
    const PenTable* table;
    void operator()(uint8_t* d, const uint8_t* s) const { std::memcpy(d, table + 2 * *s, 2); }
};
struct Pens24 {
    const PenTable* table;
    void operator()(uint8_t* d, const uint8_t* s) const { std::memcpy(d, table + 3 * *s, 3); }
};

// Every visible destination row of the copy, each from its source row by the row loop `pixel`.
template<typename Pixel>
void scale_rows(const RBM* source, RBM* destination, const Walk& columns, Walk rows, int32_t sourceBytes,
    int32_t destinationBytes, Pixel pixel)
{
    if (columns.count == 0)
        return;
    for (int32_t k = 0; k < rows.count; ++k) {
        if (k)
            rows.step();
        scale_row(columns, RBM_Row(source, rows.s), RBM_Row(destination, rows.d), sourceBytes,
            destinationBytes, pixel);
    }
}

// The public row loops: one row, its columns cut to both bitmaps.
template<typename Pixel>
void scale_span(const RBM* source, RBM* destination, int16_t dx0, int16_t dx1, int16_t sx0, int16_t sx1,
    int16_t sourceRow, int16_t destinationRow, int32_t sourceBytes, int32_t destinationBytes, Pixel pixel)
{
    if (!source->pixels || !destination->pixels || sourceRow < 0 || sourceRow >= source->height
        || destinationRow < 0 || destinationRow >= destination->height)
        return;
    const Walk columns = visible_walk(make_axis(sx0, sx1, dx0, dx1), destination->width, source->width);
    if (columns.count > 0)
        scale_row(columns, RBM_Row(source, sourceRow), RBM_Row(destination, destinationRow), sourceBytes,
            destinationBytes, pixel);
}

// Destination columns (or rows) of an exact doubling that lie inside the destination and whose source
// lies inside the source: [*first, *last] of the destination.
void doubled_range(int32_t s0, int32_t d0, int32_t size, int32_t sourceLimit, int32_t destinationLimit,
    int32_t* first, int32_t* last)
{
    const int64_t from = d0 + std::max<int64_t>(0, -2 * static_cast<int64_t>(s0));
    const int64_t to = d0
        + std::min<int64_t>(2 * static_cast<int64_t>(size), 2 * (static_cast<int64_t>(sourceLimit) - s0)) - 1;
    *first = static_cast<int32_t>(std::max<int64_t>(from, 0));
    *last = static_cast<int32_t>(std::min<int64_t>(to, destinationLimit - 1));
}

// A forward axis whose destination is exactly twice its source, the source of at most 32767 pixels.
bool exact_doubling(int32_t s0, int32_t s1, int32_t d0, int32_t d1)
{
    return s1 >= s0 && d1 >= d0 && s1 - s0 < 0x7fff && d1 - d0 + 1 == 2 * (s1 - s0 + 1);
}

} // namespace

void RBM_ScaleSpan8(const RBM* source, RBM* destination, int16_t dx0, int16_t dx1, int16_t sx0, int16_t sx1,
    int16_t sourceRow, int16_t destinationRow)
{
    scale_span(source, destination, dx0, dx1, sx0, sx1, sourceRow, destinationRow, 1, 1, Copy1 {});
}

void RBM_ScaleSpan16(const RBM* source, RBM* destination, int16_t dx0, int16_t dx1, int16_t sx0, int16_t sx1,
    int16_t sourceRow, int16_t destinationRow)
{
    scale_span(source, destination, dx0, dx1, sx0, sx1, sourceRow, destinationRow, 2, 2, Copy2 {});
}

void RBM_ScaleSpan24(const RBM* source, RBM* destination, int16_t dx0, int16_t dx1, int16_t sx0, int16_t sx1,
    int16_t sourceRow, int16_t destinationRow)
{
    scale_span(source, destination, dx0, dx1, sx0, sx1, sourceRow, destinationRow, 3, 3, Copy3 {});
}

void RBM_ScaleSpan8To16(const RBM* source, RBM* destination, int16_t dx0, int16_t dx1, int16_t sx0,
    int16_t sx1, int16_t sourceRow, int16_t destinationRow)
{
    if (const PenTable* table = RBM_SourcePenTable(source, RBMF_PENS16))
        scale_span(source, destination, dx0, dx1, sx0, sx1, sourceRow, destinationRow, 1, 2, Pens16 {table});
}

void RBM_ScaleSpan8To24(const RBM* source, RBM* destination, int16_t dx0, int16_t dx1, int16_t sx0,
    int16_t sx1, int16_t sourceRow, int16_t destinationRow)
{
    if (const PenTable* table = RBM_SourcePenTable(source, RBMF_PENS24))
        scale_span(source, destination, dx0, dx1, sx0, sx1, sourceRow, destinationRow, 1, 3, Pens24 {table});
}

void RBM_DoubleRect8(const RBM* source, RBM* destination, int16_t sx0, int16_t sy0, int16_t dx0, int16_t dy0,
    int16_t width, int16_t height)
{
    if (!source->pixels || !destination->pixels || width <= 0 || height <= 0)
        return;
    int32_t x0, x1, y0, y1;
    doubled_range(sx0, dx0, width, source->width, destination->width, &x0, &x1);
    doubled_range(sy0, dy0, height, source->height, destination->height, &y0, &y1);
    if (x0 > x1 || y0 > y1)
        return;
    const size_t rowBytes = static_cast<size_t>(x1 - x0 + 1);
    // Source column of the first visible destination column, and whether that column is the right half
    // of its block.
    const int32_t firstColumn = sx0 + ((x0 - dx0) >> 1);
    const bool startsOdd = (x0 - dx0) & 1;
    for (int32_t y = y0; y <= y1; ++y) {
        uint8_t* d = RBM_BlitAddress(destination, x0, y);
        // The second row of a block repeats the first one.
        if (y > y0 && ((y - dy0) & 1)) {
            std::memcpy(d, d - destination->rowStep, rowBytes);
            continue;
        }
        const uint8_t* s = RBM_BlitAddress(source, firstColumn, sy0 + ((y - dy0) >> 1));
        int32_t left = static_cast<int32_t>(rowBytes);
        if (startsOdd) {
            *d++ = *s++;
            --left;
        }
        const int32_t pairs = left / 2;
        for (int32_t i = 0; i < pairs; ++i) {
            const auto both = static_cast<uint16_t>(s[i] * 0x0101u);
            std::memcpy(d + 2 * i, &both, 2);
        }
        if (left & 1)
            d[2 * pairs] = s[pairs];
    }
}

DDResult RBM_BlitScaledSurface(RBM* source, RBM* destination, int16_t sx0, int16_t sy0, int16_t sx1,
    int16_t sy1, int16_t dx0, int16_t dy0, int16_t dx1, int16_t dy1)
{
    DDSurface* src = RBM_SurfaceOf(source);
    DDSurface* dst = RBM_SurfaceOf(destination);
    if (!src || !dst)
        return DDERR_INVALIDPARAMS;
    // Right and bottom exclusive; the device refuses rectangles that leave a surface or run backwards.
    const DDRect destinationRect = {dx0, dy0, dx1 + 1, dy1 + 1};
    const DDRect sourceRect = {sx0, sy0, sx1 + 1, sy1 + 1};
    return gDDraw->blt(dst, &destinationRect, src, &sourceRect);
}

void RBM_BlitScaled(RBM* source, RBM* destination, int16_t sx0, int16_t sy0, int16_t sx1, int16_t sy1,
    int16_t dx0, int16_t dy0, int16_t dx1, int16_t dy1)
{
    if (!source || !destination)
        return;
    if (sx1 - sx0 == dx1 - dx0 && sy1 - sy0 == dy1 - dy0) {
        // Equal sizes: the plain copy. An axis whose two corner pairs both run backwards takes the same
        // pixels forwards.
        int32_t sx = std::min(sx0, sx1), sy = std::min(sy0, sy1), dx = std::min(dx0, dx1),
                dy = std::min(dy0, dy1);
        int32_t width = std::abs(sx1 - sx0) + 1, height = std::abs(sy1 - sy0) + 1;
        if (!RBM_ClipCopy(source, destination, &sx, &sy, &dx, &dy, &width, &height))
            width = height = 0;
        RBM_BlitRect(source, destination, static_cast<int16_t>(sx), static_cast<int16_t>(sy),
            static_cast<int16_t>(dx), static_cast<int16_t>(dy), static_cast<int16_t>(width),
            static_cast<int16_t>(height));
        return;
    }
    const int32_t locked = RBM_LockBitmaps(source, destination);
    if (locked == 2)
        return;
    if (locked == 1) {
        RBM_UnlockBitmaps(source, destination);
        RBM_BlitScaledSurface(source, destination, sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1);
        RBM_MarkDirty(destination, dx0, dy0, dx1 - dx0 + 1, dy1 - dy0 + 1);
        return;
    }
    // Rows are addressed through the row offset tables; views never have them.
    if (RBM_IsView(source) || RBM_IsView(destination) || !source->rowOffsets || !destination->rowOffsets) {
        RBM_UnlockBitmaps(source, destination);
        return;
    }
    if (source->pixels && destination->pixels) {
        const Walk columns = visible_walk(make_axis(sx0, sx1, dx0, dx1), destination->width, source->width);
        const Walk rows = visible_walk(make_axis(sy0, sy1, dy0, dy1), destination->height, source->height);
        switch (RBM_GetBlitKind(source, destination)) {
        case 0:
            if (exact_doubling(sx0, sx1, dx0, dx1) && exact_doubling(sy0, sy1, dy0, dy1))
                RBM_DoubleRect8(source, destination, sx0, sy0, dx0, dy0, static_cast<int16_t>(sx1 - sx0 + 1),
                    static_cast<int16_t>(sy1 - sy0 + 1));
            else
                scale_rows(source, destination, columns, rows, 1, 1, Copy1 {});
            break;
        case 1:
            if (const PenTable* table = RBM_SourcePenTable(source, RBMF_PENS16))
                scale_rows(source, destination, columns, rows, 1, 2, Pens16 {table});
            break;
        case 2:
            if (const PenTable* table = RBM_SourcePenTable(source, RBMF_PENS24))
                scale_rows(source, destination, columns, rows, 1, 3, Pens24 {table});
            break;
        case 5:
            scale_rows(source, destination, columns, rows, 2, 2, Copy2 {});
            break;
        case 10:
            scale_rows(source, destination, columns, rows, 3, 3, Copy3 {});
            break;
        default:
            break; // no scaled loop for this pair
        }
    }
    RBM_UnlockBitmaps(source, destination);
    RBM_MarkDirty(destination, dx0, dy0, dx1 - dx0 + 1, dy1 - dy0 + 1);
}
