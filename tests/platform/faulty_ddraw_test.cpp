/*
 * Checks the display back end that can be told to fail: results queued per call are answered
 * first, after which calls work as on the memory back end. FaultyDisplay resets the shared state
 * before creating its one surface, and each test then plans failures through faulty_ddraw().
 */
#include "platform/ddraw/faulty_ddraw.h"

#include <gtest/gtest.h>

#include "platform/ddraw/ddraw_common.h"
#include "platform/os/scripted_os.h"

namespace {
struct FaultyDisplay {
    DDDisplay* dd = nullptr;
    DDSurface* surface = nullptr;
    FaultyDisplay()
    {
        scripted_os_reset();
        faulty_ddraw_reset();
        kFaultyDDraw.create(nullptr, &dd);
        kFaultyDDraw.setDisplayMode(dd, 32, 8, 16);
        DDSurfaceDesc d = {};
        d.width = 32;
        d.height = 8;
        d.caps = DDSCAPS_OFFSCREENPLAIN;
        kFaultyDDraw.createSurface(dd, &d, &surface);
    }
    ~FaultyDisplay() { kFaultyDDraw.release(dd); }
};
} // namespace

TEST(FaultyDisplay, QueuedAnswersComeFirstThenTheMemoryBackEnd)
{
    FaultyDisplay f;
    faulty_ddraw().lock = {DDERR_WASSTILLDRAWING, DDERR_WASSTILLDRAWING};
    DDSurfaceDesc d;
    EXPECT_EQ(kFaultyDDraw.lock(f.surface, nullptr, &d, 0), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(kFaultyDDraw.lock(f.surface, nullptr, &d, 0), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(kFaultyDDraw.lock(f.surface, nullptr, &d, 0), DD_OK);
    // Calls answered from the queue are counted along with the one that went through.
    EXPECT_EQ(faulty_ddraw().lockCalls, 3);
}

TEST(FaultyDisplay, ALostSurfaceStaysLostUntilRestored)
{
    FaultyDisplay f;
    // Queued for colorFill alone, yet the loss belongs to the surface, so the lock below fails
    // too.
    faulty_ddraw().colorFill = {DDERR_SURFACELOST};
    EXPECT_EQ(kFaultyDDraw.colorFill(f.surface, nullptr, 0), DDERR_SURFACELOST);
    DDSurfaceDesc d;
    EXPECT_EQ(kFaultyDDraw.lock(f.surface, nullptr, &d, 0), DDERR_SURFACELOST);
    // The next restore reports DD_OK but leaves the surface lost, so only a later call shows
    // whether restoring worked.
    faulty_ddraw().restoresThatStayLost = 1;
    EXPECT_EQ(kFaultyDDraw.restore(f.surface), DD_OK);
    EXPECT_EQ(kFaultyDDraw.lock(f.surface, nullptr, &d, 0), DDERR_SURFACELOST);
    EXPECT_EQ(kFaultyDDraw.restore(f.surface), DD_OK);
    EXPECT_EQ(kFaultyDDraw.lock(f.surface, nullptr, &d, 0), DD_OK);
}
