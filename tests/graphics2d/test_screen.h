#pragma once
// A display record with its screen bitmaps in memory (and its table of squares), installed as gDisplay
// while it lives.

#include <memory>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/screen.h"
#include "graphics2d/screen_resources.h"

struct BitmapFreer {
    void operator()(RBM* bitmap) const { RBM_FreeBitmap(bitmap); }
};
using BitmapPtr = std::unique_ptr<RBM, BitmapFreer>;

struct ChannelSpec {
    int16_t shift, width;
};

class TestScreen {
public:
    // A screen of the given depth whose channels are red, green, blue (shift, width).
    TestScreen(int16_t depth, ChannelSpec red, ChannelSpec green, ChannelSpec blue, uint32_t displayFlags = 0)
    {
        record_ = {};
        record_.flags = displayFlags;
        record_.depth = depth;
        record_.redShift = red.shift;
        record_.redWidth = red.width;
        record_.greenShift = green.shift;
        record_.greenWidth = green.width;
        record_.blueShift = blue.shift;
        record_.blueWidth = blue.width;
        const uint32_t pens = depth == 16 ? RBMF_PENS16 : (depth > 8 ? RBMF_PENS24 : RBMF_PENS16);
        const uint32_t flags = RBMF_CHUNKY | pens | (depth <= 8 ? RBMF_OWNPALETTE : 0);
        visible_.reset(RBM_AllocBitmap(kWidth, kHeight, depth, flags));
        buffers_[0].reset(RBM_AllocBitmap(kWidth, kHeight, depth, flags));
        buffers_[1].reset(RBM_AllocBitmap(kWidth, kHeight, depth, flags));
        record_.visible = visible_.get();
        record_.width = kWidth;
        record_.height = kHeight;
        // The table of squares the screen resources would make, so that they make none of their own.
        for (uint32_t i = 0; i < kSquaresEntries; ++i)
            squares_[i] = i * i;
        record_.squares = squares_;
        // A double-buffered screen has a back bitmap of the visible bitmap's kind.
        if (displayFlags & VIDEO_DOUBLE) {
            back_.reset(RBM_AllocBitmap(kWidth, kHeight, depth, flags));
            record_.back = back_.get();
        }
        previous_ = gDisplay;
        previousBuffers_[0] = gScreenBuffers[0];
        previousBuffers_[1] = gScreenBuffers[1];
        gDisplay = &record_;
        gScreenBuffers[0] = buffers_[0].get();
        gScreenBuffers[1] = buffers_[1].get();
    }
    ~TestScreen()
    {
        gDisplay = previous_;
        gScreenBuffers[0] = previousBuffers_[0];
        gScreenBuffers[1] = previousBuffers_[1];
    }
    TestScreen(const TestScreen&) = delete;
    TestScreen& operator=(const TestScreen&) = delete;

    static constexpr int16_t kWidth = 16;
    static constexpr int16_t kHeight = 8;

    static TestScreen Rgb565(uint32_t displayFlags = 0)
    {
        return TestScreen(16, {11, 5}, {5, 6}, {0, 5}, displayFlags);
    }

    RBM* visible() const { return visible_.get(); }
    RBM* back() const { return back_.get(); }
    RBM* buffer(int i) const { return buffers_[i].get(); }
    DisplayRecord& record() { return record_; }

private:
    DisplayRecord record_;
    uint32_t squares_[kSquaresEntries];
    BitmapPtr visible_;
    BitmapPtr back_;
    BitmapPtr buffers_[2];
    DisplayRecord* previous_;
    RBM* previousBuffers_[2];
};
