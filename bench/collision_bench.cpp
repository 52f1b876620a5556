// Collision: the instance collision test of two bodies of 2,000 triangles each against calling the
// Flexible Collision Library's own collide on the same triangles and placements (its models scaled up
// front, since it places models rigidly), with its first-contact request. Two cases: the bodies cross
// (the search stops at the first pair), and one lies inside the other without touching (the search
// runs to the end).

#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/narrowphase/collision.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "engine3d/services.h"
#include "platform/collision/collision_kit.h"
#include "system/services.h"
#include "tools/bodies/body_source.h"
#include "tools/bodies/body_writer.h"

namespace {

// One sphere body is placed three times, and for each placement the library gets equivalent
// objects built from the very triangles our collision kit holds. The shared Scene builds all of
// this once, ahead of the timed loops. Each benchmark first checks that its test gives the
// expected answer, then repeats that test. The library is measured with two kinds of bounding
// volume, OBBRSS and plain OBB, over the same triangles.
constexpr Fixed kQuarterTurnZ[9] = {0, kFixedOne, 0, -kFixedOne, 0, 0, 0, 0, kFixedOne};
constexpr Fixed kIdentity[9] = {kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, kFixedOne};

// The library's model of a body's collision triangles, each corner scaled by the instance's size.
template<typename BV> std::shared_ptr<fcl::BVHModel<BV>> peer_model(const B3DBody* body, double scale)
{
    auto model = std::make_shared<fcl::BVHModel<BV>>();
    model->beginModel();
    // The body must already have its collision model here, which is why Scene creates the
    // instances before the peers.
    const CollisionKitModel* kit = body->collisionModel->kit;
    for (int32_t i = 0; i < gCollisionKit->triangleCount(kit); ++i) {
        int32_t id = 0;
        float c[3][3];
        gCollisionKit->triangle(kit, i, &id, c);
        // The scale is the raw fixed-point size, so 3 * kFixedOne multiplies by 196,608. Positions
        // are passed on raw as well, which keeps both in one unit.
        auto point = [&](int k) { return fcl::Vector3d(c[k][0] * scale, c[k][1] * scale, c[k][2] * scale); };
        model->addTriangle(point(0), point(1), point(2));
    }
    // endModel builds the bounding volume tree, so it has to follow the last triangle.
    model->endModel();
    return model;
}

fcl::Transform3d peer_placement(const B3DInstance* inst)
{
    fcl::Matrix3d r;
    // The indices are swapped because the engine's rows hold the turned axes, while the library
    // multiplies a matrix by a column vector. In kQuarterTurnZ, entry 1 is one and lands in r(1,
    // 0), so x turns to y in both. Dividing by 65536 makes the entries a true rotation without
    // scale.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = inst->worldRotation[3 * j + i] / 65536.0;
    fcl::Transform3d tf = fcl::Transform3d::Identity();
    tf.linear() = r;
    tf.translation() = fcl::Vector3d(inst->worldPosition[0], inst->worldPosition[1], inst->worldPosition[2]);
    return tf;
}

struct Scene {
    SystemBase base {};
    B3DInstance* a = nullptr;
    B3DInstance* crossing = nullptr;
    B3DInstance* inside = nullptr;
    std::unique_ptr<fcl::CollisionObjectd> peerA, peerCrossing, peerInside;
    std::unique_ptr<fcl::CollisionObjectd> obbA, obbCrossing, obbInside;

    static B3DInstance* instance(int32_t body, Fixed size, Fixed x, Fixed y, Fixed z, const Fixed* rotation)
    {
        B3DInstance* inst = B3D_InstAlloc();
        if (!inst || !B3D_InstSetBody(inst, body))
            std::abort();
        inst->size = size;
        inst->worldPosition[0] = x;
        inst->worldPosition[1] = y;
        inst->worldPosition[2] = z;
        std::copy(rotation, rotation + 9, inst->worldRotation);
        B3D_BuildCollisionModel(inst, 0);
        return inst;
    }

    template<typename BV> static std::unique_ptr<fcl::CollisionObjectd> peer(const B3DInstance* inst)
    {
        // The body is found through the instance, so the peer takes its triangles, size and
        // placement from the same object our test uses.
        const B3DBody* body = B3D_FindLoadedBody(inst->bodyNumber);
        return std::make_unique<fcl::CollisionObjectd>(
            peer_model<BV>(body, inst->size), peer_placement(inst));
    }

