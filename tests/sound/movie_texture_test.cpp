// Movies into the screen: a movie connected to a texture slot plays into the slot's bitmap and marks it
// changed; any other movie plays into the back buffer, clipped to its size.
#include <gtest/gtest.h>

#include <optional>

#include "engine3d/services.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/sound/movie_fixture.h"
#include "tests/support/texture_device.h"

namespace {

// Steps a hand-set clock and checks where the movie frames land. Each test writes a movie file,
// starts it through the numbered movie functions or a texture record, updates the movies and reads
// a frame number back out of a bitmap. Order matters around the tests: the texture device is built
// from the screen's record once the 3D base is open, and it goes away, after the library and the
// textures, before that base closes.
class MovieTextures : public MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        ASSERT_EQ(GUI_InitPens(), 1);
        ASSERT_NE(B3D_OpenBase(), nullptr);
        R3D_ClearTextureSlots();
        textures.emplace(screen.record());
        ASSERT_TRUE(textures->chosen());
        ASSERT_NE(MOV_OpenLibrary(0), nullptr);
    }
    void TearDown() override
    {
        MOV_CloseLibrary();
        R3D_FreeTextures();
        textures.reset();
        B3D_CloseBase();
        MovieTest::TearDown();
    }
    // Arguments left out of the list reach the function as zero; the list may hold at most
    // kMOVArguments values.
    void call(int32_t index, int32_t handle, std::initializer_list<int32_t> values)
    {
        int32_t args[kMOVArguments] = {};
        int k = 0;
        for (int32_t v : values)
            args[k++] = v;
        MOV_CallFunction(kRequesterSlot, handle, index, args);
    }
    void stepAt(int64_t ms)
    {
        setMs(ms);
        MOV_UpdateMovies();
    }
    TestScreen screen = TestScreen::Rgb565(VIDEO_DOUBLE);
    std::optional<TextureDevice> textures;
};

} // namespace

TEST_F(MovieTextures, MovieTwoPlaysIntoSlotSixtyOne)
{
    writeMovie("mov/00002.dat", 25);
    RBM* back = gDisplay->back;
    ASSERT_NE(back, nullptr);
    // The pattern is laid down before the movie starts, so a stray write shows in the closing
    // loop, which compares two bytes per pixel and leaves out row padding.
    std::memset(back->pixels, 0x5A, size_t(back->rowStep) * back->height);
    call(1, 1, {2});
    MOVMovie* movie = MOV_FindMovie(2);
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(movie->flags & MOVF_TEXTURE, 0u);
    // The call passes just the movie number 2; the test itself names no slot.
    ASSERT_EQ(movie->textureSlot, 61);
    stepAt(0);
    // A frame lasts 40 ms, so 120 ms shows frame 120 / 40 = 3.
    stepAt(120);
    RBM* slot = gTextureSlots[61].bitmap;
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(movie->target, slot);
    EXPECT_EQ(gTextureSlots[61].changed & 1, 1u);
    // The slot's bitmap is 256 x 256: the movie's 64 x 48 lie in its corner.
    EXPECT_EQ(frameAt(slot, 0, 0), 3);
    EXPECT_EQ(frameAt(slot, 63, 47), 3);
    for (int y = 0; y < back->height; ++y)
        for (int x = 0; x < back->width * 2; ++x)
            ASSERT_EQ(back->pixels[y * back->rowStep + x], 0x5A);
}

TEST_F(MovieTextures, AnUnconnectedMoviePlaysIntoTheBackBufferClipped)
{
    writeMovie("mov/00005.dat", 25);
    call(0, 1, {5, MOVF_NOAUDIO});
    call(1, 2, {5});
    stepAt(0);
    stepAt(120);
    stepAt(200);
    RBM* back = gDisplay->back;
    EXPECT_EQ(frameAt(back, 0, 0), 5);
    EXPECT_EQ(frameAt(back, back->width - 1, back->height - 1), 5);
    // A null target stands for the back buffer.
    EXPECT_EQ(MOV_FindMovie(5)->target, nullptr);
}

TEST_F(MovieTextures, ATextureAnimationStartsItsMovieInTheSlot)
{
    writeMovie("mov/00003.dat", 25);
    const MOVTextureMovie record = {3, 0, 0, 200, 0, 0, 0};
    EXPECT_EQ(MOV_PlayTextureMovie(&record, 62), 3);
    MOVMovie* movie = MOV_FindMovie(3);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->textureSlot, 62);
    EXPECT_NE(movie->flags & MOVF_PLAYING, 0u);
    // The record's start of 200 ms becomes 200 * 1000 microseconds, which is frame 200 / 40 = 5 at
    // the first step.
    EXPECT_EQ(MOV_StreamPosition(movie->stream), 200000);
    stepAt(0);
    ASSERT_NE(gTextureSlots[62].bitmap, nullptr);
    EXPECT_EQ(frameAt(gTextureSlots[62].bitmap, 0, 0), 5);
    const MOVTextureMovie missing = {9, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(MOV_PlayTextureMovie(&missing, 62), -1);
    // Valid slots run from 0 to kTextureSlots - 1; both neighbours of that range are refused.
    EXPECT_EQ(MOV_PlayTextureMovie(&record, kTextureSlots), -1);
    EXPECT_EQ(MOV_PlayTextureMovie(&record, -1), -1);
}
