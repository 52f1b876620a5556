/*
 * Connects the world's cockpit hooks to static records that tests can read. Showing or hiding a
 * slot changes shown_, which the world reads back through another hook, so later calls react to
 * earlier ones. TearDown resets the cockpit globals, which would otherwise carry over into the
 * next test.
 */
#include "tests/world/cockpit_fixture.h"

#include <cstring>

#include "graphics2d/bitmap.h"

void CockpitTest::SetUp()
{
    WorldTest::SetUp();
    ASSERT_EQ(GUI_InitPens(), 1);
    R3D_ClearTextureSlots();
    textures_.emplace(screen_.record());
    ASSERT_TRUE(textures_->chosen());
    // The records are static and outlive a test, so they are emptied here.
    calls_.clear();
    textBlocks_.clear();
    for (int k = 0; k < kHudSlots; ++k) {
        shown_[k] = false;
        elements_[k] = B3D_InstAlloc();
    }
    // The hooks capture nothing, so what they touch must be static.
    gWorldHooks.hudElementShown = [](int32_t slot) { return static_cast<int32_t>(shown_[slot]); };
    gWorldHooks.hudElementInstance = [](int32_t slot) { return elements_[slot]; };
    gWorldHooks.showHudElement = [](int32_t slot, int32_t body, const char* name) {
        shown_[slot] = true;
        calls_.push_back({std::string("show ") + name, slot, body});
    };
    gWorldHooks.hideHudElement = [](int32_t slot) {
        shown_[slot] = false;
        calls_.push_back({"hide", slot, 0});
    };
    gWorldHooks.setTargetLock = [](int32_t state, SAObject* target) {
        calls_.push_back({"lock", state, target ? target->id : 0});
    };
    gWorldHooks.drawTextBlock
        = [](const GUIFont*, RBM*, const char* text, int16_t, int16_t, int16_t, int16_t, uint32_t) {
              textBlocks_.push_back(text);
              return int32_t {1};
          };
}

void CockpitTest::TearDown()
{
    for (B3DInstance*& element : elements_) {
        B3D_InstFree(element);
        element = nullptr;
    }
    GUI_FreeMessageLines();
    // The textures are released while the texture device still exists.
    R3D_FreeTextures();
    textures_.reset();
    gMessageStart = gNavMapStart = gCamDisplayTime = gMessageState = gNavMapState = 0;
    gMessageDuration = kMessageDurationDefault;
    gStaticText[0] = 0;
    gStaticTextChanged = 0;
    gScannerOn = 1;
    WorldTest::TearDown();
}

uint16_t CockpitTest::pixel(int32_t slot, int32_t x, int32_t y)
{
    RBM* bitmap = gTextureSlots[slot].bitmap;
    uint16_t value = 0;
    if (RBM_LockBitmaps(nullptr, bitmap) != 1)
        return value;
    // A pixel takes two bytes, so x = 127 is read at byte 254 of the row.
    std::memcpy(&value, RBM_Row(bitmap, y) + 2 * x, 2);
    RBM_UnlockBitmaps(nullptr, bitmap);
    return value;
}

bool CockpitTest::filled(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h, uint16_t value)
{
    // Stops at the first differing pixel; an empty rectangle counts as filled.
    for (int32_t r = y; r < y + h; ++r)
        for (int32_t c = x; c < x + w; ++c)
            if (pixel(slot, c, r) != value)
                return false;
    return true;
}
