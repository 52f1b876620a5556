/*
 * Wraps part of the display back end so that a test can make chosen calls fail and can count them.
 * A wrapped call bumps its counter, then takes the front of its queue as its result; with an empty
 * queue it goes on to the common implementation. Showing a frame is counted too, but has no queue.
 * Queues and counters sit in one file-wide script, which keeps its state from test to test until
 * it is reset.
 */
#include "platform/ddraw/faulty_ddraw.h"

#include "platform/ddraw/ddraw_common.h"
#include "platform/ddraw/memory_ddraw.h"

namespace {
FaultyDDrawScript script;

// The queued answer for the next call, if any; a surface-lost loses the surfaces it names.
bool injected(std::deque<DDResult>& queue, DDResult* result, DDSurface* a, DDSurface* b = nullptr)
{
    // On false, *result stays unset, so callers may read it only after true.
    if (queue.empty())
        return false;
    *result = queue.front();
    queue.pop_front();
    // Other queued errors leave the surfaces as they are.
    if (*result == DDERR_SURFACELOST) {
        if (a)
            a->lost = true;
        if (b)
            b->lost = true;
    }
    return true;
}

DDResult lock(DDSurface* surface, const DDRect* rect, DDSurfaceDesc* desc, uint32_t flags)
{
    ++script.lockCalls;
    DDResult r;
    // Only one branch runs: a queued answer skips the real lock, even a queued success, and desc
    // is then not filled in.
    return injected(script.lock, &r, surface) ? r : ddraw_common::lock(surface, rect, desc, flags);
}

DDResult get_surface_desc(DDSurface* surface, DDSurfaceDesc* desc)
{
    ++script.surfaceDescCalls;
    DDResult r;
    // No surface is passed, so a queued surface-lost is returned here without marking one lost.
    return injected(script.surfaceDesc, &r, nullptr) ? r : ddraw_common::get_surface_desc(surface, desc);
}

DDResult color_fill(DDSurface* surface, const DDRect* rect, uint32_t pixel)
{
    ++script.colorFillCalls;
    DDResult r;
    return injected(script.colorFill, &r, surface) ? r : ddraw_common::color_fill(surface, rect, pixel);
}

DDResult blt_fast(DDSurface* destination, int32_t x, int32_t y, DDSurface* source, const DDRect* rect)
{
    ++script.bltFastCalls;
    DDResult r;
    // Only the destination is lost here, whereas blt loses both surfaces.
    return injected(script.bltFast, &r, destination)
        ? r
        : ddraw_common::blt_fast(destination, x, y, source, rect);
}

DDResult blt(
    DDSurface* destination, const DDRect* destinationRect, DDSurface* source, const DDRect* sourceRect)
{
    ++script.bltCalls;
    DDResult r;
    return injected(script.blt, &r, destination, source)
        ? r
        : ddraw_common::blt(destination, destinationRect, source, sourceRect);
}

DDResult flip(DDSurface* primary)
{
    ++script.flipCalls;
    DDResult r;
    return injected(script.flip, &r, primary) ? r : ddraw_common::flip(primary);
}

DDResult restore(DDSurface* surface)
{
    ++script.restoreCalls;
    DDResult r;
    // The queue comes first, and an answer from it does not use up restoresThatStayLost.
    if (injected(script.restore, &r, nullptr))
        return r;
    // With a count of 2, two restores answer DD_OK without touching the surface and the third
    // really restores it. restore_all draws on the same count.
    if (script.restoresThatStayLost > 0) {
        --script.restoresThatStayLost;
        return DD_OK;
    }
    return ddraw_common::restore(surface);
}

DDResult restore_all(DDDisplay* display)
{
    ++script.restoreAllCalls;
    DDResult r;
    if (injected(script.restoreAll, &r, nullptr))
        return r;
    if (script.restoresThatStayLost > 0) {
        --script.restoresThatStayLost;
        return DD_OK;
    }
    return ddraw_common::restore_all(display);
}

void show(DDDisplay* display)
{
    ++script.showCalls;
    kMemoryDDraw.show(display);
}
} // namespace

FaultyDDrawScript& faulty_ddraw()
{
    return script;
}
void faulty_ddraw_reset()
{
    // Assigning in place keeps references from faulty_ddraw() valid.
    script = FaultyDDrawScript {};
}

// Filled by position, so the entries must keep the member order of PlatformDDraw.
const PlatformDDraw kFaultyDDraw = {
    ddraw_common::enumerate,
    ddraw_common::create,
    ddraw_common::release,
    ddraw_common::get_identifier,
    ddraw_common::get_caps,
    ddraw_common::enum_display_modes,
    ddraw_common::get_display_mode,
    ddraw_common::set_cooperative_level,
    ddraw_common::set_display_mode,
    ddraw_common::create_surface,
    ddraw_common::release_surface,
    ddraw_common::get_attached_surface,
    ddraw_common::add_attached_surface,
    get_surface_desc,
    lock,
    ddraw_common::unlock,
    restore,
    restore_all,
    color_fill,
    blt_fast,
    blt,
    flip,
    show,
    ddraw_common::set_color_key,
    ddraw_common::get_color_key,
    ddraw_common::get_gamma_ramp,
    ddraw_common::set_gamma_ramp,
};
