// Text pages: the parser over a buffer of exactly the page and one byte more, with every text checked
// to lie inside it, then the page loaded into the text table from a file.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_common.h"
#include "script/script_values.h"
#include "script/story_base.h"
#include "script/text_pages.h"
#include "script/texts.h"

namespace {
struct Bounds {
    const char* begin;
    const char* end; // one past the byte after the page
};

bool check_text(void* context, int32_t, const char* text)
{
    const auto* bounds = static_cast<const Bounds*>(context);
    if (text < bounds->begin || text >= bounds->end)
        __builtin_trap();
    if (!std::memchr(text, 0, static_cast<size_t>(bounds->end - text)))
        __builtin_trap();
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x100000)
        return 0;
    std::unique_ptr<char[]> buffer(new char[size + 1]);
    if (size > 0)
        std::memcpy(buffer.get(), data, size);
    buffer[size] = '@';
    Bounds bounds {buffer.get(), buffer.get() + size + 1};
    SE_ParseTextPage(buffer.get(), static_cast<uint32_t>(size), check_text, &bounds);

    set_fuzz_file("T/1.txt", data, size);
    static StoryBase* base = SE_OpenStoryBase();
    if (!base)
        std::abort();
    SE_LoadText(1);
    SE_ReadText(100);
    SE_GetTextString(1);
    SE_FreeScriptValues();
    gScriptError = 0;
    return 0;
}
