// The SA_ rows that draw into texture slots and make 3-D text.

#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "script/services.h"
#include "world/cockpit_displays.h"
#include "world/hooks.h"
#include "world/sa_call.h"
#include "world/sa_screen_rows.h"
#include "world/texture_drawing.h"

namespace {
// Lets scripts draw into texture bitmaps, measure and wrap text, and create text instances. A
// drawing row turns a texture number into a bitmap with SA_MatBitmap and a font number into a font
// with SA_ScriptFont, and without them it draws nothing. Symbols and lines go through gWorldHooks,
// whose entries may be unset.
const char* text_arg(SACall& c, int32_t k)
{
    return SE_GetStringText(c.arg(k));
}

// Reduces the result of R3D_LockTexture to 1 or 0; scripts never receive the pixels themselves.
void get_mat(SACall& c)
{
    c.reply(R3D_LockTexture(c.s16(1), c.arg(2)) ? 1 : 0);
}

void mat_nearest_pen(SACall& c)
{
    RBM* bitmap = SA_MatBitmap(c.arg(1));
    const uint32_t colour = static_cast<uint32_t>(c.arg(2));
    // The colour is packed as 0xRRGGBB: 0xff8000 splits into 255, 128 and 0. A missing bitmap
    // answers -1, because 0 could be a pen.
    c.reply(bitmap ? SA_TexturePen(bitmap, (colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff) : -1);
}

void mat_rect_fill(SACall& c)
{
    if (RBM* bitmap = SA_MatBitmap(c.arg(1)))
        RBM_RectFill(bitmap, c.s16(2), c.s16(3), c.s16(4), c.s16(5), c.s16(6));
    c.reply(0);
}

void mat_text_block(SACall& c)
{
    const char* text = text_arg(c, 1);
    RBM* bitmap = SA_MatBitmap(c.arg(2));
    const GUIFont* font = SA_ScriptFont(c.arg(3));
    const int16_t left = c.s16(4), top = c.s16(5), pen = c.s16(6);
    const uint32_t style = static_cast<uint32_t>(c.arg(7));
    if (!bitmap || !font) {
        c.reply(0);
        return;
    }
    // The drawing result is narrowed to a signed 16-bit value before it is answered, as in the
    // width and height rows.
    c.reply(static_cast<int16_t>(SA_DrawTextBlock(font, bitmap, text, left, top, bitmap->width, pen, style)));
}

// Needs only a font, since the text is measured without a bitmap.
void mat_text_width(SACall& c)
{
    const char* text = text_arg(c, 1);
    const GUIFont* font = SA_ScriptFont(c.arg(2));
    const uint32_t style = static_cast<uint32_t>(c.arg(3));
    c.reply(font ? static_cast<int16_t>(GUI_TextLength(font, text, style)) : 0);
}

void mat_text_block_height(SACall& c)
{
    const char* text = text_arg(c, 1);
    RBM* bitmap = SA_MatBitmap(c.arg(2));
    const GUIFont* font = SA_ScriptFont(c.arg(3));
    const int32_t margin = c.arg(4);
    const uint32_t style = static_cast<uint32_t>(c.arg(5));
    if (!bitmap || !font) {
        c.reply(0);
        return;
    }
    // The wrap width is the bitmap width less the margin, taken off once: width 256 and margin 16
    // leave 240.
    c.reply(static_cast<int16_t>(
        GUI_WrapText(font, text, static_cast<int16_t>(bitmap->width - margin), style, 0)));
}

void get_mat_text_array(SACall& c)
{
    const char* text = text_arg(c, 1);
    RBM* bitmap = SA_MatBitmap(c.arg(2));
    const GUIFont* font = SA_ScriptFont(c.arg(3));
    const int32_t margin = c.arg(4);
    const uint32_t style = static_cast<uint32_t>(c.arg(5));
    if (!bitmap || !font) {
        c.reply(0);
        return;
    }
    // Wraps to bitmap width less margin, as mat_text_block_height does, so a script that combines
    // the two should pass the same font, margin and style to both.
    c.reply(SA_MatTextArray(text, font, bitmap->width - margin, style));
}

void draw_object_symbol(SACall& c)
{
    RBM* bitmap = SA_MatBitmap(c.arg(1));
    // Without a registered hook nothing is drawn and the answer is still 0.
    if (bitmap && gWorldHooks.drawObjectSymbol)
        gWorldHooks.drawObjectSymbol(
            bitmap, c.arg(2), c.arg(3), c.u16(4), c.u16(5), static_cast<uint32_t>(c.arg(6)), c.arg(7));
    c.reply(0);
}

void draw_object_symbol_3d(SACall& c)
{
    SAObject* object = c.object(1);
    RBM* bitmap = SA_MatBitmap(c.arg(2));
    const int32_t left = c.u16(3), top = c.u16(4), view = c.arg(5);
    // The pen for white is looked up in the target bitmap itself, since pens belong to a bitmap.
    if (object && bitmap && gWorldHooks.drawObjectSymbol3D)
        gWorldHooks.drawObjectSymbol3D(
            object, bitmap, 0, left, 0, top, SA_TexturePen(bitmap, 255, 255, 255), 0, 0, 0, view);
    c.reply(0);
}

void draw_line_to_symbol(SACall& c)
{
    RBM* bitmap = SA_MatBitmap(c.arg(1));
    if (bitmap && gWorldHooks.drawLineToSymbol)
        gWorldHooks.drawLineToSymbol(
            bitmap, c.arg(2), c.arg(3), c.u16(4), c.u16(5), c.u16(6), c.u16(7), c.arg(8));
    c.reply(0);
}

// Answers the id of the new instance, or 0 when none was made.
void alloc_text_inst(SACall& c)
{
    const char* text = text_arg(c, 1);
    B3DInstance* inst = SA_AllocTextInst(text, static_cast<uint32_t>(c.arg(2)));
    c.reply(inst ? inst->id : 0);
}
} // namespace

void SA_AddTextureRows(SARow rows[])
{
    rows[70] = get_mat;
    rows[71] = mat_nearest_pen;
    rows[72] = mat_rect_fill;
    rows[73] = mat_text_block;
    rows[74] = mat_text_width;
    rows[75] = mat_text_block_height;
    rows[76] = get_mat_text_array;
    rows[169] = draw_object_symbol;
    rows[170] = draw_object_symbol_3d;
    rows[171] = draw_line_to_symbol;
    rows[183] = alloc_text_inst;
}
