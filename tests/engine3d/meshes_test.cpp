// Meshes from bodies over the recording 3-D device: the vertices and indices of a part's mesh (fans shared
// or not, the winding, texture coordinates, lines), normal smoothing and vertex merging, the render
// program material by material, and the instance upload with its use counts.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "tests/engine3d/engine3d_fixture.h"

namespace {

// A detail group and one part built in test memory: vertices in whole units, polygons of corner lists.
struct PartRig {
    // finish() points the part and group at the heap storage of these vectors. Moving a vector
    // hands that storage over, so a finished rig can be moved, but a copy would still point into
    // the rig it was copied from. corners, cornerRecords and polygons run in parallel, one element
    // per polygon.
    std::vector<std::array<Fixed, 3>> vertices;
    std::vector<std::vector<int16_t>> corners;
    std::vector<std::vector<B3DCorner>> cornerRecords;
    std::vector<B3DPolygon> polygons;
    B3DPart part = {};
    B3DDetailGroup group = {};

    void vertex(double x, double y, double z)
    {
        vertices.push_back(
            {static_cast<Fixed>(x * 65536), static_cast<Fixed>(y * 65536), static_cast<Fixed>(z * 65536)});
    }
    // Two corners make a line, three or more a fan, and a negative material picks a texture
    // animation, as the tests below use them. textureValue serves as the smoothing mask. The
    // reference answered holds only until the next call, since push_back may move the polygons.
    B3DPolygon& polygon(std::vector<int16_t> indices, int16_t material,
        std::array<double, 3> normal = {0, 0, -1}, int32_t textureValue = 0)
    {
        corners.push_back(std::move(indices));
        cornerRecords.emplace_back(corners.back().size(), B3DCorner {0, 0, 0x4000});
        B3DPolygon p = {};
        p.cornerCount = static_cast<int32_t>(corners.back().size());
        p.material = material;
        p.textureValue = textureValue;
        for (int c = 0; c < 3; ++c)
            p.normal[c] = static_cast<Fixed>(normal[c] * 65536);
        polygons.push_back(p);
        return polygons.back();
    }
    // Points the records at their storage once every polygon is made.
    void finish(uint32_t partFlags = 0)
    {
        for (size_t i = 0; i < polygons.size(); ++i) {
            polygons[i].cornerIndices = corners[i].data();
            polygons[i].corners = cornerRecords[i].data();
        }
        part.polygons = polygons.data();
        part.polygonCount = static_cast<int32_t>(polygons.size());
        part.flags = partFlags;
        group.vertexCount = static_cast<int32_t>(vertices.size());
        // An array of three Fixed is laid out like Fixed[3], so the vector's storage can be read
        // as the vertex rows the group expects.
        group.vertices = reinterpret_cast<Fixed(*)[3]>(vertices.data());
    }
};

class MeshesTest : public Engine3DTest {
protected:
    void SetUp() override
    {
        Engine3DTest::SetUp();
        previousBase = gSystemBase;
        base = {};
        gSystemBase = &base;
        previousMaterials = gR3DMaterials;
        gD3DCaps = d3d_common::hardware_desc();
        // One texture at a time makes a material with a companion take a second pass, which the
        // companion test counts on.
        gD3DCaps.maxSimultaneousTextures = 1;
        gDefaultStateMask = 0;
    }
    void TearDown() override
    {
        // Meshes go first, while the flags, the material services and the device they were built
        // with are still in place and the parts they point to still live in rigs.
        for (R3DMesh* m : meshes)
            R3D_ReleaseMesh(m);
        gSystemBase = previousBase;
        gR3DMaterials = previousMaterials;
        gD3DCaps = {};
        Engine3DTest::TearDown();
    }
    // Builds the part's mesh; the part is kept until the end of the test, as its mesh points to it.
    R3DMesh* build(PartRig& made, int32_t variant = 0)
    {
        // Takes the contents of the caller's rig, which must not be used afterwards; a test that
        // needs the part again reads rigs.back(). A deque keeps its elements in place as it grows,
        // so parts of earlier meshes stay where those meshes point.
        PartRig& rig = rigs.emplace_back(std::move(made));
        auto* mesh = new R3DMesh {};
        // This one use belongs to the test and is given up by R3D_ReleaseMesh in TearDown. A mesh
        // whose build is refused never enters the list and is deleted here.
        mesh->useCount = 1;
        if (!R3D_BuildPartMesh(&rig.group, &rig.part, mesh, 1.0f, variant)) {
            delete mesh;
            return nullptr;
        }
        meshes.push_back(mesh);
        return mesh;
    }
    static std::vector<R3DVertex> vertices_of(const R3DMesh* mesh)
    {
        void* bytes = nullptr;
        uint32_t size = 0;
        // The finished buffer is optimised and refuses a lock, which is checked here, so the
        // vertices are read from the recording device's own data. Only vertexCount of them are
        // taken, as the capacity can be larger.
        EXPECT_EQ(gD3D->lockVertexBuffer(mesh->buffer->buffer, &bytes, &size), DDERR_GENERIC); // optimised
        std::vector<R3DVertex> out(mesh->vertexCount);
        std::memcpy(out.data(), mesh->buffer->buffer->data.data(), out.size() * sizeof(R3DVertex));
        return out;
    }
    // Runs the program on the recording device and answers its draws.
    static std::vector<D3DRecord> draws_of(const R3DMesh* mesh)
    {
        // Calls recorded while building are dropped, so the draws answered here, and the states
        // and textures a test looks up afterwards, come from this run alone. states_set therefore
        // has to follow draws_of.
        recording_d3d_reset();
        gD3D->beginScene(gD3DDevice);
        EXPECT_EQ(R3D_RunRenderProgram(mesh->buffer->program, mesh->buffer->buffer, false), 1);
        gD3D->endScene(gD3DDevice);
        return recording_d3d_calls(D3DCall::DrawIndexedPrimitiveVB);
    }
    static std::vector<uint32_t> states_set(uint32_t state)
    {
        std::vector<uint32_t> values;
        for (const D3DRecord& r : recording_d3d_calls(D3DCall::SetRenderState))
            if (r.a == state)
                values.push_back(r.b);
        return values;
    }

