// Texture animation by the game clock (play once, loop, back and forth, frame lists, movies, the clock
// wrap), the matrix conversions and sphere mapping of a mesh's vertex buffer on the recording device.

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "tests/engine3d/engine3d_fixture.h"

namespace {

class TextureAnimation : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousBase = gSystemBase;
        base = {};
        gSystemBase = &base;
        part.mesh = &mesh;
        mesh.animation = &state;
        mesh.textureSlots = {5, 0};
    }
    void TearDown() override { gSystemBase = previousBase; }
    // Starts animation `a` at `start` and steps it at `now`: the answer.
    int32_t step(int16_t a, int32_t start, int32_t now, int32_t flags = TAF_IN_USE)
    {
        state = {a, 1, start, 0, flags, 0};
        return at(now);
    }
    int32_t at(int32_t now)
    {
        base.gameTime = static_cast<uint32_t>(now);
        return R3D_AnimateTexture(&part);
    }
    int16_t shown() const { return mesh.textureSlots[1]; }

    SystemBase base = {};
    SystemBase* previousBase = nullptr;
    B3DPart part = {};
    R3DMesh mesh = {};
    TextureAnimState state = {};
};

} // namespace

TEST_F(TextureAnimation, APlayOnceRangeRunsFromFirstToLastThenShowsTheLastAndEnds)
{
    struct Case {
        int32_t elapsed;
        int16_t slot;
        int32_t answer;
    };
    // Animation 3: slots 99..110 over 300 ms. t runs in sixteenths from 99 * 16 to 110 * 16; its midpoint
    // 104.5 rounds down (a fraction of exactly one half), 9/16 rounds up.
    const Case cases[] = {{-1, 99, 0}, {0, 99, 0}, {1, 99, 0}, {150, 104, 0}, {151, 104, 0}, {152, 105, 0},
        {299, 110, 0}, {300, 110, 0}, {301, 110, 1}, {5000, 110, 1}};
    for (int32_t start : {1000, 100000}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << start << " + " << c.elapsed);
            EXPECT_EQ(step(3, start, start + c.elapsed), c.answer);
            EXPECT_EQ(shown(), c.slot);
            EXPECT_EQ(state.frame, c.slot);
            EXPECT_EQ(mesh.textureSlots[0], 5);
        }
    }
    // Once ended it answers 1 at every call.
    step(3, 1000, 1301);
    EXPECT_EQ(at(1302), 1);
    EXPECT_EQ(at(900000), 1);
}

TEST_F(TextureAnimation, ALoopRestartsAfterNowByTheRemainderOfItsOvershoot)
{
    struct Case {
        int32_t elapsed;
        int32_t newStart; // relative to the old start
        int16_t slot;
    };
    // Animation 24: slots 139..140 over 500 ms, looping.
    const Case cases[] = {{500, 0, 140}, {501, 502, 139}, {1700, 1700 + 200, 139}, {2000, 2000, 139}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(step(24, 1000, 1000 + c.elapsed), 0);
        EXPECT_EQ(state.startTime, 1000 + c.newStart);
        EXPECT_EQ(shown(), c.slot);
        EXPECT_FALSE(state.flags & TAF_BACKWARDS);
    }
}

TEST_F(TextureAnimation, ABackAndForthRangeRunsLastToFirstAfterItsFirstPass)
{
    // Animation 6: slots 127..130 over 1500 ms.
    EXPECT_EQ(step(6, 0, 1500), 0);
    EXPECT_EQ(shown(), 130);
    EXPECT_EQ(at(3000), 0); // one pass over: backwards from 3000
    EXPECT_TRUE(state.flags & TAF_BACKWARDS);
    EXPECT_EQ(state.startTime, 3000);
    EXPECT_EQ(shown(), 130);
    EXPECT_EQ(at(4500), 0);
    EXPECT_EQ(shown(), 127);
    EXPECT_EQ(at(4501), 0);
    EXPECT_FALSE(state.flags & TAF_BACKWARDS);
    EXPECT_EQ(shown(), 127);
}

