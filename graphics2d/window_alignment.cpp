/*
 * Keeps the main window on the desktop, with its client area starting on a horizontal boundary and
 * its width a multiple of a given size. SYS_AlignWindow fetches the window and client rectangles,
 * SYS_AlignRect adjusts the window's in place, and the window is moved only when something
 * changed. That move can lead back into SYS_AlignWindow, so a counter limits the nesting.
 */
#include "graphics2d/window_alignment.h"

#include "graphics2d/display.h"

// Zero in either value turns that alignment off; the window is still fitted to the desktop.
int32_t gBlitAlignBoundary = 0;
int32_t gBlitAlignSize = 0;

namespace {
// A move makes the window system send a move message, which aligns again.
constexpr int kMaxNestedMoves = 5;
int nestedMoves = 0;
} // namespace

bool SYS_AlignRect(PlatRect* w, const PlatRect& client, int32_t screenWidth, int32_t screenHeight,
    int32_t boundary, int32_t size)
{
    const PlatRect before = *w;
    // With client.left 13 and boundary 8 the window moves 5 to the left at full width.
    if (boundary && client.left % boundary) {
        int32_t r = client.left % boundary;
        w->left -= r;
        w->right -= r;
    }
    if (size && (client.right - client.left) % size)
        w->right -= (client.right - client.left) % size;
    // A multiple of the boundary, so that moving right keeps the alignment: 8 and 16 give 128, 8
    // and 8 give 8.
    int32_t step = (boundary ? boundary : 1) * ((size && size != boundary) ? size : 1);
    while (w->left < 0) {
        w->left += step;
        w->right += step;
    }
    while (w->right > screenWidth)
        w->right -= size ? size : 1;
    if (w->right - w->left < 0)
        w->left -= step;
    if (w->top < 0) {
        // Coarse steps first, then fine ones: a top of -30 goes to -10, then by fours to 2. The
        // coarse loop always ends below 0.
        if (w->top <= -24) {
            do {
                w->top += 20;
                w->bottom += 20;
            } while (w->top < -24);
        }
        do {
            w->top += 4;
            w->bottom += 4;
        } while (w->top < 0);
    }
    if (w->bottom > screenHeight) {
        if (w->bottom - screenHeight > 23) {
            do
                w->bottom -= 20;
            while (w->bottom - screenHeight > 24);
        }
        do
            w->bottom -= 4;
        while (w->bottom > screenHeight);
    }
    if (w->bottom - w->top < 0)
        w->top -= 4;
    return w->left != before.left || w->top != before.top || w->right != before.right
        || w->bottom != before.bottom;
}

int32_t SYS_AlignWindow()
{
    PlatRect window, client;
    if (!gMainWindow || !gOs->getWindowRect(gMainWindow, &window, &client))
        return 1;
    int32_t screenWidth, screenHeight;
    gOs->getDesktopSize(&screenWidth, &screenHeight);
    if (SYS_AlignRect(&window, client, screenWidth, screenHeight, gBlitAlignBoundary, gBlitAlignSize)
        && nestedMoves < kMaxNestedMoves) {
        ++nestedMoves;
        gOs->setWindowRect(gMainWindow, &window);
        --nestedMoves;
    }
    return 1; // the screen is never an overlay, so there is nothing to show
}
