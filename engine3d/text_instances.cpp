#include "engine3d/text_instances.h"

#include <cstring>

#include "engine3d/instances.h"
#include "engine3d/scene.h"

namespace {
constexpr Fixed kBuiltInAdvance = kFixedOne / 2;
constexpr int32_t kFirstGlyphBody = 600; // the body of the blank, code 32
constexpr int32_t kOtherGlyphBody = 695;
constexpr unsigned char kParentGlyph = '!';

struct GermanGlyph {
    unsigned char code;
    int32_t body;
};
constexpr GermanGlyph kGermanGlyphs[]
    = {{196, 696}, {214, 697}, {220, 698}, {228, 699}, {246, 700}, {252, 701}, {223, 702}};

constexpr int32_t glyph_body(int code)
{
    if (code >= 32 && code <= 126)
        return kFirstGlyphBody + code - 32;
    for (const GermanGlyph& g : kGermanGlyphs)
        if (g.code == code)
            return g.body;
    return kOtherGlyphBody;
}

constexpr std::array<int32_t, kB3DFontEntries> built_in_font()
{
    std::array<int32_t, kB3DFontEntries> font {};
    for (int code = 0; code < kB3DFontCodes; ++code) {
        font[code] = glyph_body(code);
        font[kB3DFontCodes + code] = kBuiltInAdvance;
    }
    return font;
}

bool is_break(unsigned char c)
{
    return c == ' ' || c == '\n' || c == '#';
}

// Twice the advances of text[from .. to), as the 32-bit sum it always was.
uint32_t measure(const unsigned char* text, const int32_t* font, int32_t from, int32_t to)
{
    uint32_t sum = 0;
    for (int32_t k = from; k < to; ++k)
        sum += 2u * static_cast<uint32_t>(font[kB3DFontCodes + text[k]]);
    return sum;
}

Fixed as_fixed(uint32_t sum)
{
    return static_cast<Fixed>(sum);
}
} // namespace

const std::array<int32_t, kB3DFontEntries> gB3DFont = built_in_font();

int32_t B3D_SplitTextLines(
    const char* text, const int32_t* font, Fixed width, B3DTextLine lines[kMaxTextLines])
{
    if (!text || !font)
        return 0;
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    int32_t count = 0;
    auto add_line = [&](int32_t from, int32_t to, uint32_t sum) {
        if (count < kMaxTextLines)
            lines[count++] = {from, to - from, as_fixed(sum)};
        return count < kMaxTextLines;
    };
    int32_t lineStart = 0;
    int32_t scan = 0;
    int32_t lastBreak = -1; // the last blank of the line, or none
    uint32_t sumToScan = 0; // the measure of text[lineStart .. scan)
    uint32_t sumToBreak = 0; // the measure of text[lineStart .. lastBreak)
    for (;;) {
        int32_t pos = scan;
        while (t[pos] && !is_break(t[pos]))
            ++pos;
        const uint32_t sum = sumToScan + measure(t, font, scan, pos);
        if (as_fixed(sum) >= width) {
            if (lastBreak >= 0) {
                // The line ends at its last blank; the word that did not fit starts the next one.
                if (!add_line(lineStart, lastBreak, sumToBreak))
                    break;
                lineStart = scan = lastBreak + 1;
            } else {
                // One word measures the whole width: it cannot wrap at a blank, so it gets its own line,
                // and the break character after it ends that line.
                if (!add_line(lineStart, pos, sum) || !t[pos])
                    break;
                lineStart = scan = pos + 1;
            }
            lastBreak = -1;
            sumToScan = 0;
            continue;
        }
        if (!t[pos]) {
            add_line(lineStart, pos, sum);
            break;
        }
        if (t[pos] == ' ') {
            // The blank stays in the line and is where it may wrap.
            lastBreak = pos;
            sumToBreak = sum;
            scan = pos + 1;
            sumToScan = sum + measure(t, font, pos, pos + 1);
            continue;
        }
        if (!add_line(lineStart, pos, sum))
            break;
        lineStart = scan = pos + 1;
        lastBreak = -1;
        sumToScan = 0;
    }
    return count;
}

B3DInstance* B3D_CreateTextInst(const char* text, const int32_t* font, uint32_t flags, Fixed width)
{
    if (!font)
        return nullptr;
    B3DInstance* parent = B3D_InstAlloc();
    if (!parent)
        return nullptr;
    B3D_InstSetName(parent, text);
    B3D_InstSetBody(parent, font[kParentGlyph]);
    B3D_InstSetRot(parent, 0, 0, 0);
    parent->flags |= B3DF_INVISIBLE;
    for (ListNode* node = SYS_FirstNode(&parent->children); node; node = SYS_NextNode(node))
        B3D_InstOf(node)->flags |= B3DF_INVISIBLE;
    if (!text)
        return parent;
    // The layout reads a copy of its own, so that nothing the glyphs do can change the text under it.
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(SYS_AllocMem(static_cast<uint32_t>(size), 0));
    if (!copy)
        return parent;
    std::memcpy(copy, text, size);
    const auto* t = reinterpret_cast<const unsigned char*>(copy);
    B3DTextLine lines[kMaxTextLines];
    const int32_t count = B3D_SplitTextLines(copy, font, width, lines);
    const int64_t blockHeight = static_cast<int64_t>(count) * 2 * kFixedOne;
    for (int32_t i = 0; i < count; ++i) {
        const B3DTextLine& line = lines[i];
        int64_t v = static_cast<int64_t>(i) * 2 * kFixedOne + kFixedOne;
        if (flags & B3DTF_BOTTOM)
            v -= blockHeight;
        else if (flags & B3DTF_MIDDLE)
            v -= blockHeight / 2;
        int64_t lineOffset = 0;
        if (flags & B3DTF_RIGHT)
            lineOffset = -static_cast<int64_t>(line.measure);
        else if (flags & B3DTF_CENTRE)
            lineOffset = -static_cast<int64_t>(line.measure / 2);
        int64_t cursor = 0;
        for (int32_t k = line.start; k < line.start + line.length; ++k) {
            const int32_t body = font[t[k]];
            const int32_t advance = font[kB3DFontCodes + t[k]];
            B3DInstance* glyph = B3D_InstAlloc();
            if (glyph) {
                B3D_InstSetBody(glyph, body);
                B3D_InstSetPos(
                    glyph, static_cast<Fixed>(cursor + lineOffset + advance), static_cast<Fixed>(-v), 0);
                B3D_InstAddToInst(glyph, parent);
                glyph->flags |= B3DF_BODY_CHILD;
            }
            cursor += 2 * static_cast<int64_t>(advance);
        }
    }
    SYS_FreeMem(copy, static_cast<uint32_t>(size));
    return parent;
}
