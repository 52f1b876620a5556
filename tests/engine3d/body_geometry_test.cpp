/*
 * Checks the fixed-point geometry work done on 3D bodies: square roots, unit vectors, vertex
 * scaling, corner angles, polygon normals, planar texture coordinates, part centres and boxes, and
 * a body's attachment tables. Small helper structs own index, corner, polygon and vertex storage
 * in vectors and lend raw pointers to the engine structs, so a helper has to outlive the calls
 * that use it. Many tests walk a table of cases and compare exact integers, which pins the
 * rounding as well as the value. Tests on the Geometry fixture build the trigonometry tables
 * first.
 */
#include "engine3d/body_geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <vector>

#include "engine3d/b3d_base.h"

namespace {
// 1.0 in 16.16 fixed point, 65536. As a length 0x8000 is a half and 0x4000 a quarter; in the angle
// tests 0x4000 is a quarter turn instead.
constexpr Fixed kOne = kFixedOne;
using Vertex = std::array<Fixed, 3>;

// A polygon over test-owned tables.
struct TestPolygon {
    std::vector<int16_t> indices;
    // Has to stay declared after indices: the constructor sizes it from that member, and members
    // are initialised in order of declaration.
    std::vector<B3DCorner> corners;
    // Points into the two vectors above. A copied TestPolygon carries the pointers of its source,
    // which is why TestPart sets them anew.
    B3DPolygon polygon {};

    // The corner count is read from the member indices, because the parameter has been moved from
    // by then. The list {0, 1, 2} gives three corners and a cornerCount of 3.
    explicit TestPolygon(std::vector<int16_t> cornerIndices, uint16_t flags = 0)
        : indices(std::move(cornerIndices))
        , corners(indices.size())
    {
        // An empty list gives null tables, so a polygon without corners reaches the routines with
        // no storage behind it.
        polygon.cornerIndices = indices.empty() ? nullptr : indices.data();
        polygon.corners = corners.empty() ? nullptr : corners.data();
        polygon.cornerCount = static_cast<int32_t>(indices.size());
        polygon.flags = flags;
    }
};

// A vertex table of the group's layout.
struct Vertices {
    std::vector<Vertex> table;
    explicit Vertices(std::vector<Vertex> v)
        : table(std::move(v))
    {
    }
    // A std::array of three Fixed lies in memory like Fixed[3], so the table can be handed over as
    // rows of three. The pointer holds until the vector is resized.
    const Fixed (*data() const)[3] { return reinterpret_cast<const Fixed(*)[3]>(table.data()); }
    Fixed (*data())[3] { return reinterpret_cast<Fixed(*)[3]>(table.data()); }
};

// Copies the normal into a Vertex, which compares by value.
Vertex normal_of(const B3DPolygon& p)
{
    return {p.normal[0], p.normal[1], p.normal[2]};
}

// Gathers the u values in corner order, so one comparison covers the whole polygon, its corner
// count included.
std::vector<Fixed> us(const TestPolygon& p)
{
    std::vector<Fixed> u;
    for (const B3DCorner& c : p.corners)
        u.push_back(c.u);
    return u;
}
std::vector<Fixed> vs(const TestPolygon& p)
{
    std::vector<Fixed> v;
    for (const B3DCorner& c : p.corners)
        v.push_back(c.v);
    return v;
}
std::vector<int32_t> angles(const TestPolygon& p)
{
    std::vector<int32_t> a;
    for (const B3DCorner& c : p.corners)
        a.push_back(c.angle);
    return a;
}

// The trigonometry tables are built before each test of this fixture. The plain tests of roots,
// unit vectors and scaling run without that step.
struct Geometry : ::testing::Test {
    void SetUp() override { SYS_BuildTrigTables(); }
};
} // namespace

TEST(BodyGeometry, TakesTheSquareRootOfA1616Value)
{
    struct Case {
        Fixed n;
        Fixed root;
    };
    // For a raw 16.16 value n the raw root is the square root of n * 65536, rounded down. With n =
    // kOne + 1 that is sqrt(65537 * 65536) = 65536.5, hence kOne. Zero and negative input both
    // give 0.
    const Case cases[] = {
        {0, 0}, {-1, 0}, {INT32_MIN, 0}, {1, 256}, // 1/65536 has the root 1/256
        {3, 443}, // sqrt(3 * 65536) = 443.4
        {kOne - 1, kOne - 1}, // just below 1.0 the root is just below it too
        {kOne, kOne}, {kOne + 1, kOne}, {2 * kOne, 92681}, // 1.41421 in 16.16, rounded down
        {4 * kOne, 2 * kOne}, {INT32_MAX, 11863283}, // sqrt(32768) = 181.02
    };
    for (const Case& c : cases)
        EXPECT_EQ(B3D_FixSqrt(c.n), c.root) << c.n;
}

