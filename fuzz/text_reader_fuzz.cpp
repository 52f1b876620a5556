// Text data fields: every reader walks the input as a zero-ended text, and the intro tables load it.

#include <cstdint>
#include <string>

#include "fuzz/fuzz_common.h"
#include "system/intro_tables.h"
#include "system/text_reader.h"

// Each of the five passes walks the whole input with one reader from the start, so an input that
// stops one reader early is still tried on the others.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // The final zero of the string is itself a legal place to stop, and a zero byte inside the
    // input does not shorten the walk.
    const char* end = text.c_str() + text.size();
    for (int reader = 0; reader < 5; ++reader) {
        const char* p = text.c_str();
        while (p && p < end) {
            const char* before = p;
            int32_t value = 0;
            int16_t shortValue = 0;
            uint32_t mask = 0;
            char buffer[16];
            switch (reader) {
            case 0:
                p = SYS_ReadInt(SYS_SkipBlanks(p), &value);
                break;
            case 1:
                p = SYS_ReadShort(p, &shortValue);
                break;
            case 2:
                p = SYS_ReadBitMask(p, &mask);
                break;
            case 3:
                p = SYS_ReadToken(SYS_SkipBlanks(p), buffer, sizeof buffer);
                break;
            default:
                p = SYS_ReadToken(p, buffer, 1);
                break;
            }
            // A reader may answer null, but no place past the final zero, and may stand still only
            // on a zero byte.
            if (p && (p > end || (p == before && *p != '\0')))
                __builtin_trap();
            // Standing still on a zero inside the input is allowed; without this break p would
            // stay below end forever.
            if (p == before)
                break;
        }
    }
    set_fuzz_file("demo.txt", data, size);
    set_fuzz_file("pix.txt", data, size);
    SYS_LoadDemoTable();
    SYS_LoadPixTable();
    return 0;
}