    SystemBase base = {};
    SystemBase* previousBase = nullptr;
    R3DMaterialServices previousMaterials = {};
    std::vector<R3DMesh*> meshes;
    std::deque<PartRig> rigs;
};

// A unit square of four corners facing -z (clockwise as seen from -z).
PartRig square(int16_t material = 23)
{
    PartRig rig;
    rig.vertex(-1, 1, 0);
    rig.vertex(1, 1, 0);
    rig.vertex(1, -1, 0);
    rig.vertex(-1, -1, 0);
    rig.polygon({0, 1, 2, 3}, material);
    rig.finish();
    return rig;
}

// Material 30 names 31 as its companion, 31 is marked as one, and 40 is colour-keyed with opacity
// 128. Other numbers are plain and opaque.
R3DMaterialView demo_materials(int32_t m)
{
    switch (m) {
    case 30:
        return {256, 31, 0, 0};
    case 31:
        return {256, 0, 0, R3DMF_COMPANION};
    case 40:
        return {128, 0, 0, R3DMF_COLOURKEY};
    default:
        return {256, 0, 0, 0};
    }
}

} // namespace

TEST_F(MeshesTest, AQuadrilateralIsTwoTrianglesWithOrWithoutSharedFanVertices)
{
    struct Case {
        uint32_t flags;
        int32_t vertices;
        std::vector<uint16_t> indices;
    };
    // A fan of 4 corners gives 4 - 2 = 2 triangles. Shared, they use the 4 corners as 0 1 2 and 0
    // 2 3; unshared, each has its own three, 6 in all. Reversing swaps the first and last index of
    // each triangle, so 0 2 3 becomes 3 2 0. The capacity is 6 either way, the unshared count.
    const Case cases[] = {
        {D3DF_SHAREFANS, 4, {0, 1, 2, 0, 2, 3}},
        {0, 6, {0, 1, 2, 3, 4, 5}},
        {D3DF_SHAREFANS | D3DF_REVERSEWINDING, 4, {2, 1, 0, 3, 2, 0}},
        {D3DF_REVERSEWINDING, 6, {2, 1, 0, 5, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        base.d3dFlags = c.flags;
        PartRig rig = square();
        R3DMesh* mesh = build(rig);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->vertexCapacity, 6);
        EXPECT_EQ(mesh->vertexCount, c.vertices);
        EXPECT_EQ(mesh->triangleCount, 2);
        std::vector<D3DRecord> draws = draws_of(mesh);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].a, D3DPT_TRIANGLELIST);
        EXPECT_EQ(draws[0].indices, c.indices);
    }
}

