#pragma once
// What the 2-D display gives the other subsystems: bitmaps and their pixels, picture files, pens and
// palettes, drawing and copies, fonts and text, the display record and device state, the screen with its
// resources and the per-frame present, and the hooks through which the display reaches the layers above.
// Other folders include this header and none deeper.

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/bitmap_mask.h"
#include "graphics2d/bitmap_surface.h"
#include "graphics2d/blit_rect.h"
#include "graphics2d/blit_scaled.h"
#include "graphics2d/display.h"
#include "graphics2d/fills.h"
#include "graphics2d/font.h"
#include "graphics2d/fonts.h"
#include "graphics2d/hooks.h"
#include "graphics2d/ilbm_reader.h"
#include "graphics2d/image_loader.h"
#include "graphics2d/message_lines.h"
#include "graphics2d/pen_tables.h"
#include "graphics2d/pens.h"
#include "graphics2d/pixel_access.h"
#include "graphics2d/pixel_conversion.h"
#include "graphics2d/present.h"
#include "graphics2d/screen.h"
#include "graphics2d/screen_resources.h"
#include "graphics2d/screenshot.h"
#include "graphics2d/text.h"
#include "graphics2d/window_alignment.h"
