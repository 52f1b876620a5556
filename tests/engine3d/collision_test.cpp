/*
 * Checks how collision models are built from bodies and how pairs of instances are collided. A
 * test normally adds a body from text, places instances of it straight into the world, has the
 * models built and then collides two instances. It reads the answer, the contact counts, the
 * pushes stored in the instances and the kit's own results. The kit is reached through the global
 * gCollisionKit, which the fixture swaps in and puts back, and a new collision overwrites the
 * kit's last results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/services.h"
#include "platform/collision/collision_kit.h"
#include "tests/engine3d/engine3d_fixture.h"
#include "tools/bodies/body_source.h"
#include "tools/bodies/body_writer.h"

namespace {

using Corners = std::array<std::array<float, 3>, 3>;
// One triangle as the kit holds it. The defaulted comparison is exact on floats, so expected
// corners have to be values that scaling reproduces exactly, such as 0.5 or 1.
struct KitTriangle {
    int32_t id;
    Corners corners;
    bool operator==(const KitTriangle&) const = default;
};

// Rotations are three rows of three, and a point is multiplied from the left as a row vector.
constexpr Fixed kIdentity[9] = {kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, kFixedOne};
// A half turn about z, and a quarter turn about z: (x, y, z) times it is (-y, x, z).
constexpr Fixed kHalfTurnZ[9] = {-kFixedOne, 0, 0, 0, -kFixedOne, 0, 0, 0, kFixedOne};
constexpr Fixed kQuarterTurnZ[9] = {0, kFixedOne, 0, -kFixedOne, 0, 0, 0, 0, kFixedOne};

// One detail group of the vertex and polygon lines, all polygons in one part.
std::string group(const std::string& leading, const std::string& vertices, const std::string& polygons)
{
    // The row of -1 ends the vertices and the -1 in a polygon line ends its corners. The first -99
    // line closes the part, the second the group's list of parts.
    return leading + ";\n" + vertices + "\n-1;-1;-1;\n" + polygons + "\n-99; 0;\n-99; 0;\n";
}

// A triangle lying in the plane z = 0 (model corners (-1, -1, 0), (1, -1, 0), (0, 1, 0)), and one standing
// in the plane x = 0.5 across it (corners (0.5, -0.25, -1), (0.5, -0.25, 1), (0.5, 1, 0)): they overlap in
// one segment.
const std::string kFlatTriangle = group("65536", "-100;-100;0; 100;-100;0; 0;100;0;", "1; 0;1;2; -1;");
// The largest coordinate is 100, so scaling divides by 100. In the plane x = 0.5 the flat triangle
// spans y from -1 to 0, and this one spans -0.25 to 1 at z = 0, so the shared segment runs from
// -0.25 to 0.
const std::string kStandingTriangle = group("65536", "50;-25;-100; 50;-25;100; 50;100;0;", "1; 0;1;2; -1;");
// A square in the plane y = 0 from -1 to 1 in x and z.
const std::string kSquare
    = group("65536", "-100;0;-100; 100;0;-100; 100;0;100; -100;0;100;", "1; 0;1;2;3; -1;");

class Collision : public Engine3DTest {
protected:
    // The kit found in the global is remembered after the base set-up has run, and the tests then
    // work with the FCL kit.
    void SetUp() override
    {
        Engine3DTest::SetUp();
        previousKit_ = gCollisionKit;
        gCollisionKit = &kFclCollisionKit;
    }
    // The base tear-down comes first, while the kit that built the models is still installed. Then
    // the global returns to its earlier value.
    void TearDown() override
    {
        Engine3DTest::TearDown();
        gCollisionKit = previousKit_;
    }

    // A text that cannot be read is reported with the loader's message and gives null. A body that
    // was read is registered under the number, which instances then use to find it.
    static B3DBody* addBody(int32_t number, const std::string& text)
    {
        B3DBody* body = B3D_ReadBodyText(text.c_str(), number);
        EXPECT_NE(body, nullptr) << B3D_BodyLoadFailure();
        if (body)
            B3D_AddBody(body);
        return body;
    }
    // A body of our body writer's shape language.
    static B3DBody* addShapes(int32_t number, const std::string& source)
    {
        // The shape source goes through the writer to body text, so these bodies pass through the
        // same reader as the handwritten ones.
        return addBody(number, bodies::write_text(bodies::ParseSource(source)));
    }
    // An instance of the body, placed in the world as given (the transform pass does not run here).
    static B3DInstance* place(
        int32_t body, Fixed size, Fixed x, Fixed y, Fixed z, const Fixed* rotation = kIdentity)
    {
        // The world fields are written directly. The collision code reads them as they stand, so a
        // test that wants another place must set worldPosition itself.
        B3DInstance* inst = B3D_InstAlloc();
        EXPECT_NE(inst, nullptr);
        // Skipped for kNoBody. Tests that need a number without a body behind it write bodyNumber
        // afterwards.
        if (body != kNoBody)
            B3D_InstSetBody(inst, body);
        inst->bodyNumber = body;
        inst->size = size;
        inst->worldPosition[0] = x;
        inst->worldPosition[1] = y;
        inst->worldPosition[2] = z;
        // Copies nine values, so rotation must point to a full matrix.
        std::copy(rotation, rotation + 9, inst->worldRotation);
        return inst;
    }
    static std::vector<KitTriangle> triangles(const B3DBody* body)
    {
        // Reads the model back through the kit in the kit's own triangle order, which tests
        // compare directly. A body without a model gives an empty list.
        std::vector<KitTriangle> list;
        if (!body || !body->collisionModel)
            return list;
        const CollisionKitModel* kit = body->collisionModel->kit;
        for (int32_t i = 0; i < gCollisionKit->triangleCount(kit); ++i) {
            KitTriangle t = {};
            float corners[3][3];
            EXPECT_TRUE(gCollisionKit->triangle(kit, i, &t.id, corners));
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k)
                    t.corners[c][k] = corners[c][k];
            list.push_back(t);
        }
        return list;
    }
    static std::array<Fixed, 3> push(const B3DInstance* inst)
    {
        return {inst->collisionPush[0], inst->collisionPush[1], inst->collisionPush[2]};
    }

private:
    const PlatformCollisionKit* previousKit_ = nullptr;
};

// Adds corner by corner starting from zero. The sums are compared exactly, so the order of the
// float additions matters.
std::array<float, 3> corner_sum(const Corners& corners)
{
    std::array<float, 3> sum = {};
    for (const auto& c : corners)
        for (int k = 0; k < 3; ++k)
            sum[k] += c[k];
    return sum;
}

// Whether one triangle of the list has the corner sum.
bool has_corner_sum(const std::vector<KitTriangle>& list, const float sum[3])
{
    // The kit reports corner sums and no corners, so a reported triangle is recognised by finding
    // one whose sum is identical.
    for (const KitTriangle& t : list)
        if (corner_sum(t.corners) == std::array<float, 3> {sum[0], sum[1], sum[2]})
            return true;
    return false;
}

// The collision tests on the bodies of the built sample data.
class SampleCollision : public Collision {
protected:
    void SetUp() override
    {
        // The working folder moves to the sample data before the base set-up, so relative file
        // names resolve there. It is put back after the base tear-down.
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(CORVANE_DATA_ROOT);
        Collision::SetUp();
    }
    void TearDown() override
    {
        Collision::TearDown();
        std::filesystem::current_path(previousFolder_);
    }

private:
    std::filesystem::path previousFolder_;
};

} // namespace

TEST_F(Collision, FansEveryPolygonOfThreeOrMoreCorners)
{
    struct Case {
        const char* polygon;
        size_t triangles;
    };
    // A polygon of n corners is cut into n - 2 triangles. The line of two corners gives none, yet
    // its body still gets a model and its instance the flag.
    const Case cases[] = {
        {"1; 0;1; -1;", 0},
        {"1; 0;1;2; -1;", 1},
        {"1; 0;1;2;3; -1;", 2},
        {"1; 0;1;2;3;4; -1;", 3},
    };
    int32_t number = 100;
    for (const Case& c : cases) {
        const std::string text
            = group("65536", "0;100;0; 100;0;0; 50;-100;0; -50;-100;0; -100;0;0;", c.polygon);
        B3DBody* body = addBody(number, text);
        // Each case takes a body number of its own, because a body keeps the first model built for
        // it.
        B3DInstance* inst = place(number++, kFixedOne, 0, 0, 0);
        B3D_BuildCollisionModel(inst, 0);
        ASSERT_NE(body->collisionModel, nullptr) << c.polygon;
        EXPECT_EQ(triangles(body).size(), c.triangles) << c.polygon;
        EXPECT_NE(inst->flags & B3DF_COLLISION_MODEL, 0u) << c.polygon;
    }
}

TEST_F(Collision, FansFromTheLastCornersDownAndCountsIdsOverTheModel)
{
    // A pentagon, then a triangle in a second part; the vertices are multiples of 1/4 after scaling.
    const std::string text
        = "65536;\n100;0;0; 0;100;0; -100;0;0; -50;-100;0; 50;-100;0; 0;0;100;\n-1;-1;-1;\n"
          "1; 0;1;2;3;4; -1; -99; 0;\n1; 5;0;1; -1; -99; 0;\n-99; 0;\n";
    B3DBody* body = addBody(101, text);
    B3D_BuildCollisionModel(place(101, kFixedOne, 0, 0, 0), 0);
    const std::array<float, 3> v[6]
        = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {-0.5f, -1, 0}, {0.5f, -1, 0}, {0, 0, 1}};
    // The pentagon is fanned around its first corner, beginning with the last pair of corners: (0,
    // 3, 4), (0, 2, 3), (0, 1, 2). The triangle of the second part continues the count with id 3
    // and does not start again at 0.
    const std::vector<KitTriangle> expected = {
        {0, {v[0], v[3], v[4]}},
        {1, {v[0], v[2], v[3]}},
        {2, {v[0], v[1], v[2]}},
        {3, {v[5], v[0], v[1]}},
    };
    EXPECT_EQ(triangles(body), expected);
}

TEST_F(Collision, TakesTheDetailGroupOrTheLastOne)
{
    // Group g holds g + 1 triangles.
    const std::string vertices = "0;0;0; 100;0;0; 0;100;0; 0;0;100;";
    const std::string text = "65536;\n" + vertices + "\n-1;-1;-1;\n1; 0;1;2; -1; -99; 0;\n-99; 0;\n"
        + "500;\n" + vertices + "\n-1;-1;-1;\n1; 0;1;2; -1; 1; 0;1;3; -1; -99; 0;\n-99; 0;\n" + "200;\n"
        + vertices + "\n-1;-1;-1;\n1; 0;1;2; -1; 1; 0;1;3; -1; 1; 0;2;3; -1; -99; 0;\n-99; 0;\n";
    struct Case {
        int32_t detail;
        size_t triangles;
    };
    // A detail of -1 uses group 0, and a detail past the end falls back to the last group: with
    // three groups, 3 and 5 both give the three triangles of group 2.
    const Case cases[] = {{-1, 1}, {0, 1}, {1, 2}, {2, 3}, {3, 3}, {5, 3}};
    int32_t number = 110;
    for (const Case& c : cases) {
        B3DBody* body = addBody(number, text);
        ASSERT_EQ(body->groupCount, 3);
        B3D_BuildCollisionModel(place(number++, kFixedOne, 0, 0, 0), c.detail);
        EXPECT_EQ(triangles(body).size(), c.triangles) << "detail " << c.detail;
    }
}

TEST_F(Collision, BuildsAModelOncePerBody)
{
    const std::string vertices = "0;0;0; 100;0;0; 0;100;0; 0;0;100;";
    // The groups hold one and two triangles, so the triangle count shows which group a model was
    // built from.
    const std::string text = "65536;\n" + vertices + "\n-1;-1;-1;\n1; 0;1;2; -1; -99; 0;\n-99; 0;\n"
        + "500;\n" + vertices + "\n-1;-1;-1;\n1; 0;1;2; -1; 1; 0;1;3; -1; -99; 0;\n-99; 0;\n";
    B3DBody* body = addBody(120, text);
    B3DInstance* first = place(120, kFixedOne, 0, 0, 0);
    B3DInstance* second = place(120, kFixedOne, 0, 0, 0);
    B3D_BuildCollisionModel(first, 0);
    const B3DCollisionModel* model = body->collisionModel;
    // The first model stays although this call asks for group 1 and the next for an octahedron.
    // The body is shared, so both instances use the model built first.
    B3D_BuildCollisionModel(second, 1);
    B3D_BuildOctahedronModel(second, kFixedOne, kFixedOne, kFixedOne);
    EXPECT_EQ(body->collisionModel, model);
    EXPECT_EQ(triangles(body).size(), 1u);
    // The flag is set on the instance even when the model was already there.
    EXPECT_NE(second->flags & B3DF_COLLISION_MODEL, 0u);
}

TEST_F(Collision, SetsNoFlagWithoutABody)
{
    B3DInstance* bodiless = place(kNoBody, kFixedOne, 0, 0, 0);
    B3DInstance* unreadable = place(kNoBody, kFixedOne, 0, 0, 0);
    // Written after place, so the instance names a body that was not loaded.
    unreadable->bodyNumber = 4321; // no such file
    for (B3DInstance* inst : {bodiless, unreadable}) {
        B3D_BuildCollisionModel(inst, 0);
        B3D_BuildOctahedronModel(inst, kFixedOne, kFixedOne, kFixedOne);
        EXPECT_EQ(inst->flags & B3DF_COLLISION_MODEL, 0u);
    }
    // A null instance must simply be ignored.
    B3D_BuildCollisionModel(nullptr, 0);
}

TEST_F(Collision, BuildsTheOctahedronFaceByFaceInOctantOrder)
{
    B3DBody* body = addBody(130, kFlatTriangle);
    B3DInstance* shot = place(130, kFixedOne, 0, 0, 0);
    // The three sizes are the distances of the corners from the centre along x, y and z: 0.5, 1
    // and 2. The octahedron becomes the model of body 130 in place of one built from its own
    // triangle.
    B3D_BuildOctahedronModel(shot, 0x8000, kFixedOne, 0x20000);
    EXPECT_NE(shot->flags & B3DF_COLLISION_MODEL, 0u);
    // Face id i lies in the octant of row i and has one corner on each axis, in the order x, y, z.
    // Face 2, for example, has the corners (-0.5, 0, 0), (0, 1, 0) and (0, 0, -2).
    const int signs[8][3] = {
        {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}};
    std::vector<KitTriangle> expected;
    for (int32_t id = 0; id < 8; ++id) {
        const int* s = signs[id];
        expected.push_back({id, {{{0.5f * s[0], 0, 0}, {0, 1.0f * s[1], 0}, {0, 0, 2.0f * s[2]}}}});
    }
    EXPECT_EQ(triangles(body), expected);
}

TEST_F(Collision, FarAtTwiceTheSizesAndModelsTestedBelowTheSizes)
{
    addBody(140, kSquare);
    // The sizes add up to 3.0: from 6.0 on the pair is far and the answer is 0, and below 3.0 the
    // models are tested. In between the answer is -1, as these instances have no children.
    const Fixed sizeA = 2 * kFixedOne, sizeB = kFixedOne;
    const Fixed sizes = sizeA + sizeB;
    struct Case {
        Fixed d;
        int axis;
        int32_t answer;
    };
    // The squares reach 2.0 and 1.0 from their centres, so at one unit below 3.0 they still
    // overlap by 1/65536 and the answer is 1.
    const Case cases[] = {
        {2 * sizes - 1, 0, -1},
        {2 * sizes, 0, 0},
        {2 * sizes + 1, 0, 0},
        {2 * sizes, 2, 0},
        {sizes - 1, 0, 1},
        {sizes, 0, -1},
        {sizes + 1, 0, -1},
        {sizes - 1, 2, 1},
    };
    for (const Case& c : cases) {
        B3DInstance* a = place(140, sizeA, 0, 0, 0);
        B3DInstance* b = place(140, sizeB, 0, 0, 0);
        b->worldPosition[c.axis] = c.d;
        b->worldPosition[c.axis == 0 ? 2 : 0] = 77; // the largest distance decides
        B3D_BuildCollisionModel(a, 0);
        B3D_BuildCollisionModel(b, 0);
        int32_t countA = 0, countB = 0;
        EXPECT_EQ(B3D_CollideInstances(a, b, &countA, &countB), c.answer) << c.d << " on axis " << c.axis;
        // A contact adds one to both counts; the answers 0 and -1 leave them alone.
        EXPECT_EQ(countA, c.answer == 1 ? 1 : 0) << c.d;
        EXPECT_EQ(countB, countA) << c.d;
    }
}

TEST_F(Collision, AnswersMinusOneForAMissingBodyWhenNear)
{
    addBody(150, kSquare);
    B3DInstance* a = place(150, kFixedOne, 0, 0, 0);
    B3D_BuildCollisionModel(a, 0);
    B3DInstance* missing = place(kNoBody, kFixedOne, 0, 0, 0);
    // The number 4321 has no body, which is a different case from the instance without any number
    // below.
    missing->bodyNumber = 4321;
    int32_t countA = 0, countB = 0;
    EXPECT_EQ(B3D_CollideInstances(a, missing, &countA, &countB), -1);
    EXPECT_EQ(B3D_CollideInstances(missing, a, &countA, &countB), -1);
    B3DInstance* bodiless = place(kNoBody, kFixedOne, 0, 0, 0);
    EXPECT_EQ(B3D_CollideInstances(a, bodiless, &countA, &countB), -1);
    EXPECT_EQ(B3D_CollideInstances(a, nullptr, &countA, &countB), -1);
    EXPECT_EQ(B3D_CollideInstances(nullptr, a, &countA, &countB), -1);
    // The sizes are 1.0 each, so 4.0 is exactly the far limit. The missing body no longer matters,
    // and the answer changes from -1 to 0.
    missing->worldPosition[0] = 4 * kFixedOne; // twice the sizes: far, before any body is looked for
    EXPECT_EQ(B3D_CollideInstances(a, missing, &countA, &countB), 0);
    // Both counts passed through the six calls unchanged.
    EXPECT_EQ(countA + countB, 0);
}

TEST_F(Collision, PushesByTheCornersOfTheTrianglePairInTheirOwnCoordinates)
{
    addBody(160, kFlatTriangle);
    addBody(161, kStandingTriangle);
    struct Case {
        const Fixed* rotation;
        Fixed x;
    };
    // Upright, and turned half about z and moved to where the standing triangle crosses again.
    const Case cases[] = {{kIdentity, 0}, {kHalfTurnZ, 0}};
    for (const Case& c : cases) {
        B3DInstance* a = place(160, kFixedOne, 0, 0, 0);
        B3DInstance* b = place(161, kFixedOne, c.x, 0, 0, c.rotation);
        B3D_BuildCollisionModel(a, 0);
        B3D_BuildCollisionModel(b, 0);
        // Values left in the pushes, and counts that do not start at 0, show that a contact adds
        // to both and does not reset them.
        a->collisionPush[0] = 5;
        b->collisionPush[2] = -7;
        int32_t countA = 10, countB = 20;
        EXPECT_EQ(B3D_CollideInstances(a, b, &countA, &countB), 1);
        EXPECT_EQ(countA, 11);
        EXPECT_EQ(countB, 21);
        // Sums (0, -1, 0) and (1.5, 0.5, 0), times 65536, added to what the pushes held.
        EXPECT_EQ(push(a), (std::array<Fixed, 3> {5, -kFixedOne, 0}));
        // The standing corners add up to 3 * 0.5 = 1.5 in x, 0x18000, and to -0.25 - 0.25 + 1 =
        // 0.5 in y, 0x8000. The z values cancel, which leaves the -7.
        EXPECT_EQ(push(b), (std::array<Fixed, 3> {0x18000, 0x8000, -7}));
        const CollisionKitResults& kit = B3D_KitResults();
        EXPECT_EQ(kit.contacts, 1);
        // Each model has a single triangle, so there is just one pair to test.
        EXPECT_EQ(kit.triangleTests, 1);
        EXPECT_GE(kit.boxTests, 1);
    }
}

TEST_F(Collision, CountsTouchingTriangles)
{
    addBody(170, kFlatTriangle);
    // Standing in the plane x = 0 with its lowest corner at the origin, on the flat triangle.
    addBody(171, group("65536", "0;0;0; 0;-50;100; 0;50;100;", "1; 0;1;2; -1;"));
    struct Case {
        Fixed z;
        int32_t answer;
    };
    // In units of 1/65536: at -1 the lowest corner pokes through the flat triangle, at 0 it rests
    // on it and counts as contact, and at 1 a gap of one unit remains. The pair is near, so the
    // miss answers -1 and not 0.
    const Case cases[] = {{-1, 1}, {0, 1}, {1, -1}};
    for (const Case& c : cases) {
        B3DInstance* a = place(170, kFixedOne, 0, 0, 0);
        B3DInstance* b = place(171, kFixedOne, 0, 0, c.z);
        B3D_BuildCollisionModel(a, 0);
        B3D_BuildCollisionModel(b, 0);
        int32_t countA = 0, countB = 0;
        EXPECT_EQ(B3D_CollideInstances(a, b, &countA, &countB), c.answer) << "z " << c.z;
    }
}

TEST_F(Collision, ClearsTheResultsBeforeAnyEarlyAnswer)
{
    B3DBody* flat = addBody(180, kFlatTriangle);
    B3DBody* standing = addBody(181, kStandingTriangle);
    B3DInstance* a = place(180, kFixedOne, 0, 0, 0);
    B3DInstance* b = place(181, kFixedOne, 0, 0, 0);
    B3D_BuildCollisionModel(a, 0);
    B3D_BuildCollisionModel(b, 0);
    const double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double t[3] = {0, 0, 0};
    // A real contact first, so the results hold something that the refused call below has to
    // clear.
    ASSERT_EQ(B3D_KitCollide(
                  r, t, 1, flat->collisionModel, r, t, 1, standing->collisionModel, kCollideFirstContact),
        kCollideDone);
    ASSERT_EQ(B3D_KitResults().contacts, 1);

    // endModel is not called on this one, which makes the kit refuse it with kCollideNotProcessed
    // even though it holds a triangle.
    B3DCollisionModel* open = B3D_NewCollisionModel(); // never ended
    ASSERT_NE(open, nullptr);
    const float p[3] = {0, 0, 0}, q[3] = {1, 0, 0}, s[3] = {0, 1, 0};
    ASSERT_TRUE(gCollisionKit->addTriangle(open->kit, p, q, s, 0));
    EXPECT_EQ(B3D_KitCollide(r, t, 1, open, r, t, 1, standing->collisionModel, kCollideFirstContact),
        kCollideNotProcessed);
    const CollisionKitResults& results = B3D_KitResults();
    EXPECT_EQ(results.contacts, 0);
    EXPECT_EQ(results.boxTests, 0);
    EXPECT_EQ(results.triangleTests, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(results.sum1[k] + results.sum2[k], 0.0f);

    // Fills the results once more, so that the null model below is also tested against old values.
    ASSERT_EQ(B3D_KitCollide(
                  r, t, 1, flat->collisionModel, r, t, 1, standing->collisionModel, kCollideFirstContact),
        kCollideDone);
    EXPECT_EQ(B3D_KitCollide(r, t, 1, nullptr, r, t, 1, standing->collisionModel, kCollideFirstContact),
        kCollideNotProcessed);
    EXPECT_EQ(B3D_KitResults().contacts, 0);
    // A model of no size touches nothing.
    EXPECT_EQ(B3D_KitCollide(
                  r, t, 0, flat->collisionModel, r, t, 1, standing->collisionModel, kCollideFirstContact),
        kCollideDone);
    EXPECT_EQ(B3D_KitResults().contacts, 0);
    // This model belongs to no body, so the test has to free it itself.
    B3D_FreeCollisionModel(open);
}

TEST_F(Collision, FindsOneOverlappingPairOfLargeBodiesAndSumsItsCorners)
{
    B3DBody* ball = addShapes(190, "group 65536\nsphere 1 100 26 40\n");
    B3DBody* box = addShapes(191, "group 65536\nbox 1 -100 -100 -100 100 100 100\nsphere 1 70 12 16\n");
    B3DInstance* a = place(190, 3 * kFixedOne, 0, 0, 0);
    // The centres are at most 2.0 apart on an axis and the sizes add up to 5.0, so the models are
    // tested.
    B3DInstance* b = place(191, 2 * kFixedOne, 2 * kFixedOne, kFixedOne / 3, -kFixedOne / 5, kQuarterTurnZ);
    B3D_BuildCollisionModel(a, 0);
    B3D_BuildCollisionModel(b, 0);
    const std::vector<KitTriangle> ballTriangles = triangles(ball);
    const std::vector<KitTriangle> boxTriangles = triangles(box);
    ASSERT_EQ(ballTriangles.size(), 2000u);
    int32_t countA = 0, countB = 0;
    ASSERT_EQ(B3D_CollideInstances(a, b, &countA, &countB), 1);
    // Many triangles of the two surfaces cross, but the search ends at the first pair, so each
    // count rises by one.
    EXPECT_EQ(countA, 1);
    EXPECT_EQ(countB, 1);
    // Copied, because the collision of the single pair further down replaces the kit's results.
    const CollisionKitResults kit = B3D_KitResults();
    EXPECT_EQ(kit.contacts, 1);
    EXPECT_GT(kit.boxTests, 1);
    // Returns a pointer into the list it is given, so the lists must outlive first and second.
    auto find = [](const std::vector<KitTriangle>& list, const float sum[3]) -> const KitTriangle* {
        for (const KitTriangle& t : list)
            if (corner_sum(t.corners) == std::array<float, 3> {sum[0], sum[1], sum[2]})
                return &t;
        return nullptr;
    };
    const KitTriangle* first = find(ballTriangles, kit.sum1);
    const KitTriangle* second = find(boxTriangles, kit.sum2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The pair found overlaps on its own, placed as the instances are.
    auto single = [](const KitTriangle& t) {
        B3DCollisionModel* model = B3D_NewCollisionModel();
        float c[3][3];
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                c[i][k] = t.corners[i][k];
        gCollisionKit->addTriangle(model->kit, c[0], c[1], c[2], t.id);
        gCollisionKit->endModel(model->kit);
        return model;
    };
    B3DCollisionModel* m1 = single(*first);
    B3DCollisionModel* m2 = single(*second);
    const double r1[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, t1[3] = {0, 0, 0};
    // The kit multiplies a matrix by a column vector, so this is kQuarterTurnZ with rows and
    // columns exchanged. Both turn (x, y, z) into (-y, x, z).
    const double r2[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    // The integer divisions cut off the same fractions as in the call that placed b, so the pair
    // lies exactly where it was found.
    const double t2[3] = {2.0 * kFixedOne, kFixedOne / 3, -kFixedOne / 5};
    B3D_KitCollide(r1, t1, 3.0 * kFixedOne, m1, r2, t2, 2.0 * kFixedOne, m2, kCollideFirstContact);
    EXPECT_EQ(B3D_KitResults().contacts, 1);
    B3D_FreeCollisionModel(m1);
    B3D_FreeCollisionModel(m2);
}

TEST_F(Collision, FoldsAChildsPushIntoItsParent)
{
    addBody(200, kFlatTriangle);
    addBody(201, kStandingTriangle);
    addBody(202, kSquare);
    struct Case {
        uint32_t flags;
        std::array<Fixed, 3> place; // the child's place as it enters the parent's push
    };
    // The child sits at (1, 2, 0) from its parent of size 2.
    const Case cases[] = {{0, {0x20000, 0x40000, 0}}, {B3DF_BODY_CHILD, {0x10000, 0x20000, 0}}};
    for (const Case& c : cases) {
        for (bool childOfB : {true, false}) {
            // The parents are between once and twice their sizes apart: only children are tested.
            // The parent is of size 2, the other of size 1, and the child sits in the world where the
            // other's triangle crosses its own. Its rotation relative to the parent only turns its push.
            B3DInstance* a = place(childOfB ? 200 : 202, childOfB ? kFixedOne : 2 * kFixedOne, 0, 0, 0);
            B3DInstance* b
                = place(childOfB ? 202 : 201, childOfB ? 2 * kFixedOne : kFixedOne, 4 * kFixedOne, 0, 0);
            B3DInstance* parent = childOfB ? b : a;
            // The world position puts the child on the other instance at x = 0 or 4.0, while the
            // position set below is the offset used in folding the push. The two need not agree
            // here, as no transform pass runs.
            B3DInstance* child = place(childOfB ? 201 : 200, kFixedOne, childOfB ? 0 : 4 * kFixedOne, 0, 0);
            B3D_InstAddToInst(child, parent);
            child->position[0] = kFixedOne;
            child->position[1] = 2 * kFixedOne;
            std::copy(kQuarterTurnZ, kQuarterTurnZ + 9, child->rotation);
            child->flags |= c.flags;
            child->collisionPush[0] = 999; // left from an earlier test; cleared first
            // Runs for the three instances in each round; from the second round on, the bodies
            // already have their models.
            for (B3DInstance* inst : {a, b, child})
                B3D_BuildCollisionModel(inst, 0);
            int32_t countA = 0, countB = 0;
            ASSERT_EQ(B3D_CollideInstances(a, b, &countA, &countB), 1) << childOfB;
            EXPECT_EQ(countA, 1);
            EXPECT_EQ(countB, 1);
            // The flat triangle's push (0, -1, 0) and the standing one's (1.5, 0.5, 0); a quarter turn
            // makes (x, y, z) into (-y, x, z).
            const std::array<Fixed, 3> flat = {0, -kFixedOne, 0}, standing = {0x18000, 0x8000, 0};
            const std::array<Fixed, 3> own = childOfB ? standing : flat;
            const std::array<Fixed, 3> turned = {-own[1], own[0], own[2]};
            EXPECT_EQ(push(child), own) << childOfB;
            // With the child on b and no flag, the child's push (1.5, 0.5, 0) turns into (-0.5,
            // 1.5, 0), and adding (2, 4, 0) gives (1.5, 5.5, 0).
            EXPECT_EQ(push(parent),
                (std::array<Fixed, 3> {
                    turned[0] + c.place[0], turned[1] + c.place[1], turned[2] + c.place[2]}))
                << childOfB << " flags " << c.flags;
            // The instance without a child receives its own corner sum, neither turned nor
            // shifted.
            EXPECT_EQ(push(childOfB ? a : b), childOfB ? flat : standing);
        }
    }
}

TEST_F(Collision, CountsTheMemoryOfTheModels)
{
    const uint64_t before = B3D_CollisionMemoryBytes();
    B3DBody* body = addShapes(210, "group 65536\nsphere 1 100 8 8\n");
    B3D_BuildCollisionModel(place(210, kFixedOne, 0, 0, 0), 0);
    const uint64_t built = B3D_CollisionMemoryBytes();
    // The corners alone take 3 * 3 floats, or 36 bytes, per triangle, and the model must count
    // more than that.
    EXPECT_GT(built, before + triangles(body).size() * 3 * 3 * sizeof(float));
    // Freeing the body also frees its collision model, so the count returns to its starting value.
    B3D_FreeBody(body);
    EXPECT_EQ(B3D_CollisionMemoryBytes(), before);
}

TEST_F(Collision, WithoutAKitABodyGetsNoModelButItsInstanceTheFlag)
{
    B3DBody* body = addBody(220, kFlatTriangle);
    // Installed before the first build, so body 220 is not given a model by the FCL kit.
    gCollisionKit = &kNullCollisionKit;
    B3DInstance* a = place(220, kFixedOne, 0, 0, 0);
    B3DInstance* b = place(220, kFixedOne, 0, 0, 0);
    B3D_BuildCollisionModel(a, 0);
    B3D_BuildOctahedronModel(b, kFixedOne, kFixedOne, kFixedOne);
    EXPECT_EQ(body->collisionModel, nullptr);
    // The flag records that a build was asked for and a body was present; it does not promise a
    // model.
    EXPECT_NE(a->flags & b->flags & B3DF_COLLISION_MODEL, 0u);
    int32_t countA = 0, countB = 0;
    // The instances share one place and are near, but without models the answer is -1 and no count
    // changes.
    EXPECT_EQ(B3D_CollideInstances(a, b, &countA, &countB), -1);
    EXPECT_EQ(countA + countB, 0);
    EXPECT_EQ(B3D_CollisionMemoryBytes(), 0u);
    // Put back so that the base tear-down runs with the same kit as after the other tests.
    gCollisionKit = &kFclCollisionKit;
}

TEST_F(SampleCollision, TheFlareProbeMeetsTheFighterOnlyAlongItsLineOfSight)
{
    constexpr int32_t kProbe = 195, kFighter = 304;
    // The probe looks along +z from ten units before the fighter and reaches ten units past it.
    struct Case {
        Fixed x, y;
        int32_t answer;
    };
    // Moving the probe up by 2.0 is enough to miss. The sizes add up to 24.0 and the centres are
    // 10.0 apart, so in both cases the triangles decide and not the distance.
    const Case cases[] = {{0, 0, 1}, {0, 2 * kFixedOne, -1}};
    for (const Case& c : cases) {
        B3DInstance* probe = place(kProbe, 20 * kFixedOne, c.x, c.y, -10 * kFixedOne);
        B3DInstance* fighter = place(kFighter, 4 * kFixedOne, 0, 0, 0);
        B3D_BuildCollisionModel(probe, 0);
        B3D_BuildCollisionModel(fighter, 0);
        const B3DBody* probeBody = B3D_FindLoadedBody(kProbe);
        const B3DBody* fighterBody = B3D_FindLoadedBody(kFighter);
        // Stops here if the sample data lacks either body, before the models are used.
        ASSERT_TRUE(probeBody && probeBody->collisionModel && fighterBody && fighterBody->collisionModel);
        int32_t countA = 0, countB = 0;
        EXPECT_EQ(B3D_CollideInstances(probe, fighter, &countA, &countB), c.answer) << c.y;
        const CollisionKitResults kit = B3D_KitResults();
        EXPECT_EQ(kit.contacts, c.answer == 1 ? 1 : 0);
        if (c.answer == 1) {
            // The sums must belong to triangles that exist in each model, the probe's first and
            // the fighter's second, in the order of the call.
            EXPECT_TRUE(has_corner_sum(triangles(probeBody), kit.sum1));
            EXPECT_TRUE(has_corner_sum(triangles(fighterBody), kit.sum2));
        }
    }
}