TEST_F(MeshesTest, CornersWithoutCoordinatesTakeTheMaterialNumberAndOthersTheirOwn)
{
    PartRig rig = square(23);
    // The rig is already finished, but its part points at these same records, so changes made to
    // them here still reach the mesh. In 16.16, 32768 is 0.5 and 65536 is 1.
    rig.polygons[0].flags = B3DPOLYF_TEXCOORDS;
    rig.cornerRecords[0][1] = {32768, 65536, 0x4000};
    PartRig plain = square(23);
    base.d3dFlags = D3DF_SHAREFANS;
    R3DMesh* mesh = build(plain);
    ASSERT_NE(mesh, nullptr);
    for (const R3DVertex& v : vertices_of(mesh)) {
        EXPECT_EQ(v.uv[0], 23.0f);
        EXPECT_EQ(v.uv[1], 23.0f);
        EXPECT_EQ(v.uv[2], 0.0f);
        EXPECT_EQ(v.normal[2], -1.0f);
    }
    R3DMesh* textured = build(rig);
    ASSERT_NE(textured, nullptr);
    std::vector<R3DVertex> v = vertices_of(textured);
    EXPECT_EQ(v[1].uv[0], 0.5f);
    EXPECT_EQ(v[1].uv[1], 1.0f);
    EXPECT_EQ(v[1].position[0], 1.0f);
    EXPECT_EQ(v[1].position[1], 1.0f);
}

TEST_F(MeshesTest, APartOfOnlyLinesDrawsALineListAndNoTriangles)
{
    PartRig rig;
    rig.vertex(0, 0, 0);
    rig.vertex(1, 0, 0);
    rig.vertex(0, 1, 0);
    rig.polygon({0, 1}, 5);
    rig.polygon({1, 2}, 5);
    rig.finish();
    R3DMesh* mesh = build(rig);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->triangleCount, 0);
    EXPECT_EQ(mesh->lineCount, 2);
    // Both lines have the same material and go out in one draw. Vertex 1 lies on both but is
    // written twice, hence indices 0 to 3 for three positions.
    std::vector<D3DRecord> draws = draws_of(mesh);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].a, D3DPT_LINELIST);
    EXPECT_EQ(draws[0].indices, (std::vector<uint16_t> {0, 1, 2, 3}));
}

TEST_F(MeshesTest, APartWithoutVerticesGetsNoMesh)
{
    PartRig rig;
    rig.finish();
    EXPECT_EQ(build(rig), nullptr);
    // The refused part must not be left pointing at the mesh that build() has just deleted.
    EXPECT_EQ(rigs.back().part.mesh, nullptr);
}

TEST_F(MeshesTest, SmoothingAveragesOnlyCoincidentNormalsThatShareAMask)
{
    // Two triangles meeting at the edge (0,0,0)-(0,1,0), tilted 45 degrees either way about it.
    const double h = std::sqrt(0.5);
    struct Case {
        int32_t mask1, mask2;
        uint32_t partFlags;
        bool smoothed;
    };
    // Masks are compared by their bits: 1 and 3 share bit 0 and are averaged, 1 and 2 share none.
    // The two cases with a 0 show that the order of the vertices matters as well.
    const Case cases[] = {
        {1, 1, 0x1, true}, {1, 2, 0x1, false}, {1, 3, 0x1, true},
        {0, 2, 0x1, true}, // a first vertex with mask 0 takes in every later one
        {2, 0, 0x1, false}, // a later vertex with mask 0 is not taken into an earlier one with a mask
        {1, 1, 0x100, false}, // no smoothing for the part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mask1 << " " << c.mask2 << " " << c.partFlags);
        base.d3dFlags = D3DF_SMOOTHING;
        PartRig rig;
        rig.vertex(0, 0, 0);
        rig.vertex(0, 1, 0);
        rig.vertex(-1, 0, -1);
        rig.vertex(1, 0, -1);
        // The two normals add up to (0, 0, -2h), which normalised is (0, 0, -1). That is the
        // smoothed result expected; without smoothing the first vertex keeps (-h, 0, -h).
        rig.polygon({0, 1, 2}, 5, {-h, 0, -h}, c.mask1);
        rig.polygon({1, 0, 3}, 5, {h, 0, -h}, c.mask2);
        rig.finish(c.partFlags);
        R3DMesh* mesh = build(rig);
        ASSERT_NE(mesh, nullptr);
        std::vector<R3DVertex> v = vertices_of(mesh);
        // The first triangle's vertex at the origin.
        if (c.smoothed) {
            EXPECT_NEAR(v[0].normal[0], 0.0f, 1e-6);
            EXPECT_NEAR(v[0].normal[2], -1.0f, 1e-6);
        } else {
            EXPECT_NEAR(v[0].normal[0], -h, 1e-4); // as given, in 16.16
            EXPECT_NEAR(v[0].normal[2], -h, 1e-4);
        }
    }
}