TEST(BodyGeometry, SetsVectorsToLengthOneWithoutTurningThem)
{
    struct Case {
        Vertex in;
        Vertex out;
    };
    // The band named below runs from 0x180000 up to, but not including, 0x600000. Its ends differ
    // by a factor of 4, so a step of 4 from just outside lands inside: 0x17ffff becomes 0x5ffffc,
    // and 0x600000 becomes 0x180000. Results are truncated toward zero, so 0.6 * 65536 = 39321.6
    // gives 39321, and -0.6 gives -39321.
    const Case cases[] = {
        {{3 * kOne, 4 * kOne, 0}, {39321, 52428, 0}}, // 0.6 and 0.8, truncated
        {{-3, 0, 4}, {-39321, 0, 52428}}, // tiny components are raised by powers of 4 first
        {{1, 0, 0}, {kOne, 0, 0}}, {{0, -1, 0}, {0, -kOne, 0}},
        {{0, 0, INT32_MIN}, {0, 0, -kOne}}, // huge components are quartered first
        {{INT32_MAX, INT32_MAX, 0}, {46340, 46340, 0}},
        {{0x17ffff, 0, 0}, {kOne, 0, 0}}, // just below the band: raised
        {{0x180000, 0, 0}, {kOne, 0, 0}}, {{0x5fffff, 0, 0}, {kOne, 0, 0}},
        {{0x600000, 0, 0}, {kOne, 0, 0}}, // at the band's top: quartered
        {{kOne, kOne, kOne}, {37837, 37837, 37837}}, // 1 / sqrt(3)
        {{0, 0, 0}, {0, 0, 0}}, // the zero vector stays
    };
    for (const Case& c : cases) {
        // The vector is changed in place, so each case works on a copy and keeps its input for the
        // failure message.
        Fixed v[3] = {c.in[0], c.in[1], c.in[2]};
        B3D_VecSetUnitLength(v);
        EXPECT_EQ((Vertex {v[0], v[1], v[2]}), c.out) << c.in[0] << ", " << c.in[1] << ", " << c.in[2];
    }
}

TEST(BodyGeometry, ScalesVerticesIntoTheUnitCube)
{
    // The largest magnitude, 1000, becomes 1.0 and the rest keep their ratio to it: 500 / 1000 is
    // 0x8000 and -250 / 1000 is -0x4000.
    Vertices v({{1000, 0, 0}, {0, 500, 0}, {0, 0, -250}});
    // The sevens must be gone afterwards: the call replaces the extents and does not widen what
    // was there.
    Fixed extents[3] = {7, 7, 7};
    ASSERT_TRUE(B3D_ScaleVertices(v.data(), 3, extents));
    EXPECT_EQ(v.table[0], (Vertex {kOne, 0, 0}));
    EXPECT_EQ(v.table[1], (Vertex {0, 0x8000, 0}));
    EXPECT_EQ(v.table[2], (Vertex {0, 0, -0x4000}));
    // Extents are magnitudes, so the lone z value of -0x4000 is reported as 0x4000.
    EXPECT_EQ((Vertex {extents[0], extents[1], extents[2]}), (Vertex {kOne, 0x8000, 0x4000}));
}

TEST(BodyGeometry, ScalesByTheLargestMagnitudeOfAnyAxis)
{
    struct Case {
        std::vector<Vertex> in;
        std::vector<Vertex> out;
        Vertex extents;
    };
    // One divisor serves the three axes, so the shape is not distorted. In the case with INT32_MIN
    // the divisor is 2^31, and INT32_MAX / 2^31 * 65536 comes to just under 65536, truncated to
    // 65535.
    const Case cases[] = {
        {{{3, -3, 1}}, {{kOne, -kOne, 21845}}, {kOne, kOne, 21845}}, // one third, truncated
        {{{-2, 0, 0}, {1, 0, 0}}, {{-kOne, 0, 0}, {0x8000, 0, 0}}, {kOne, 0, 0}}, // negatives count by size
        {{{0, 0, 1}}, {{0, 0, kOne}}, {0, 0, kOne}}, // the smallest non-zero coordinate
        {{{INT32_MIN, INT32_MAX, 0}}, {{-kOne, 65535, 0}}, {kOne, 65535, 0}}, // 2^31 has no 32-bit magnitude
        {{{0, 0, 0}, {0, 7, 0}}, {{0, 0, 0}, {0, kOne, 0}}, {0, kOne, 0}},
    };
    for (const Case& c : cases) {
        Vertices v(c.in);
        // Left uninitialised, so the comparison below relies on the call writing the three values,
        // zeros included.
        Fixed extents[3];
        ASSERT_TRUE(B3D_ScaleVertices(v.data(), static_cast<int32_t>(v.table.size()), extents));
        EXPECT_EQ(v.table, c.out);
        EXPECT_EQ((Vertex {extents[0], extents[1], extents[2]}), c.extents);
    }
}

