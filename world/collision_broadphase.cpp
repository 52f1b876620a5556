/*
 * Sorts a snapshot of objects into strips along x and by z within each strip, then finds for one
 * object the later ones inside its collision box. build has to run before near, and again once
 * objects have moved, since near searches the stored keys. That search only narrows the
 * candidates; SA_InCollisionBox then decides on all three axes.
 */
#include "world/collision_broadphase.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "engine3d/services.h"
#include "world/object_base.h"

namespace {
constexpr int64_t kBoxBand = 50000;

// The strip of the coordinate, rounding down.
int64_t strip(int64_t x, int64_t width)
{
    // Integer division truncates towards zero, so negative coordinates are rounded by hand: with
    // width 100, x = -1 gives -((1 + 99) / 100) = -1, where plain division would give strip 0.
    return x >= 0 ? x / width : -((-x + width - 1) / width);
}
} // namespace

bool SA_InCollisionBox(const SAObject* a, const SAObject* b)
{
    const int64_t box = 4 * int64_t {a->inst->size} + 4 * int64_t {b->inst->size} + kBoxBand;
    for (int k = 0; k < 3; ++k)
        if (std::abs(int64_t {a->inst->position[k]} - b->inst->position[k]) > box)
            return false;
    return true;
}

void SABroadPhase::build(const std::vector<SAObject*>& objects)
{
    order.clear();
    largestSize = 0;
    for (size_t k = 0; k < objects.size(); ++k)
        if (objects[k] && objects[k]->inst) {
            order.push_back(static_cast<uint32_t>(k));
            largestSize = std::max<int64_t>(largestSize, objects[k]->inst->size);
        }
    // No box is wider than this, so a box reaches at most into the neighbouring strips.
    stripWidth = 8 * largestSize + kBoxBand;
    // During the sort keys is indexed by object number; the swap at the end makes it parallel to
    // order, which near relies on.
    keys.resize(objects.size());
    for (uint32_t k : order)
        keys[k] = {strip(objects[k]->inst->position[0], stripWidth), objects[k]->inst->position[2]};
    std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    std::vector<std::pair<int64_t, int64_t>> sorted(order.size());
    for (size_t k = 0; k < order.size(); ++k)
        sorted[k] = keys[order[k]];
    keys.swap(sorted);
}

void SABroadPhase::near(
    const std::vector<SAObject*>& objects, size_t first, size_t after, std::vector<size_t>& out) const
{
    out.clear();
    const SAObject* a = objects[first];
    if (!a || !a->inst)
        return;
    const int64_t own = strip(a->inst->position[0], stripWidth);
    const int64_t z = a->inst->position[2];
    const int64_t reach = 4 * int64_t {a->inst->size} + 4 * largestSize + kBoxBand;
    for (int64_t s = own - 1; s <= own + 1; ++s) {
        // Both bounds are inclusive, and reach assumes a partner of the largest size, so no pair
        // within the box is missed.
        const auto from = std::lower_bound(keys.begin(), keys.end(), std::pair {s, z - reach});
        const auto to = std::upper_bound(from, keys.end(), std::pair {s, z + reach});
        for (auto it = from; it != to; ++it) {
            const size_t j = order[static_cast<size_t>(it - keys.begin())];
            if (j > first && j > after && objects[j] && SA_InCollisionBox(a, objects[j]))
                out.push_back(j);
        }
    }
    std::sort(out.begin(), out.end());
}
