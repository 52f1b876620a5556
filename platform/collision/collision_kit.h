#pragma once
// The collision kit: triangle models with oriented-box trees, and the collide call of two models, which
// finds overlapping triangle pairs and sums their corners. Back ends: the Flexible Collision Library
// (fcl_collision_kit.cpp, installed by the real back ends) and a null one that makes no models.
//
// A model point p lies in the world at s * R * p + T, where R is a 3 by 3 rotation (row-major), T a
// translation and s a uniform scale, each given per call.

#include <cstdint>

struct CollisionKitModel;

// The results of one collide call. They are cleared before anything else is looked at, so a call that
// fails early leaves no count of an earlier call behind.
struct CollisionKitResults {
    int32_t contacts; // overlapping triangle pairs found
    int32_t boxTests; // box pairs visited
    int32_t triangleTests; // triangle pairs tested
    float sum1[3]; // the corners of model 1's overlapping triangles, in model 1's own coordinates
    float sum2[3]; // the same of model 2's
};

// The collide flag that stops at the first overlapping pair.
constexpr int32_t kCollideFirstContact = 2;
// Collide answers: done, or a model that was not ended (or none at all).
constexpr int32_t kCollideDone = 0;
constexpr int32_t kCollideNotProcessed = 3;

struct PlatformCollisionKit {
    // A new, empty model, ready for triangles; null when memory ran out or the kit makes no models.
    CollisionKitModel* (*newModel)();
    // Adds a triangle with its id; false (the triangle left out) when memory ran out or the model was
    // ended already.
    bool (*addTriangle)(
        CollisionKitModel* model, const float p1[3], const float p2[3], const float p3[3], int32_t id);
    // Builds the box tree; no triangle can be added after it.
    void (*endModel)(CollisionKitModel* model);
    void (*freeModel)(CollisionKitModel* model);
    // Tests model 1 placed by (r1, t1, s1) against model 2 placed by (r2, t2, s2). Touching triangles
    // overlap. With kCollideFirstContact the search stops at the first pair. Answers kCollideDone or
    // kCollideNotProcessed.
    int32_t (*collide)(const double r1[9], const double t1[3], double s1, const CollisionKitModel* model1,
        const double r2[9], const double t2[3], double s2, const CollisionKitModel* model2, int32_t flag,
        CollisionKitResults* results);
    // The bytes all models of the kit hold.
    uint64_t (*memoryBytes)();
    // The triangles of a model in the order added: how many, and one's id and corners (false outside).
    int32_t (*triangleCount)(const CollisionKitModel* model);
    bool (*triangle)(const CollisionKitModel* model, int32_t index, int32_t* id, float corners[3][3]);
};

// The kit in use: the null back end until one is installed.
extern const PlatformCollisionKit* gCollisionKit;
extern const PlatformCollisionKit kNullCollisionKit;
// The Flexible Collision Library, in the real back-end library.
extern const PlatformCollisionKit kFclCollisionKit;
