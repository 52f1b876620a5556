/*
 * Keeps the queue of message lines and answers the scripts behind them. Each request first locks
 * the band's texture, because the pens are matched against its palette, and then either appends a
 * line or empties the queue and repaints the band. A request that cannot be queued is answered at
 * once with 0; a queued one keeps its reply slot and context until its line is shown or cleared.
 */
#include "graphics2d/message_lines.h"

#include "graphics2d/bitmap.h"
#include "graphics2d/fills.h"
#include "graphics2d/fonts.h"
#include "graphics2d/hooks.h"
#include "graphics2d/pen_tables.h"
#include "graphics2d/text.h"
#include "script/services.h"

// An empty list from the start: the first link leads to the tail field and the last link back to
// the head, so lines can be added without a set-up call.
ListHead gMessageLines = {reinterpret_cast<ListNode*>(&gMessageLines.tail), nullptr,
    reinterpret_cast<ListNode*>(&gMessageLines.head)};
int32_t gMessageLineShowing = 0;
int16_t gMessageDarkPen = 0;
int16_t gMessageLightPen = 0;
int16_t gMessagePenDepth = 0;

namespace {

constexpr int32_t kBandSlot = 65; // the texture slot of the cockpit's message band
constexpr uint32_t kLineStyle = 1;

struct BandColour {
    uint8_t red, green, blue;
};
constexpr BandColour kDarkColour = {18, 27, 32};
constexpr BandColour kLightColour = {255, 255, 255};

int16_t nearest(const RBM* band, const BandColour& colour)
{
    // A view or a bitmap without a palette gets pen 0.
    const RBMPalette* palette = RBM_IsView(band) ? nullptr : band->palette;
    if (!palette)
        return 0;
    return static_cast<int16_t>(
        RBM_NearestPen(palette, 0, RBM_PaletteCount256(palette), colour.red, colour.green, colour.blue));
}

// The pens follow the band bitmap's depth only: the same depth keeps them, whatever its palette holds.
void update_pens(const RBM* band)
{
    if (band->depth == gMessagePenDepth)
        return;
    gMessageDarkPen = nearest(band, kDarkColour);
    gMessageLightPen = nearest(band, kLightColour);
    gMessagePenDepth = band->depth;
}

void free_line(MessageLine* line)
{
    // The node lies inside the line, so it must leave the list before the memory goes. Only a
    // queued line may come here.
    SYS_Remove(&line->node);
    SYS_FreeText(&line->text);
    SYS_FreeMem(line, sizeof(MessageLine));
}

void queue_line(int32_t replySlot, int32_t replyContext, const char* text, int32_t callerValue)
{
    auto* line = static_cast<MessageLine*>(SYS_AllocMem(sizeof(MessageLine), MEMF_CLEAR));
    // A line that cannot be made answers its caller, which would otherwise wait for ever.
    if (!line) {
        SE_ReplyToCaller(replySlot, replyContext, 0);
        return;
    }
    line->text = SYS_CopyText(text);
    if (!line->text) {
        // Not free_line, since this line is not in the list yet.
        SYS_FreeMem(line, sizeof(MessageLine));
        SE_ReplyToCaller(replySlot, replyContext, 0);
        return;
    }
    // Measured once here; without the font the width is 0.
    line->width = gFontOcr9_12 ? GUI_TextLength(gFontOcr9_12, text, kLineStyle) : 0;
    line->replySlot = replySlot;
    line->replyContext = replyContext;
    line->callerValue = callerValue;
    SYS_AddTail(&gMessageLines, &line->node);
}

void clear_lines(RBM* band, int32_t replySlot, int32_t replyContext)
{
    while (ListNode* node = SYS_FirstNode(&gMessageLines)) {
        auto* line = reinterpret_cast<MessageLine*>(node);
        // Copied out first, because the line is gone by the time its caller is answered. The loop
        // takes the first node afresh each round, so it holds no pointer into the list across a
        // reply.
        const int32_t slot = line->replySlot, context = line->replyContext;
        free_line(line);
        SE_ReplyToCaller(slot, context, 0);
    }
    // The strip starts five eighths down and is one eighth high: in a bitmap 256 high, rows 160 to
    // 191.
    const int32_t top = band->height * 5 / 8;
    RBM_RectFill(band, 0, static_cast<int16_t>(top), band->width, static_cast<int16_t>(band->height / 8),
        gMessageDarkPen);
    gMessageLineShowing = 0;
    SE_ReplyToCaller(replySlot, replyContext, 0);
}

} // namespace

void GUI_ShowMessageLine(
    int32_t replySlot, int32_t replyContext, const char* text, int16_t, int32_t callerValue)
{
    RBM* band = GUI_LockTexture(kBandSlot, 1);
    if (!band) {
        SE_ReplyToCaller(replySlot, replyContext, 0);
        return;
    }
    update_pens(band);
    if (text)
        queue_line(replySlot, replyContext, text, callerValue);
    else
        clear_lines(band, replySlot, replyContext);
    // Pairs with the lock above; both branches reach it, and a failed lock returns earlier without
    // it.
    GUI_LockTexture(kBandSlot, 0);
}

void GUI_AddMessageLine(const char* text, int16_t value)
{
    GUI_ShowMessageLine(0, 0, text, value, kMessageLineCallerValue);
}

void GUI_FreeMessageLines()
{
    // Needs no band bitmap, unlike clearing with a null text.
    while (ListNode* node = SYS_FirstNode(&gMessageLines))
        free_line(reinterpret_cast<MessageLine*>(node));
    gMessageLineShowing = 0;
}