TEST_F(MeshesTest, BackToBackFacesAndCoplanarNeighboursKeepTheirNormals)
{
    base.d3dFlags = D3DF_SMOOTHING;
    PartRig rig;
    rig.vertex(0, 0, 0);
    rig.vertex(1, 0, 0);
    rig.vertex(0, 1, 0);
    rig.vertex(1, 1, 0);
    // All three polygons share mask 1, so the masks alone would let them be averaged. Front and
    // back normals would cancel to a zero vector, so opposite faces have to be left out. Nine
    // corners go in; the neighbour shares positions 1 and 2 and the same normal with the front, so
    // two merge away.
    rig.polygon({0, 2, 1}, 5, {0, 0, -1}, 1); // front
    rig.polygon({0, 1, 2}, 5, {0, 0, 1}, 1); // its back, at the same positions
    rig.polygon({1, 2, 3}, 5, {0, 0, -1}, 1); // a coplanar neighbour of the front
    rig.finish(0x1);
    R3DMesh* mesh = build(rig);
    ASSERT_NE(mesh, nullptr);
    std::vector<R3DVertex> v = vertices_of(mesh);
    for (const R3DVertex& x : v) {
        EXPECT_NEAR(std::fabs(x.normal[2]), 1.0f, 1e-6);
        EXPECT_NEAR(x.normal[0], 0.0f, 1e-6);
    }
    // Merging keeps front and back apart: front 3 + neighbour 1 new + back 3.
    EXPECT_EQ(mesh->vertexCount, 7);
}

