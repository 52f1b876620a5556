#include "script/text_pages.h"

#include "system/services.h"

// Every read is checked against the page's size; the texts are written behind the read position, so
// a terminator never lands on a byte still to be read, and the one byte past the page takes the
// terminator of a text that the end of the page cuts.

namespace {
enum class PieceEnd { Quote, LineFeed, PageEnd };

struct Page {
    char* data;
    uint32_t size;
    uint32_t pos;

    bool more() const { return pos < size; }
    char peek() const { return data[pos]; }
};

bool is_octal(char c)
{
    return c >= '0' && c <= '7';
}

void skip_blanks(Page* page)
{
    while (page->more() && SYS_IsBlank(page->peek()))
        ++page->pos;
}

// Leaves the position at the line feed, which the next skip of blanks takes.
void skip_line(Page* page)
{
    while (page->more() && page->peek() != '\n')
        ++page->pos;
}

bool starts_comment(const Page* page)
{
    char c = page->peek();
    return c == '#' || (c == '/' && page->pos + 1 < page->size && page->data[page->pos + 1] == '/');
}

char escaped(char c)
{
    switch (c) {
    case 'b':
        return 8;
    case 'n':
        return 10;
    case 'r':
        return 13;
    case 't':
        return 9;
    default:
        return c;
    }
}

// The byte after a backslash, taking every octal digit that follows; the value is kept to 8 bits.
char read_escape(Page* page)
{
    if (!is_octal(page->peek()))
        return escaped(page->data[page->pos++]);
    unsigned value = 0;
    while (page->more() && is_octal(page->peek()))
        value = (value * 8 + static_cast<unsigned>(page->data[page->pos++] - '0')) & 0xff;
    return static_cast<char>(value);
}

// Copies one quoted piece (its opening quote already read) to `out`, leaving remarks out. The quote or
// line feed that ends it is consumed.
PieceEnd read_piece(Page* page, char** out, bool* inRemark)
{
    while (page->more()) {
        char c = page->data[page->pos++];
        if (c == '"')
            return PieceEnd::Quote;
        if (c == '\n')
            return PieceEnd::LineFeed;
        if (c == '\\') {
            if (!page->more())
                return PieceEnd::PageEnd;
            char value = read_escape(page);
            if (!*inRemark)
                *(*out)++ = value;
        } else if (*inRemark) {
            *inRemark = c != ')';
        } else if (c == '(') {
            *inRemark = true;
        } else {
            *(*out)++ = c;
        }
    }
    return PieceEnd::PageEnd;
}

// Reads the pieces of one entry, the first opening quote already read; answers its terminated text.
char* read_entry_text(Page* page)
{
    char* text = page->data + page->pos;
    char* out = text;
    bool inRemark = false;
    while (read_piece(page, &out, &inRemark) == PieceEnd::Quote) {
        skip_blanks(page);
        if (!page->more() || page->peek() != '"')
            break;
        ++page->pos; // another piece joins the text
    }
    *out = 0;
    return text;
}
} // namespace

int32_t SE_ParseTextPage(char* buffer, uint32_t size, SETextPageSink sink, void* context)
{
    Page page {buffer, size, 0};
    int32_t entries = 0;
    for (;;) {
        skip_blanks(&page);
        if (!page.more())
            return entries;
        if (starts_comment(&page)) {
            skip_line(&page);
            continue;
        }
        uint32_t id = 0; // wraps at 32 bits like every number of the text files
        while (page.more() && page.peek() >= '0' && page.peek() <= '9')
            id = id * 10 + static_cast<uint32_t>(page.data[page.pos++] - '0');
        while (page.more() && page.peek() != '"' && page.peek() != '\n')
            ++page.pos;
        if (!page.more() || page.peek() == '\n' || id == 0) {
            skip_line(&page);
            continue;
        }
        ++page.pos;
        const char* text = read_entry_text(&page);
        ++entries;
        if (!sink(context, static_cast<int32_t>(id), text))
            return entries;
    }
}