TEST_F(TextureAnimation, AFrameListShowsEachFrameForItsDuration)
{
    struct Case {
        int32_t elapsed;
        int16_t slot;
    };
    // Animation 5: 121 for 700 ms, 122 for 300 ms. At exactly the end no frame is before it: frame 0.
    const Case cases[] = {{-5, 121}, {0, 121}, {699, 121}, {700, 122}, {701, 122}, {999, 122}, {1000, 121}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(step(5, 2000, 2000 + c.elapsed), 0);
        EXPECT_EQ(shown(), c.slot);
    }
    // Backwards the walk starts at the last frame.
    EXPECT_EQ(step(8, 0, 250, TAF_IN_USE | TAF_BACKWARDS), 0);
    EXPECT_EQ(shown(), 121); // 200 ms of 122, then 121 from 200 to 400
    EXPECT_EQ(step(8, 0, 150, TAF_IN_USE | TAF_BACKWARDS), 0);
    EXPECT_EQ(shown(), 122);
}

TEST_F(TextureAnimation, TheNineHourWrapAndMoviesAndBadStatesChangeNothingElse)
{
    // Started 200 ms before the wrap, 300 ms later the range is at its end, not at its start.
    EXPECT_EQ(step(3, kClockCircleMs - 200, 100), 0);
    EXPECT_EQ(shown(), 110);
    EXPECT_EQ(step(3, kClockCircleMs - 200, 101), 1);
    // A movie leaves its slot to the movie player.
    mesh.textureSlots[1] = 7;
    EXPECT_EQ(step(16, 0, 100000), 0);
    EXPECT_EQ(shown(), 7);
    // A list position outside the mesh's slots writes nothing; an animation outside the table does nothing.
    state = {3, 2, 0, 0, TAF_IN_USE, 0};
    EXPECT_EQ(at(150), 0);
    EXPECT_EQ(state.frame, 104);
    EXPECT_EQ(shown(), 7);
    state = {30, 1, 0, 0, TAF_IN_USE, 0};
    EXPECT_EQ(at(150), 0);
    mesh.animation = nullptr;
    EXPECT_EQ(R3D_AnimateTexture(&part), 0);
    EXPECT_EQ(R3D_AnimateTexture(nullptr), 0);
}

TEST(TextureAnimationTable, TheFirstFrameAndTheMovieFlagOfEveryEntry)
{
    struct Case {
        int32_t animation, first;
        bool movie;
    };
    const Case cases[] = {{-1, -1, false}, {0, 73, false}, {5, 0, false}, {15, 73, false}, {16, 90, true},
        {22, 90, true}, {23, 131, false}, {29, 90, false}, {30, -1, false}};
    for (const Case& c : cases) {
        bool movie = !c.movie;
        EXPECT_EQ(R3D_AnimationFirstFrame(c.animation, &movie), c.first) << c.animation;
        EXPECT_EQ(movie, c.movie) << c.animation;
    }
    // A list's duration is the sum of its frames.
    for (const TextureAnimDef& a : gTextureAnimationDefs) {
        int32_t sum = 0;
        for (int32_t k = 0; k < a.frameCount; ++k)
            sum += a.frames[k].duration;
        if (a.frames) {
            EXPECT_EQ(sum, a.duration);
        }
    }
}

TEST(MatrixConversion, FloatsBecome16Dot16TruncatedTowardZeroAndBack)
{
    float in[16] = {1.5f, -1.00001f, -0.00001f, 0.001f, 40000.0f, -40000.0f, 0.0f, 1.0f};
    Fixed out[16];
    R3D_FloatToFixedMatrix(in, out);
    EXPECT_EQ(out[0], 98304);
    EXPECT_EQ(out[1], -65536);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 65);
    EXPECT_EQ(out[4], INT32_MAX); // beyond the 16.16 range: the largest value
    EXPECT_EQ(out[5], INT32_MIN);
    EXPECT_EQ(out[7], 65536);
    float back[16];
    R3D_FixedToFloatMatrix(out, back);
    EXPECT_FLOAT_EQ(back[0], 1.5f);
    EXPECT_FLOAT_EQ(back[3], 65 / 65536.0f);
}