    Scene()
    {
        base.description = &gSystemDescription;
        gSystemBase = &base;
        SYS_BuildTrigTables();
        // The kit is chosen before any collision model is built, and peer_model reads the
        // triangles back through the same pointer.
        gCollisionKit = &kFclCollisionKit;
        if (!B3D_OpenBase())
            std::abort();
        // A sphere of 2,000 triangles (26 rings of 40 segments), shown by every instance at its own size.
        const std::string source = "group 65536\nsphere 1 100 26 40\n";
        B3DBody* body = B3D_ReadBodyText(bodies::write_text(bodies::ParseSource(source)).c_str(), 1);
        if (!body)
            std::abort();
        // The body is registered before the instances ask for number 1.
        B3D_AddBody(body);
        a = instance(1, 3 * kFixedOne, 0, 0, 0, kIdentity);
        // Taking the size as the radius, the centres lie about 4.02 apart, between 3 - 2 = 1 and 3
        // + 2 = 5, so the surfaces cut each other.
        crossing = instance(1, 2 * kFixedOne, 4 * kFixedOne, kFixedOne / 3, -kFixedOne / 5, kQuarterTurnZ);
        // Here the centres are only about 0.34 apart, less than the difference of 1 between the
        // sizes, so the smaller surface stays clear of the larger.
        inside = instance(1, 2 * kFixedOne, kFixedOne / 4, -kFixedOne / 8, kFixedOne / 5, kQuarterTurnZ);
        peerA = peer<fcl::OBBRSSd>(a);
        peerCrossing = peer<fcl::OBBRSSd>(crossing);
        peerInside = peer<fcl::OBBRSSd>(inside);
        obbA = peer<fcl::OBBd>(a);
        obbCrossing = peer<fcl::OBBd>(crossing);
        obbInside = peer<fcl::OBBd>(inside);
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void ours(benchmark::State& state, B3DInstance* b, int32_t expected)
{
    Scene& s = scene();
    int32_t countA = 0, countB = 0;
    // The untimed first call guards the comparison: a wrong answer would mean a search of another
    // length. The expected value is 1 for the crossing pair and -1 for the pair without contact.
    if (B3D_CollideInstances(s.a, b, &countA, &countB) != expected) {
        state.SkipWithError("unexpected answer");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(B3D_CollideInstances(s.a, b, &countA, &countB));
}

void peer(
    benchmark::State& state, const fcl::CollisionObjectd* a, const fcl::CollisionObjectd* b, bool expected)
{
    // At most one contact is asked for, with its details computed, so the search may end at the
    // first hit.
    const fcl::CollisionRequestd request(1, true);
    fcl::CollisionResultd result;
    fcl::collide(a, b, request, result);
    if (result.isCollision() != expected) {
        state.SkipWithError("unexpected answer");
        return;
    }
    for (auto _ : state) {
        // Without this the contact of the previous round would stay in the result and already fill
        // the limit of one, and the next search could stop at once.
        result.clear();
        benchmark::DoNotOptimize(fcl::collide(a, b, request, result));
    }
}

void CollideInstancesCrossing(benchmark::State& state)
{
    ours(state, scene().crossing, 1);
}
void FclCollideCrossing(benchmark::State& state)
{
    peer(state, scene().peerA.get(), scene().peerCrossing.get(), true);
}
void FclObbCollideCrossing(benchmark::State& state)
{
    peer(state, scene().obbA.get(), scene().obbCrossing.get(), true);
}
void CollideInstancesInside(benchmark::State& state)
{
    ours(state, scene().inside, -1);
}
void FclCollideInside(benchmark::State& state)
{
    peer(state, scene().peerA.get(), scene().peerInside.get(), false);
}
void FclObbCollideInside(benchmark::State& state)
{
    peer(state, scene().obbA.get(), scene().obbInside.get(), false);
}

BENCHMARK(CollideInstancesCrossing)->Repetitions(5);
BENCHMARK(FclCollideCrossing)->Repetitions(5);
BENCHMARK(FclObbCollideCrossing)->Repetitions(5);
BENCHMARK(CollideInstancesInside)->Repetitions(5);
BENCHMARK(FclCollideInside)->Repetitions(5);
BENCHMARK(FclObbCollideInside)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The limit of 1.2 applies to the OBBRSS peer; the ratios to the plain OBB peer are reported
    // without one.
    reporter.printRatio("CollideInstancesCrossing", "FclCollideCrossing", 1.2);
    reporter.printRatio("CollideInstancesInside", "FclCollideInside", 1.2);
    reporter.reportRatio("CollideInstancesCrossing", "FclObbCollideCrossing");
    reporter.reportRatio("CollideInstancesInside", "FclObbCollideInside");
    benchmark::Shutdown();
    return 0;
}
