#pragma once
// The broad phase of the collision pass: the objects sorted into strips along x as wide as the largest
// box, and along z within each strip, so that the pairs within the pass's box (every coordinate
// difference at most 4 times each size plus 50,000) are found without testing every pair. It finds
// exactly the pairs the pairwise walk would, in the same order.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct SAObject;

struct SABroadPhase {
    std::vector<std::pair<int64_t, int64_t>> keys; // strip and z of the objects in `order`
    std::vector<uint32_t> order; // indices of the objects with an instance, by strip, then z
    int64_t largestSize = 0;
    int64_t stripWidth = 1;

    // Sorts the objects (null entries and objects without an instance take no part).
    void build(const std::vector<SAObject*>& objects);
    // The indices after `first` (and after `after`) of the objects within A's box, ascending.
    void near(
        const std::vector<SAObject*>& objects, size_t first, size_t after, std::vector<size_t>& out) const;
};

// Whether the two objects lie within the pass's box of each other.
bool SA_InCollisionBox(const SAObject* a, const SAObject* b);
