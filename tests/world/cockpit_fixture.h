#pragma once
// A world with drawable texture slots on a 16-bit test screen, and a stand-in cockpit behind the world's
// hooks: 24 HUD element slots with an instance each, recording what the world asks of them.

#include <optional>
#include <string>
#include <vector>

#include "graphics2d/services.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/texture_device.h"
#include "tests/world/world_fixture.h"

struct HudCall {
    std::string what; // "show", "hide" or "lock"
    int32_t slot; // the state for "lock"
    int32_t body; // the object id for "lock"
    bool operator==(const HudCall&) const = default;
};

class CockpitTest : public WorldTest {
protected:
    static constexpr int kHudSlots = 24;

    void SetUp() override;
    void TearDown() override;

    // The pixel value of the texture slot's bitmap at (x, y).
    static uint16_t pixel(int32_t slot, int32_t x, int32_t y);
    // Whether every pixel of the rectangle has that value.
    static bool filled(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h, uint16_t value);
    // A script string of the text.
    static int32_t text(const char* text) { return SE_MakeString(text); }

    TestScreen screen_ = TestScreen::Rgb565();
    std::optional<TextureDevice> textures_;
    static inline bool shown_[kHudSlots] = {};
    static inline B3DInstance* elements_[kHudSlots] = {};
    static inline std::vector<HudCall> calls_;
    static inline std::vector<std::string> textBlocks_;
};