namespace {

class SphereMap : public Engine3DTest {
protected:
    void SetUp() override
    {
        Engine3DTest::SetUp();
        std::copy(kIdentityMatrix, kIdentityMatrix + 16, gTransforms.world);
        std::copy(kIdentityMatrix, kIdentityMatrix + 16, gTransforms.view);
    }
    // A mesh whose vertex buffer holds one vertex per normal.
    R3DMesh* mesh(const std::vector<std::array<float, 3>>& normals)
    {
        if (buffer_)
            gD3D->releaseVertexBuffer(buffer_->buffer);
        D3DVertexBuffer* vb = nullptr;
        EXPECT_EQ(gD3D->createVertexBuffer(
                      gD3DDevice, kR3DVertexFormat, static_cast<uint32_t>(normals.size()), 0, &vb),
            DD_OK);
        void* data = nullptr;
        uint32_t bytes = 0;
        EXPECT_EQ(gD3D->lockVertexBuffer(vb, &data, &bytes), DD_OK);
        auto* v = static_cast<R3DVertex*>(data);
        for (size_t i = 0; i < normals.size(); ++i)
            v[i] = {{0, 0, 0}, {normals[i][0], normals[i][1], normals[i][2]}, {9, 9, 9, 9, 9, 9}};
        gD3D->unlockVertexBuffer(vb);
        mesh_ = std::make_unique<R3DMesh>();
        buffer_
            = std::make_unique<R3DMeshBuffer>(R3DMeshBuffer {vb, static_cast<uint32_t>(normals.size()), {}});
        mesh_->buffer = buffer_.get();
        return mesh_.get();
    }
    std::vector<std::array<float, 2>> uvs()
    {
        void* data = nullptr;
        uint32_t bytes = 0;
        EXPECT_EQ(gD3D->lockVertexBuffer(buffer_->buffer, &data, &bytes), DD_OK);
        std::vector<std::array<float, 2>> out;
        for (uint32_t i = 0; i < buffer_->vertexCount; ++i)
            out.push_back({static_cast<R3DVertex*>(data)[i].uv[0], static_cast<R3DVertex*>(data)[i].uv[1]});
        gD3D->unlockVertexBuffer(buffer_->buffer);
        return out;
    }
    void TearDown() override
    {
        if (buffer_)
            gD3D->releaseVertexBuffer(buffer_->buffer);
        Engine3DTest::TearDown();
    }

    std::unique_ptr<R3DMesh> mesh_;
    std::unique_ptr<R3DMeshBuffer> buffer_;
};

} // namespace

TEST_F(SphereMap, TheViewSpaceNormalPicksThePointOfTheMap)
{
    // Right maps to u = 1, up to v = 0; straight at or away from the viewer to the middle; a zero normal
    // to the middle too.
    R3DMesh* m = mesh({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, -1}, {0, 0, 0}, {0, -3, 0}});
    EXPECT_EQ(R3D_SphereMapMesh(m), 1);
    const std::vector<std::array<float, 2>> expected
        = {{1.0f, 0.5f}, {0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1.0f}};
    EXPECT_EQ(uvs(), expected);
    // A world matrix of a small instance (size times device scale 0.001) turned a quarter about z: its
    // scale drops out, the turn stays; x becomes y.
    float world[16] = {0, 0.001f, 0, 0, -0.001f, 0, 0, 0, 0, 0, 0.001f, 0, 5, 6, 7, 1};
    std::copy(world, world + 16, gTransforms.world);
    m = mesh({{1, 0, 0}});
    EXPECT_EQ(R3D_SphereMapMesh(m), 1);
    EXPECT_NEAR(uvs()[0][0], 0.5f, 1e-6);
    EXPECT_NEAR(uvs()[0][1], 0.0f, 1e-6);
}

TEST_F(SphereMap, ABufferThatCannotBeLockedKeepsItsCoordinates)
{
    R3DMesh* m = mesh({{1, 0, 0}});
    recording_d3d_fail(D3DCall::LockVertexBuffer);
    EXPECT_EQ(R3D_SphereMapMesh(m), 0);
    EXPECT_EQ(uvs()[0], (std::array<float, 2> {9, 9}));
    // A refused unlock answers 0; the coordinates were written.
    recording_d3d_fail(D3DCall::UnlockVertexBuffer);
    EXPECT_EQ(R3D_SphereMapMesh(m), 0);
    gD3D->unlockVertexBuffer(buffer_->buffer);
    EXPECT_EQ(uvs()[0], (std::array<float, 2> {1, 0.5f}));
}

TEST(TextureAnimationTable, OnlyAMovieAnimationStartsAMovie)
{
    const Engine3DHooks previousHooks = gEngine3DHooks;
    static int32_t calls = 0;
    calls = 0;
    gEngine3DHooks.playTextureMovie = [](const int32_t(&words)[7], int32_t) {
        ++calls;
        return words[0];
    };
    struct Case {
        int32_t animation, answer;
    };
    const Case cases[] = {{-1, -1}, {0, -1}, {15, -1}, {16, 2}, {22, 2}, {23, -1}, {29, -1}, {30, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(R3D_StartAnimationMovie(c.animation, 90), c.answer) << c.animation;
    EXPECT_EQ(calls, 2);
    gEngine3DHooks = previousHooks;
}
