#include "world/collision_broadphase.h"

#include <algorithm>
#include <numeric>

#include "engine3d/services.h"
#include "world/object_base.h"

namespace {
constexpr int64_t kBoxBand = 50000;

int64_t magnitude(int64_t v)
{
    return v < 0 ? -v : v;
}
} // namespace

bool SA_InCollisionBox(const SAObject* a, const SAObject* b)
{
    const int64_t box = 4 * int64_t {a->inst->size} + 4 * int64_t {b->inst->size} + kBoxBand;
    for (int k = 0; k < 3; ++k)
        if (magnitude(int64_t {a->inst->position[k]} - b->inst->position[k]) > box)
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
    std::sort(order.begin(), order.end(), [&objects](uint32_t a, uint32_t b) {
        return objects[a]->inst->position[0] < objects[b]->inst->position[0];
    });
    keys.resize(order.size());
    for (size_t k = 0; k < order.size(); ++k)
        keys[k] = objects[order[k]]->inst->position[0];
}

void SABroadPhase::near(
    const std::vector<SAObject*>& objects, size_t first, size_t after, std::vector<size_t>& out) const
{
    out.clear();
    const SAObject* a = objects[first];
    if (!a || !a->inst)
        return;
    const int64_t x = a->inst->position[0];
    const int64_t reach = 4 * int64_t {a->inst->size} + 4 * largestSize + kBoxBand;
    for (auto it = std::lower_bound(keys.begin(), keys.end(), x - reach);
         it != keys.end() && *it <= x + reach; ++it) {
        const size_t j = order[static_cast<size_t>(it - keys.begin())];
        if (j > first && j > after && objects[j] && SA_InCollisionBox(a, objects[j]))
            out.push_back(j);
    }
    std::sort(out.begin(), out.end());
}