TEST(BodyGeometry, RefusesAGroupWithoutAVertexOffTheOrigin)
{
    // With each coordinate 0 there is no magnitude to divide by, so the call answers false. The
    // extents are still written, and come back as 0 in place of 5.
    Vertices v({{0, 0, 0}, {0, 0, 0}});
    Fixed extents[3] = {5, 5, 5};
    EXPECT_FALSE(B3D_ScaleVertices(v.data(), 2, extents));
    EXPECT_EQ((Vertex {extents[0], extents[1], extents[2]}), (Vertex {0, 0, 0}));
    // A group of no vertices is refused in the same way, even though the pointer is valid.
    EXPECT_FALSE(B3D_ScaleVertices(v.data(), 0, extents));
}

TEST_F(Geometry, GivesEachCornerTheAngleBetweenItsEdges)
{
    struct Case {
        const char* what;
        std::vector<Vertex> vertices;
        std::vector<int16_t> corners;
        std::vector<int32_t> angles;
    };
    // A full turn is 0x10000, so a right angle is 0x4000 and 45 degrees 0x2000. Sixty degrees is
    // 65536 / 6 = 10922.67, rounded to 0x2aab. The height 56756 is sqrt(3) / 2 in 16.16. In the
    // repeated corners the first two each have one edge of no length and get a quarter turn; the
    // last has two equal edges and gets 0. The yz square has edges of 2.0, the longest span along
    // an axis once vertices are scaled to -1.0 to 1.0.
    const Case cases[] = {
        {"a square", {{0, 0, 0}, {kOne, 0, 0}, {kOne, kOne, 0}, {0, kOne, 0}}, {0, 1, 2, 3},
            {0x4000, 0x4000, 0x4000, 0x4000}},
        {"a right triangle", {{0, 0, 0}, {kOne, 0, 0}, {0, kOne, 0}}, {0, 1, 2}, {0x4000, 0x2000, 0x2000}},
        {"an equilateral triangle", {{0, 0, 0}, {kOne, 0, 0}, {kOne / 2, 56756, 0}}, {0, 1, 2},
            {0x2aab, 0x2aab, 0x2aab}},
        {"a flat corner", {{0, 0, 0}, {kOne, 0, 0}, {-kOne, 0, 0}}, {0, 1, 2}, {0x8000, 0, 0}},
        {"repeated corners", {{0, 0, 0}, {kOne, 0, 0}}, {0, 0, 1}, {0x4000, 0x4000, 0}},
        {"a square in the yz plane at full extent",
            {{0, -kOne, -kOne}, {0, kOne, -kOne}, {0, kOne, kOne}, {0, -kOne, kOne}}, {0, 1, 2, 3},
            {0x4000, 0x4000, 0x4000, 0x4000}},
    };
    for (const Case& c : cases) {
        Vertices v(c.vertices);
        TestPolygon p(c.corners);
        B3D_SetCornerAngles(&p.polygon, v.data());
        EXPECT_EQ(angles(p), c.angles) << c.what;
    }
}

TEST_F(Geometry, LeavesTheAnglesOfPolygonsOfFewerThanThreeCorners)
{
    Vertices v({{0, 0, 0}, {kOne, 0, 0}});
    TestPolygon p({0, 1});
    // Two corners span no angle. The marker values must survive, so the routine leaves such a
    // polygon alone and does not write zeros.
    p.corners[0].angle = 5;
    p.corners[1].angle = 6;
    B3D_SetCornerAngles(&p.polygon, v.data());
    EXPECT_EQ(angles(p), (std::vector<int32_t> {5, 6}));
}

