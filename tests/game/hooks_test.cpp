// The hooks through which the lower layers reach the higher ones, as the composition fills them in.
#include "game/hooks.h"

#include <gtest/gtest.h>

#include "engine3d/services.h"
#include "flight/services.h"
#include "graphics2d/services.h"
#include "location/services.h"
#include "sound/services.h"
#include "world/services.h"

TEST(Hooks, TheDisplayReachesThe3DEngineThroughItsHooks)
{
    // Fills the global hook tables. The checks compare function addresses and call none of them,
    // so no display or 3-D device is needed.
    SYS_InstallHooks();
    EXPECT_EQ(gGraphicsHooks.choose3DDevice, &R3D_ChooseDevice);
    EXPECT_EQ(gGraphicsHooks.markTextureCacheEmpty, &R3D_MarkTextureCacheEmpty);
    EXPECT_EQ(gGraphicsHooks.forEachSceneViewport, &B3D_ForEachSceneViewport);
    EXPECT_EQ(gGraphicsHooks.lockTexture, &R3D_LockTexture);
}

TEST(Hooks, TheWorldTearsDownTheCockpitAndTheLocationThroughItsHooks)
{
    SYS_InstallHooks();
    EXPECT_EQ(gWorldHooks.closeCockpitScene, &HUD_CloseCockpitScene);
    EXPECT_EQ(gWorldHooks.unloadLocation, &SYS_UnloadLocation);
    // Empties the table again, so that later tests in this process do not reach the cockpit or the
    // location through it.
    gWorldHooks = {};
}

TEST(Hooks, TheWorldReachesTheCockpitsShakeSlideWarningsAndTargetThroughItsHooks)
{
    SYS_InstallHooks();
    EXPECT_EQ(gWorldHooks.setHitShakeEnd, &HUD_SetHitShakeEnd);
    EXPECT_EQ(gWorldHooks.slideCockpitOut, &HUD_SlideCockpitOut);
    EXPECT_EQ(gWorldHooks.setWarning, &HUD_SetWarning);
    EXPECT_EQ(gWorldHooks.trackedTarget, &HUD_TrackedTarget);
    EXPECT_EQ(gWorldHooks.setTargetLock, &HUD_SetTargetLock);
    gWorldHooks = {};
}

TEST(Hooks, TheMeshesStartTheirTextureMoviesThroughTheMovieLibrary)
{
    // The whole table is saved because installing the hooks overwrites it, and it is put back at
    // the end.
    const Engine3DHooks previous = gEngine3DHooks;
    SYS_InstallHooks();
    // Stops the test here if the hook is empty, before the call below relies on it.
    ASSERT_NE(gEngine3DHooks.playTextureMovie, nullptr);
    // Without an open movie library no movie can play.
    ListHead* const library = gMovieList;
    gMovieList = nullptr;
    // The -1 has to come back from the movie library through the hook. The list pointer is
    // restored right after the call, so that later tests find the library as it was.
    EXPECT_EQ(B3D_PlayTextureMovie(gTextureAnimationDefs[16].movie, 90), -1);
    gMovieList = library;
    gEngine3DHooks = previous;
}
