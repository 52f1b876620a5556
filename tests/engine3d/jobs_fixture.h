#pragma once
// The 3-D test base with a game clock of the test's own (the SystemBase's game time) and cut files
// written into a temporary data root.

#include <cstdio>
#include <string>

#include "tests/engine3d/engine3d_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"

class JobsTest : public Engine3DTest {
protected:
    // Writes the text as cut n and loads it afresh.
    J3DCut* cut(const std::string& text, int32_t n = 1)
    {
        char name[32];
        std::snprintf(name, sizeof name, "cut/%05d.bod", n);
        J3D_ReleaseCut(J3D_FindCut(n));
        folder_.write(name, text);
        J3DCut* loaded = J3D_LoadCut(n);
        EXPECT_NE(loaded, nullptr) << J3D_CutLoadFailure();
        return loaded;
    }
    // Sets the game clock.
    void at(int32_t ms) { system_.base().gameTime = static_cast<uint32_t>(ms); }
    // Sets the game clock and runs one frame step of the jobs and takes.
    void frame(int32_t ms)
    {
        at(ms);
        J3D_RunJobs();
    }
    static bool running(const B3DInstance* r)
    {
        return (r->job.flags & J3DJ_RUNNING) && !(r->job.flags & J3DJ_ENDED);
    }
    static bool ended(const B3DInstance* r) { return r->job.flags & J3DJ_ENDED; }

    TempFolder folder_ {true};
    TestSystemBase system_ {0};
};

constexpr Fixed kTen = 10 * kFixedOne;