TEST_F(Geometry, TakesTheNormalFromTheFirstThreeCorners)
{
    struct Case {
        const char* what;
        std::vector<Vertex> vertices;
        std::vector<int16_t> corners;
        Vertex normal;
    };
    // Shared by two cases that walk the same square in opposite directions, which flips the sign
    // of the normal.
    const std::vector<Vertex> square
        = {{-kOne, -kOne, 0}, {kOne, -kOne, 0}, {kOne, kOne, 0}, {-kOne, kOne, 0}};
    // Corners that run counterclockwise as seen by the viewer give a normal pointing toward that
    // viewer. For the slanted face the edges (1, 0, 0) and (0, 1, 1) have the cross product (0,
    // -1, 1), and each part divided by sqrt(2) is 46340. The collinear case has a fourth corner
    // off the line, yet its normal is zero, since just the first three corners count.
    const Case cases[] = {
        {"a right triangle", {{0, 0, 0}, {kOne, 0, 0}, {0, kOne, 0}}, {0, 1, 2}, {0, 0, kOne}},
        {"the same triangle the other way round", {{0, 0, 0}, {kOne, 0, 0}, {0, kOne, 0}}, {0, 2, 1},
            {0, 0, -kOne}},
        {"a square facing -z", square, {0, 3, 2, 1}, {0, 0, -kOne}},
        {"a square facing +z", square, {0, 1, 2, 3}, {0, 0, kOne}},
        {"a face toward +x", {{0, 0, 0}, {0, kOne, 0}, {0, 0, kOne}}, {0, 1, 2}, {kOne, 0, 0}},
        {"a face toward +y", {{0, 0, 0}, {0, 0, kOne}, {kOne, 0, 0}}, {0, 1, 2}, {0, kOne, 0}},
        {"a slanted face", {{0, 0, 0}, {kOne, 0, 0}, {0, kOne, kOne}}, {0, 1, 2}, {0, -46340, 46340}},
        {"a small triangle", {{0, 0, 0}, {16, 0, 0}, {0, 16, 0}}, {0, 1, 2}, {0, 0, kOne}},
        // The rounded products of a triangle this small are all 0.
        {"a tiny triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {0, 0, 0}},
        {"collinear first corners", {{0, 0, 0}, {kOne, 0, 0}, {-kOne, 0, 0}, {0, kOne, 0}}, {0, 1, 2, 3},
            {0, 0, 0}},
        {"a repeated first corner", {{0, 0, 0}, {kOne, 0, 0}, {0, kOne, 0}}, {0, 0, 2}, {0, 0, 0}},
        {"two corners", {{0, 0, 0}, {kOne, 0, 0}}, {0, 1}, {0, 0, 0}},
        {"no corner", {{0, 0, 0}}, {}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Vertices v(c.vertices);
        TestPolygon p(c.corners);
        // The marker 99 shows that the normal is written in each case. Unlike the corner angles,
        // it is set to zero for polygons of fewer than three corners.
        p.polygon.normal[0] = p.polygon.normal[1] = p.polygon.normal[2] = 99;
        B3D_SetPolygonNormal(&p.polygon, v.data());
        EXPECT_EQ(normal_of(p.polygon), c.normal) << c.what;
    }
}

TEST_F(Geometry, GivesPlanarCoordinatesAlongAndAcrossTheFirstEdge)
{
    struct Case {
        const char* what;
        std::vector<Vertex> vertices;
        std::vector<int16_t> corners;
        std::vector<Fixed> u;
        std::vector<Fixed> v;
    };
    // The first edge gives the direction of u, and v runs across it in the polygon's plane. Each
    // is then stretched over its own range, so the rectangle half as high as wide still reaches v
    // = 1.0. The collinear corners lie at 0, 1 and -1 along the edge: shifted by 1 and divided by
    // the span of 2 they become 0x8000, 1.0 and 0, while v has no spread and stays 0.
    const Case cases[] = {
        {"a right triangle", {{0, 0, 0}, {kOne, 0, 0}, {0, kOne, 0}}, {0, 1, 2}, {0, kOne, 0}, {0, 0, kOne}},
        {"a square facing -z", {{-kOne, -kOne, 0}, {kOne, -kOne, 0}, {kOne, kOne, 0}, {-kOne, kOne, 0}},
            {0, 3, 2, 1}, {0, kOne, kOne, 0}, {0, 0, kOne, kOne}},
        {"a rectangle twice as wide as high",
            {{0, 0, 0}, {kOne, 0, 0}, {kOne, kOne / 2, 0}, {0, kOne / 2, 0}}, {0, 1, 2, 3},
            {0, kOne, kOne, 0}, {0, 0, kOne, kOne}},
        {"a repeated first corner", {{0, 0, 0}, {kOne, 0, 0}, {0, kOne, 0}}, {0, 0, 1, 2}, {0, 0, 0, 0},
            {0, 0, kOne, 0}},
        {"a triangle whose corners lie behind the first", {{0, 0, 0}, {-kOne, 0, 0}, {0, -kOne, 0}},
            {0, 1, 2}, {0, kOne, 0}, {0, 0, kOne}},
        {"collinear corners", {{0, 0, 0}, {kOne, 0, 0}, {-kOne, 0, 0}}, {0, 1, 2}, {0x8000, kOne, 0},
            {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Vertices v(c.vertices);
        // This routine takes the detail group and not the bare vertex table; the other fields of
        // the group stay zero here.
        B3DDetailGroup group {};
        group.vertices = v.data();
        group.vertexCount = static_cast<int32_t>(v.table.size());
        TestPolygon p(c.corners);
        // Marker values: u and v must be overwritten, while the angle 0x1234 set by an earlier
        // step has to survive.
        for (B3DCorner& corner : p.corners)
            corner = {77, 77, 0x1234};
        B3D_SetPlanarTexCoords(&p.polygon, &group);
        EXPECT_EQ(us(p), c.u) << c.what;
        EXPECT_EQ(vs(p), c.v) << c.what;
        for (const B3DCorner& corner : p.corners)
            EXPECT_EQ(corner.angle, 0x1234) << c.what << ": the corner angles stay";
    }
}

TEST_F(Geometry, GivesNoPlanarCoordinatesToPolygonsOfFewerThanThreeCorners)
{
    Vertices v({{0, 0, 0}, {kOne, 0, 0}});
    B3DDetailGroup group {};
    group.vertices = v.data();
    TestPolygon p({0, 1});
    // The fields are u, v and angle in that order, so the u values to find again are 5 and 8 and
    // the v values 6 and 9.
    p.corners[0] = {5, 6, 7};
    p.corners[1] = {8, 9, 10};
    B3D_SetPlanarTexCoords(&p.polygon, &group);
    EXPECT_EQ(us(p), (std::vector<Fixed> {5, 8}));
    EXPECT_EQ(vs(p), (std::vector<Fixed> {6, 9}));
}

namespace {
// A part of test-owned polygons.
struct TestPart {
    // Owns the index and corner buffers that the entries of table point into, so it must live as
    // long as the part.
    std::vector<TestPolygon> polygons;
    // The polygons in one contiguous run, as the part expects them. Engine calls see these copies,
    // and the ones inside polygons are not updated.
    std::vector<B3DPolygon> table;
    B3DPart part {};

    // Takes the polygons by value. Those written in a braced list are copied into the vector, and
    // the pointers in the copies still lead to the temporaries.
    TestPart(std::vector<TestPolygon> p, uint32_t flags = 0)
        : polygons(std::move(p))
    {
        for (TestPolygon& polygon : polygons) {
            // Set the pointers to this object's own buffers before the polygon is copied into
            // table; the temporaries they led to are gone once the construction is over.
            polygon.polygon.cornerIndices = polygon.indices.empty() ? nullptr : polygon.indices.data();
            polygon.polygon.corners = polygon.corners.empty() ? nullptr : polygon.corners.data();
            table.push_back(polygon.polygon);
        }
        // Taken after the last push_back, because a growing vector moves its elements and would
        // leave an earlier pointer dangling.
        part.polygons = table.empty() ? nullptr : table.data();
        part.polygonCount = static_cast<int32_t>(table.size());
        part.flags = flags;
    }
    // A copy would hold a part that points into the table of its source. Declaring this also keeps
    // the compiler from adding a move constructor.
    TestPart(const TestPart&) = delete;
};

Vertex centre_of(const B3DPart& part)
{
    return {part.centre[0], part.centre[1], part.centre[2]};
}
} // namespace

TEST_F(Geometry, CentresAPartOnTheMeanOfItsCorners)
{
    // Corners counted as often as polygons name them: the triangle's corners and the line's two.
    Vertices v({{0, 0, 0}, {kOne, 0, 0}, {0, kOne, 0}, {-kOne, -kOne, -kOne}});
    TestPart part({TestPolygon({0, 1, 2}), TestPolygon({1, 3})});
    // The -1 stands for no centre vertex, so the centre is worked out from the corners.
    B3D_SetPartCentre(&part.part, v.data(), -1);
    // x: (0 + 1 + 0 + 1 - 1) / 5 = 0.2; y: (1 - 1) / 5 = 0; z: -1 / 5, truncated toward zero.
    EXPECT_EQ(centre_of(part.part), (Vertex {13107, 0, -13107}));
    // Largest axis distance: corner 3 from the centre in x: 1.0 + 0.2.
    EXPECT_EQ(part.part.radius, kOne + 13107);
}

TEST_F(Geometry, CentresAPartOnItsGivenVertex)
{
    Vertices v({{0, 0, 0}, {kOne, 0, 0}, {0, kOne, 0}, {0, 0, -kOne}});
    // With the flag set, vertex 3 is taken as the centre although no polygon names it; the mean of
    // the corners plays no part.
    TestPart part({TestPolygon({0, 1, 2})}, B3DPF_CENTRE_VERTEX);
    B3D_SetPartCentre(&part.part, v.data(), 3);
    EXPECT_EQ(centre_of(part.part), (Vertex {0, 0, -kOne}));
    EXPECT_EQ(part.part.radius, kOne); // every corner lies 1.0 from it in z
}

TEST_F(Geometry, CentresAPartWithoutCornersOnTheOrigin)
{
    Vertices v({{kOne, kOne, kOne}});
    TestPart part({TestPolygon({}), TestPolygon({})});
    // Stale values show that centre and radius are reset. With no corners the mean would have a
    // divisor of 0, so this case needs an answer of its own.
    part.part.centre[0] = part.part.radius = 9;
    B3D_SetPartCentre(&part.part, v.data(), -1);
    EXPECT_EQ(centre_of(part.part), (Vertex {0, 0, 0}));
    EXPECT_EQ(part.part.radius, 0);
}

TEST_F(Geometry, GivesAPartOfLinesACentreRadiusAndBox)
{
    Vertices v({{0, 0, 0}, {kOne, 0, 0}, {0, -kOne / 2, 0}});
    // The lines share vertex 0, which counts twice in the mean: x is (0 + 1 + 0 + 0) / 4 = 1/4 and
    // y is -1/2 / 4 = -1/8.
    TestPart part({TestPolygon({0, 1}), TestPolygon({0, 2})});
    B3D_SetPartCentre(&part.part, v.data(), -1);
    B3D_SetPartBox(&part.part, v.data());
    EXPECT_EQ(centre_of(part.part), (Vertex {kOne / 4, -kOne / 8, 0}));
    // Vertex 1 is the farthest along one axis: 1 - 1/4 = 3/4 in x. The y distances reach just 3/8.
    EXPECT_EQ(part.part.radius, 3 * kOne / 4);
    // The box comes from the smallest and largest coordinates, not from the mean: x runs from 0 to
    // 1 and y from -1/2 to 0, so its centre differs from the part's centre.
    EXPECT_EQ((Vertex {part.part.boxCentre[0], part.part.boxCentre[1], part.part.boxCentre[2]}),
        (Vertex {kOne / 2, -kOne / 4, 0}));
    EXPECT_EQ(
        (Vertex {part.part.boxHalfExtents[0], part.part.boxHalfExtents[1], part.part.boxHalfExtents[2]}),
        (Vertex {kOne / 2, kOne / 4, 0}));
    // Neither call writes polygon normals, so they keep the zeros they were created with.
    for (const B3DPolygon& polygon : part.table)
        EXPECT_EQ(normal_of(polygon), (Vertex {0, 0, 0}));
}

TEST_F(Geometry, BoxesAPartsCornersFromUnitStartingBounds)
{
    struct Case {
        const char* what;
        std::vector<Vertex> vertices;
        Vertex centre;
        Vertex half;
    };
    // The bounds start with the minimum at 1.0 and the maximum at -1.0, so a corner in the scaled
    // range replaces them. In the first case x runs from -1.0 to 0.5, which gives the centre -0.25
    // and the half extent 0.75. Untouched bounds give (-1.0 - 1.0) / 2 = -1.0 as the half extent.
    const Case cases[] = {
        {"a box", {{-kOne, 0, 3}, {kOne / 2, kOne, 7}}, {-kOne / 4, kOne / 2, 5},
            {3 * kOne / 4, kOne / 2, 2}},
        {"an odd span", {{0, 0, 0}, {1, 3, -3}}, {0, 1, -1}, {0, 1, 1}}, // halves truncate toward zero
        {"one point", {{kOne, -kOne, kOne}}, {kOne, -kOne, kOne}, {0, 0, 0}},
        // With no corner the bounds keep their starting values: the box is inside out.
        {"no corner", {}, {0, 0, 0}, {-kOne, -kOne, -kOne}},
    };
    for (const Case& c : cases) {
        // The case without corners still gets one row, so the vertex pointer is valid while no
        // polygon refers to it.
        Vertices v(c.vertices.empty() ? std::vector<Vertex> {{0, 0, 0}} : c.vertices);
        std::vector<int16_t> corners;
        for (size_t k = 0; k < c.vertices.size(); ++k)
            corners.push_back(static_cast<int16_t>(k));
        TestPart part({TestPolygon(corners)});
        B3D_SetPartBox(&part.part, v.data());
        EXPECT_EQ((Vertex {part.part.boxCentre[0], part.part.boxCentre[1], part.part.boxCentre[2]}), c.centre)
            << c.what;
        EXPECT_EQ(
            (Vertex {part.part.boxHalfExtents[0], part.part.boxHalfExtents[1], part.part.boxHalfExtents[2]}),
            c.half)
            << c.what;
    }
}

namespace {
// A body whose groups hold parts of the given flags, boxes set directly; released at the end.
struct AttachmentBody {
    // The outer index is the group. The tables below hold pointers into these vectors, so none of
    // them may grow after construction.
    std::vector<std::vector<B3DPart>> parts;
    std::vector<std::vector<B3DPart*>> partTables;
    std::vector<B3DDetailGroup> groups;
    std::vector<B3DDetailGroup*> groupTable;
    std::vector<B3DPolygon> polygons;
    B3DBody body {};

    // Each inner list makes one group, with one part per flag word. The outer vectors get their
    // full size up front, which keeps the addresses taken below stable.
    explicit AttachmentBody(const std::vector<std::vector<uint32_t>>& flags)
        : parts(flags.size())
        , partTables(flags.size())
        , groups(flags.size())
    {
        // Polygon 0 has no flag, polygon 1 carries the direction +y and polygon 2 the direction
        // +z. No part uses them until a test attaches them.
        polygons.resize(3);
        polygons[1].flags = B3DPOLYF_MOUNT_DIRECTION;
        polygons[1].normal[1] = kOne;
        polygons[2].flags = B3DPOLYF_MOUNT_DIRECTION;
        polygons[2].normal[2] = kOne;
        for (size_t g = 0; g < flags.size(); ++g) {
            for (size_t p = 0; p < flags[g].size(); ++p) {
                B3DPart part {};
                part.flags = flags[g][p];
                // The x of the box centre is the part's index within its group, so a test can tell
                // from a table entry which part it came from.
                part.boxCentre[0] = static_cast<Fixed>(p);
                part.boxCentre[1] = 100;
                part.boxCentre[2] = 1000;
                part.boxHalfExtents[0] = 10;
                part.boxHalfExtents[1] = 20;
                part.boxHalfExtents[2] = 30;
                parts[g].push_back(part);
            }
            // A second loop, because the push_back calls above may move the parts; pointers are
            // taken once the list is complete.
            for (B3DPart& part : parts[g])
                partTables[g].push_back(&part);
            groups[g].partCount = static_cast<int32_t>(parts[g].size());
            groups[g].parts = partTables[g].data();
            groupTable.push_back(&groups[g]);
        }
        body.groupCount = static_cast<int32_t>(groups.size());
        body.groups = groupTable.data();
    }
    // Returns the four tables that B3D_FillAttachmentTables stored in the body. The byte size is
    // rebuilt from the count, so the counts must still match the storage when this runs.
    ~AttachmentBody()
    {
        SYS_FreeMem(body.laserMounts, static_cast<uint32_t>(body.laserMountCount * sizeof(B3DLaserMount)));
        SYS_FreeMem(body.engineGlows, static_cast<uint32_t>(body.engineGlowCount * sizeof(B3DEngineGlow)));
        SYS_FreeMem(body.glows, static_cast<uint32_t>(body.glowCount * sizeof(B3DPoint)));
        SYS_FreeMem(body.points, static_cast<uint32_t>(body.pointCount * sizeof(B3DPoint)));
    }
};
} // namespace

TEST_F(Geometry, FillsTheAttachmentTablesFromTheFirstGroupsParts)
{
    // By index: part 0 is a mount and a glow, part 1 an engine glow, part 2 a point, part 3
    // nothing, part 4 has the engine flag without the glow flag, and part 5 is a mount.
    AttachmentBody b({{B3DPF_LASER_MOUNT | B3DPF_GLOW, B3DPF_GLOW | B3DPF_ENGINE_GLOW, B3DPF_POINT, 0,
                          B3DPF_ENGINE_GLOW, B3DPF_LASER_MOUNT},
        {B3DPF_LASER_MOUNT, B3DPF_GLOW, B3DPF_POINT}});
    // The last laser mount's polygons: the direction comes from the first of flag 0x20.
    B3DPart& mount = b.parts[0][5];
    mount.polygons = b.polygons.data();
    mount.polygonCount = 3;
    ASSERT_EQ(B3D_FillAttachmentTables(&b.body), B3DAF_NONE);

    ASSERT_EQ(b.body.laserMountCount, 2); // the second group's mount gives none
    EXPECT_EQ((Vertex {b.body.laserMounts[0].position[0], b.body.laserMounts[0].position[1],
                  b.body.laserMounts[0].position[2]}),
        (Vertex {0, 100, 1000}));
    // Part 0 has no polygons, so its mount gets no direction and the flag that marks one stays
    // clear.
    EXPECT_EQ(b.body.laserMounts[0].flags, 0);
    EXPECT_EQ((Vertex {b.body.laserMounts[0].direction[0], b.body.laserMounts[0].direction[1],
                  b.body.laserMounts[0].direction[2]}),
        (Vertex {0, 0, 0}));
    // The x of 5 identifies part 5. Its polygon 0 is passed over for lack of the flag, and polygon
    // 1 gives +y before polygon 2 is reached.
    EXPECT_EQ(b.body.laserMounts[1].position[0], 5);
    EXPECT_EQ(b.body.laserMounts[1].flags, B3DLMF_DIRECTION);
    EXPECT_EQ((Vertex {b.body.laserMounts[1].direction[0], b.body.laserMounts[1].direction[1],
                  b.body.laserMounts[1].direction[2]}),
        (Vertex {0, kOne, 0}));

    // The mount with flag 0x4000 is a glow point too; 0x2000 alone is nothing.
    ASSERT_EQ(b.body.glowCount, 1);
    // Glows, engine glows and points sit on the box face at the lower z: 1000 - 30 = 970. Laser
    // mounts sit at the box centre, at 1000.
    EXPECT_EQ(
        (Vertex {b.body.glows[0].position[0], b.body.glows[0].position[1], b.body.glows[0].position[2]}),
        (Vertex {0, 100, 970}));
    ASSERT_EQ(b.body.engineGlowCount, 1);
    EXPECT_EQ((Vertex {b.body.engineGlows[0].position[0], b.body.engineGlows[0].position[1],
                  b.body.engineGlows[0].position[2]}),
        (Vertex {1, 100, 970}));
    EXPECT_EQ(b.body.engineGlows[0].size, 30);
    ASSERT_EQ(b.body.pointCount, 1);
    EXPECT_EQ(
        (Vertex {b.body.points[0].position[0], b.body.points[0].position[1], b.body.points[0].position[2]}),
        (Vertex {2, 100, 970}));
}

TEST_F(Geometry, LeavesEmptyAttachmentTablesWithoutStorage)
{
    // Neither part qualifies for a table: one has no flag, and the other has the engine flag
    // without the glow flag.
    AttachmentBody b({{0, B3DPF_ENGINE_GLOW}});
    ASSERT_EQ(B3D_FillAttachmentTables(&b.body), B3DAF_NONE);
    EXPECT_EQ(b.body.laserMountCount, 0);
    EXPECT_EQ(b.body.laserMounts, nullptr);
    EXPECT_EQ(b.body.engineGlows, nullptr);
    EXPECT_EQ(b.body.glows, nullptr);
    EXPECT_EQ(b.body.points, nullptr);
}

TEST_F(Geometry, HoldsEachAttachmentTableToItsLimit)
{
    struct Case {
        uint32_t flags;
        int32_t count;
        B3DAttachmentFailure failure;
    };
    // The limits differ by one: laser mounts may number 100, the other three tables 99. Both glow
    // flags together count toward the engine glows, so that pair fails under its own name at 100.
    const Case cases[] = {
        {B3DPF_LASER_MOUNT, 99, B3DAF_NONE},
        {B3DPF_LASER_MOUNT, 100, B3DAF_NONE},
        {B3DPF_LASER_MOUNT, 101, B3DAF_LASER_MOUNTS},
        {B3DPF_GLOW, 98, B3DAF_NONE},
        {B3DPF_GLOW, 99, B3DAF_NONE},
        {B3DPF_GLOW, 100, B3DAF_GLOWS},
        {B3DPF_GLOW | B3DPF_ENGINE_GLOW, 99, B3DAF_NONE},
        {B3DPF_GLOW | B3DPF_ENGINE_GLOW, 100, B3DAF_ENGINE_GLOWS},
        {B3DPF_POINT, 99, B3DAF_NONE},
        {B3DPF_POINT, 100, B3DAF_POINTS},
    };
    for (const Case& c : cases) {
        // Flushed before both readings of gAllocatedBytes, so that they are taken in the same
        // state and can be compared exactly.
        SYS_FlushMemCaches();
        const uint64_t before = gAllocatedBytes;
        {
            // Lives in a block of its own, so the destructor has returned the tables before the
            // memory is counted again.
            AttachmentBody b({std::vector<uint32_t>(static_cast<size_t>(c.count), c.flags)});
            EXPECT_EQ(B3D_FillAttachmentTables(&b.body), c.failure) << c.flags << " x " << c.count;
            const int32_t counts[]
                = {b.body.laserMountCount, b.body.glowCount, b.body.engineGlowCount, b.body.pointCount};
            int32_t total = 0;
            for (int32_t n : counts)
                total += n;
            // The flags of a case put each part in exactly one table, so the counts add up to the
            // number of parts. After a failure the four counts are 0, with no partly filled table
            // left.
            EXPECT_EQ(total, c.failure == B3DAF_NONE ? c.count : 0) << c.flags << " x " << c.count;
        }
        SYS_FlushMemCaches();
        EXPECT_EQ(gAllocatedBytes, before);
    }
}

TEST_F(Geometry, NamesTheFirstTableToOverflowInPartOrder)
{
    // Both tables would overflow here, but the 100th glow is part 99, while the mounts do not
    // start before part 100.
    std::vector<uint32_t> flags(100, B3DPF_GLOW);
    flags.insert(flags.end(), 101, B3DPF_LASER_MOUNT);
    AttachmentBody glowsFirst({flags});
    EXPECT_EQ(B3D_FillAttachmentTables(&glowsFirst.body), B3DAF_GLOWS);
    // Each part adds to both tables. At the 100th part the glows pass their limit of 99, while 100
    // mounts are still allowed.
    std::vector<uint32_t> both(101, B3DPF_LASER_MOUNT | B3DPF_GLOW);
    AttachmentBody together({both});
    EXPECT_EQ(B3D_FillAttachmentTables(&together.body), B3DAF_GLOWS); // the 100th glow comes first
}
