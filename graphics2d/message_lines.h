#pragma once
// The queue of message lines: short texts for the player that the cockpit's message band shows one after
// another. The cockpit scrolls the first line through the band, then removes it and answers the script
// that asked for it; here lines are queued, cleared and freed, and the band's two pens are kept. The band
// lies on the bitmap of a 3-D texture slot, so that it can appear on a cockpit surface.

#include <cstdint>

#include "system/services.h"

// One queued line, allocated cleared.
struct MessageLine {
    ListNode node;
    char* text; // a copy of the text, owned by the line
    int32_t width; // of the text in pixels: Ocr9_12 in style 1
    int32_t replySlot; // registry slot of the script call answered when the line has been shown; 0 none
    int32_t replyContext; // the caller handle passed back with that answer
    int32_t callerValue; // the caller's last argument, kept with the line; the display does not use it
};

// The queue, oldest first; the first line is the one on display.
extern ListHead gMessageLines;
// Set by the cockpit display while it scrolls the first line.
extern int32_t gMessageLineShowing;
// The band's fill pen (nearest to red 18, green 27, blue 32) and text pen (nearest to white) in the
// band bitmap's palette, and the depth of the band bitmap they were found for (0 until then).
extern int16_t gMessageDarkPen;
extern int16_t gMessageLightPen;
extern int16_t gMessagePenDepth;

// The caller value of a line no script waits for.
constexpr int32_t kMessageLineCallerValue = 128;

// Queues a line of the text, answered later through the reply slot and context; a null text clears the
// queue instead: every queued line's caller and then this caller are answered with 0, and the band is
// filled with the dark pen. Without the band's bitmap the caller is answered with 0 at once. The 16-bit
// value is accepted and not used.
void GUI_ShowMessageLine(
    int32_t replySlot, int32_t replyContext, const char* text, int16_t value, int32_t callerValue);
// A line that no script waits for.
void GUI_AddMessageLine(const char* text, int16_t value);
// Frees every queued line and its text without answering anybody, and clears gMessageLineShowing.
void GUI_FreeMessageLines();