TEST_F(MeshesTest, OnASingleTextureDeviceACompanionDrawsThePolygonsASecondTime)
{
    gR3DMaterials.describe = demo_materials;
    base.d3dFlags = D3DF_SHAREFANS | D3DF_TEXTURES;
    PartRig rig = square(30);
    R3DMesh* mesh = build(rig);
    ASSERT_NE(mesh, nullptr);
    // Each pass gets vertices of its own: room for 2 * 6 unshared ones, of which 2 * 4 are used
    // with shared fans. The second draw repeats the first one's indices moved up by 4, with
    // texture slot 31 in place of 30.
    EXPECT_EQ(mesh->vertexCapacity, 12);
    EXPECT_EQ(mesh->vertexCount, 8);
    EXPECT_EQ(mesh->textureSlots, (std::vector<int16_t> {30, 31}));
    std::vector<D3DRecord> draws = draws_of(mesh);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].indices, (std::vector<uint16_t> {0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(draws[1].indices, (std::vector<uint16_t> {4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(recording_d3d_calls(D3DCall::SetTexture).size(), 2u);
}

TEST_F(MeshesTest, AColourKeyedMaterialSwitchesItsTestsOnAndTheNextOpaqueOneOff)
{
    gR3DMaterials.describe = demo_materials;
    PartRig rig;
    rig.vertex(0, 0, 0);
    rig.vertex(1, 0, 0);
    rig.vertex(0, 1, 0);
    rig.polygon({0, 1, 2}, 40);
    rig.polygon({0, 1, 2}, 41);
    rig.finish();
    R3DMesh* mesh = build(rig);
    ASSERT_NE(mesh, nullptr);
    draws_of(mesh);
    // Each list holds exactly two values in the order they were set: 1 from material 40 and 0 from
    // the opaque 41. A repeated or missing switch would change the list. The texture factor is set
    // once, to material 40's opacity of 128.
    EXPECT_EQ(states_set(D3DRENDERSTATE_ALPHATESTENABLE), (std::vector<uint32_t> {1, 0}));
    EXPECT_EQ(states_set(D3DRENDERSTATE_COLORKEYENABLE), (std::vector<uint32_t> {1, 0}));
    EXPECT_EQ(states_set(D3DRENDERSTATE_ALPHABLENDENABLE), (std::vector<uint32_t> {1, 0}));
    EXPECT_EQ(states_set(D3DRENDERSTATE_TEXTUREFACTOR), (std::vector<uint32_t> {128}));
    // The program ends in the default state: nothing further is switched back.
    EXPECT_EQ(states_set(D3DRENDERSTATE_CULLMODE), std::vector<uint32_t> {});
}

TEST_F(MeshesTest, InstancesShareTheMeshesOfTheirBodyThroughUseCounts)
{
    B3DBody* body = makeBody({.number = 7, .groups = 2});
    B3DInstance a = {}, b = {};
    a.bodyNumber = b.bodyNumber = 7;
    // The first build makes a mesh for both groups, and the second finds them on the body and only
    // raises the counts to 2. That is why two vertex buffers are created rather than four, and why
    // nothing is released until the second instance lets go.
    ASSERT_EQ(R3D_BuildInstanceMesh(&a), 1);
    ASSERT_EQ(R3D_BuildInstanceMesh(&b), 1);
    for (int32_t g = 0; g < 2; ++g) {
        ASSERT_NE(body->groups[g]->matrix, nullptr);
        EXPECT_EQ(body->groups[g]->matrix->useCount, 2);
        EXPECT_EQ(body->groups[g]->matrix->group, g);
        ASSERT_NE(body->groups[g]->parts[0]->mesh, nullptr);
    }
    EXPECT_EQ(count(D3DCall::CreateVertexBuffer), 2u);
    EXPECT_EQ(R3D_FreeInstanceMesh(&a, nullptr), 1);
    EXPECT_NE(body->groups[0]->parts[0]->mesh, nullptr);
    EXPECT_EQ(R3D_FreeInstanceMesh(&b, nullptr), 1);
    EXPECT_EQ(body->groups[0]->parts[0]->mesh, nullptr);
    EXPECT_EQ(body->groups[0]->matrix, nullptr);
    EXPECT_EQ(count(D3DCall::ReleaseVertexBuffer), 2u);
    B3DInstance none = {};
    none.bodyNumber = 12345;
    EXPECT_EQ(R3D_FreeInstanceMesh(&none, nullptr), 0);
}

namespace {
struct MovieCall {
    std::array<int32_t, 7> words;
    int32_t slot;
};
// Kept outside the fixture because the hook is a plain function with no object to write to. Each
// case clears the list and sets the answer before it builds.
std::vector<MovieCall> movie_calls;
int32_t movie_answer = 0;
int32_t record_movie(const int32_t (&words)[7], int32_t slot)
{
    movie_calls.push_back({{words[0], words[1], words[2], words[3], words[4], words[5], words[6]}, slot});
    return movie_answer;
}
} // namespace

TEST_F(MeshesTest, AMovieAnimationStartsItsMovieIntoItsFrameSlotAndRemembersItsNumber)
{
    const Engine3DHooks previousHooks = gEngine3DHooks;
    gEngine3DHooks.playTextureMovie = record_movie;
    struct Case {
        int16_t animation;
        bool movie;
        int32_t answer;
    };
    // The movie animations are 16 to 22 of the table; a player that cannot start answers -1.
    const Case cases[]
        = {{15, false, 0}, {16, true, 2}, {17, true, 2}, {21, true, -1}, {22, true, 2}, {23, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.animation);
        movie_calls.clear();
        movie_answer = c.answer;
        // The negated animation number goes in as the polygon's material. The player is called
        // while the mesh is being built, so the list can be checked without running the render
        // program.
        PartRig rig = square(static_cast<int16_t>(-c.animation));
        R3DMesh* mesh = build(rig);
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(mesh->animation, nullptr);
        // Without a movie the number stays 0; with one it is the player's answer as given, the
        // failing -1 included.
        EXPECT_EQ(mesh->animation->movie, c.answer);
        ASSERT_EQ(movie_calls.size(), c.movie ? 1u : 0u);
        if (c.movie) {
            const TextureAnimDef& def = gTextureAnimationDefs[c.animation];
            EXPECT_EQ(movie_calls[0].slot, 90);
            EXPECT_TRUE(std::equal(std::begin(def.movie), std::end(def.movie), movie_calls[0].words.begin()));
        }
    }
    // Without a player the movie counts as not started.
    gEngine3DHooks.playTextureMovie = nullptr;
    PartRig rig = square(-16);
    R3DMesh* mesh = build(rig);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->animation->movie, -1);
    gEngine3DHooks = previousHooks;
}
