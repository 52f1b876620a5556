// Logo pictures: the input is a picture file in memory, read by the logo dialog's loader under each of
// its seven endings on the FFmpeg picture device and resampled to 128 x 128 as an imported logo is. Nothing
// may crash, read outside the bytes or leave a picture whose size does not match its pixels.

#include <cstddef>
#include <cstdint>

#include "dialogs/logo_dialog.h"
#include "dialogs/logo_texture.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gImages = &kFfmpegImages;
    static const char* const names[] = {"fuzz/logo.bmp", "fuzz/logo.jpg", "fuzz/logo.gif", "fuzz/logo.tif",
        "fuzz/logo.png", "fuzz/logo.tga", "fuzz/logo.pcx"};
    for (const char* name : names) {
        set_fuzz_file(name, data, size);
        RgbPicture picture;
        if (!DLG_LoadPicture(name, &picture))
            continue;
        fuzz_check(picture.pixels.size()
            == static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3);
        RgbPicture logo;
        if (gImages->resample(picture, kLogoSide, kLogoSide, &logo))
            fuzz_check(logo.pixels.size() == static_cast<size_t>(kLogoBytes));
    }
    return 0;
}
