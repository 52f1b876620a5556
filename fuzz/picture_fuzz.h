#pragma once
// Shared by the picture readers' fuzz targets: the input becomes a data file held in memory, and the exit
// that a chain running past the end of a file takes (the warning box of P_Leave) jumps back to the target
// instead of ending the process.

#include <csetjmp>
#include <cstdint>

#include "fuzz/fuzz_common.h"
#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "platform/os/os.h"
#include "system/exit.h"

inline std::jmp_buf& picture_exit_jump()
{
    static std::jmp_buf jump;
    return jump;
}

inline BoxAnswer jump_back_from_exit(const char*, const char*, BoxKind)
{
    std::longjmp(picture_exit_jump(), 1);
}

inline void install_exit_catcher()
{
    static PlatformOs os = kScriptedOs;
    os.messageBox = jump_back_from_exit;
    gOs = &os;
}

// Reads the input as a picture file with each request; a request that ends the program is given up.
template<typename Read> void read_picture(const uint8_t* data, size_t size, const char* name, Read read)
{
    install_exit_catcher();
    set_fuzz_file(name, data, size);
    if (setjmp(picture_exit_jump()) != 0) {
        // The reader ended the program with a warning; what it held stays allocated.
        gExiting = 0;
        gDialogOpen = 0;
        return;
    }
    read();
}
