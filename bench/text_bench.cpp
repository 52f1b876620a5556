// Text drawing against its peer in the same run: a page of 2,000 characters (40 lines of 50) drawn line
// by line with GUI_DrawText onto a 16-bit bitmap, against copying the very same glyph rectangles straight
// with the copy the text code uses for them: the template copy for a one-plane glyph sheet (the fonts of
// the game), the keyed copy for a sheet of coloured glyphs. The font is a face of 16 by 13 cells with
// proportional widths, like "Helv13", made by the fonts tool and read from files held in memory.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/fills.h"
#include "graphics2d/fonts.h"
#include "graphics2d/text.h"
#include "platform/os/os.h"
#include "system/services.h"
#include "tools/fonts/face.h"
#include "tools/fonts/font_writer.h"
#include "tools/images/ilbm_writer.h"

namespace {

constexpr int kLines = 40, kLineLength = 50;
constexpr int16_t kCellWidth = 16, kCellHeight = 13, kPen = 7;
constexpr int16_t kPageWidth = 640, kPageHeight = kLines * kCellHeight;

uint32_t next_random(uint32_t* state)
{
    *state = *state * 1103515245u + 12345u;
    return *state >> 16;
}

// Every printable character a glyph of 1 to 5 columns and 6 rows of pseudo-random ink.
std::string face_source()
{
    uint32_t state = 7;
    std::string text = "height 6\n";
    for (int c = 33; c < 127; ++c) {
        const int width = 1 + static_cast<int>(next_random(&state) % 5);
        text += "glyph " + std::string(1, static_cast<char>(c)) + "\n";
        for (int row = 0; row < 6; ++row) {
            for (int x = 0; x < width; ++x)
                text += next_random(&state) % 3 ? '#' : '.';
            text += '\n';
        }
    }
    return text + "glyph 0x20\n...\n...\n...\n...\n...\n...\n";
}

// Words of 2 to 9 letters and punctuation, 50 characters a line.
std::vector<std::string> page()
{
    uint32_t state = 99;
    std::vector<std::string> lines;
    for (int l = 0; l < kLines; ++l) {
        std::string line;
        while (line.size() < kLineLength) {
            const int word = 2 + static_cast<int>(next_random(&state) % 8);
            for (int i = 0; i < word && line.size() < kLineLength; ++i)
                line += static_cast<char>(33 + next_random(&state) % 94);
            if (line.size() < kLineLength)
                line += ' ';
        }
        lines.push_back(line);
    }
    return lines;
}

struct Glyph {
    int16_t sx, sy, dx, dy, width;
};

// The rectangles GUI_DrawText copies for the page in the style GUIS_GLYPH: each glyph from one pixel
// inside its cell, as wide as its advance and a cell high less a row, at the pen position.
std::vector<Glyph> glyph_rectangles(const GUIFont* font, const std::vector<std::string>& lines)
{
    std::vector<Glyph> glyphs;
    for (int l = 0; l < kLines; ++l) {
        int32_t px = 0;
        for (char ch : lines[static_cast<size_t>(l)]) {
            const auto c = static_cast<uint8_t>(ch);
            if (!GUI_FontHasGlyph(font, c))
                continue;
            const int32_t advance = GUI_AdvanceWidth(font, c, font->flags);
            if (advance == 0)
                continue;
            int32_t sx, sy;
            GUI_GlyphOrigin(font, c, &sx, &sy);
            glyphs.push_back({static_cast<int16_t>(sx), static_cast<int16_t>(sy), static_cast<int16_t>(px),
                static_cast<int16_t>(l * kCellHeight), static_cast<int16_t>(advance)});
            px += font->spacing + advance;
        }
    }
    return glyphs;
}

struct Setup {
    GUIFont* font = nullptr;
    std::vector<std::string> lines;
    std::vector<Glyph> glyphs;
    RBM* target = nullptr;
};

// The font and a 16-bit target; a coloured font is read as 8-bit pens with a 2-byte pen table.
Setup& setup(bool coloured)
{
    static SystemBase base {};
    static Setup fonts[2];
    Setup& s = fonts[coloured ? 1 : 0];
    if (s.font)
        return s;
    base.description = &gSystemDescription;
    gSystemBase = &base;
    R3D_SetDefaultFormats();
    fonts::FontSheet sheet = fonts::RenderFont(fonts::ParseFace(face_source()), kCellWidth, kCellHeight);
    std::string image;
    if (coloured) {
        // Ink in three pens of a palette of four.
        sheet.picture.palette = {{0, 0, 0}, {250, 200, 40}, {200, 120, 20}, {90, 40, 0}};
        for (size_t i = 0; i < sheet.picture.pens.size(); ++i)
            if (sheet.picture.pens[i])
                sheet.picture.pens[i] = static_cast<uint8_t>(1 + (i / sheet.picture.width) % 3);
        for (size_t i = 0; i < sheet.picture.pens.size(); ++i)
            sheet.picture.pixels[i] = sheet.picture.palette[sheet.picture.pens[i]];
        image = images::WriteIlbm(sheet.picture, 2);
        base.bitmapFlags[BMW_FONT] = RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_PENS16;
    } else {
        image = fonts::WriteSheet(sheet, fonts::SheetFormat::Ilbm);
    }
    const std::string widths = fonts::WriteWidthTable(sheet);
    const std::string name = coloured ? "F/keyed" : "F/template";
    PLAT_SetMemoryFile((name + ".img").c_str(), image.data(), image.size());
    PLAT_SetMemoryFile((name + ".siz").c_str(), widths.data(), widths.size());
    s.font = GUI_OpenFont(name.c_str(), kCellWidth, kCellHeight, GUIS_GLYPH | GUIS_PROPORTIONAL);
    base.bitmapFlags[BMW_FONT] = RBMF_OWNPALETTE;
    if (!s.font)
        return s;
    s.lines = page();
    s.glyphs = glyph_rectangles(s.font, s.lines);
    s.target = RBM_AllocBitmap(kPageWidth, kPageHeight, 16, RBMF_CHUNKY | RBMF_NOMASK);
    RBMPalette* palette = s.target->palette;
    palette[0] = (palette[0] & RBMP_KINDMASK) | (16u << 16);
    for (int c = 0; c < 3; ++c)
        RBM_PaletteEntry(palette, kPen)[c] = 0xC0C0C0C0u;
    return s;
}

template<bool Coloured> void BM_DrawTextPage(benchmark::State& state)
{
    Setup& s = setup(Coloured);
    if (!s.font) {
        state.SkipWithError("the font does not open");
        return;
    }
    for (auto _ : state) {
        for (int l = 0; l < kLines; ++l)
            GUI_DrawText(s.font, s.target, s.lines[static_cast<size_t>(l)].c_str(), 0,
                static_cast<int16_t>(l * kCellHeight), kPageWidth, kPen, GUIS_GLYPH);
        benchmark::DoNotOptimize(s.target->pixels);
        benchmark::ClobberMemory();
    }
    state.counters["glyphs"] = static_cast<double>(s.glyphs.size());
}

template<bool Coloured> void BM_CopyGlyphRectangles(benchmark::State& state)
{
    Setup& s = setup(Coloured);
    if (!s.font) {
        state.SkipWithError("the font does not open");
        return;
    }
    const int16_t height = kCellHeight - 1;
    for (auto _ : state) {
        for (const Glyph& g : s.glyphs) {
            if (Coloured)
                RBM_BlitKeyed(s.font->sheet, s.target, g.sx, g.sy, g.dx, g.dy, g.width, height);
            else
                RBM_BltTemplate(s.font->sheet, s.target, g.sx, g.sy, g.dx, g.dy, g.width, height, kPen);
        }
        benchmark::DoNotOptimize(s.target->pixels);
        benchmark::ClobberMemory();
    }
    state.counters["glyphs"] = static_cast<double>(s.glyphs.size());
}

BENCHMARK_TEMPLATE(BM_DrawTextPage, false)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK_TEMPLATE(BM_CopyGlyphRectangles, false)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK_TEMPLATE(BM_DrawTextPage, true)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK_TEMPLATE(BM_CopyGlyphRectangles, true)->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_DrawTextPage<false>", "BM_CopyGlyphRectangles<false>", 1.2);
    reporter.printRatio("BM_DrawTextPage<true>", "BM_CopyGlyphRectangles<true>", 1.2);
    for (Setup* s : {&setup(false), &setup(true)}) {
        GUI_CloseFont(s->font);
        RBM_FreeBitmap(s->target);
    }
    return 0;
}
