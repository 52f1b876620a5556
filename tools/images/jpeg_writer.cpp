/*
 * Turns a picture's colours into a JPEG held in a string: the pixels are flattened into one
 * tightly packed array, a grey byte or three colour bytes each, and compressed in a single
 * TurboJPEG call.
 */
#include "tools/images/jpeg_writer.h"

#include <turbojpeg.h>

#include <stdexcept>
#include <vector>

namespace images {

std::string WriteJpeg(const Picture& picture, const JpegOptions& options)
{
    tjhandle handle = tjInitCompress();
    if (!handle)
        throw std::runtime_error("TurboJPEG cannot compress");
    std::vector<uint8_t> source;
    int format = TJPF_RGB;
    int subsampling = options.subsample ? TJSAMP_420 : TJSAMP_444;
    if (options.grey) {
        format = TJPF_GRAY;
        subsampling = TJSAMP_GRAY;
        // The weights sum to 256, so the shift keeps the full range: white gives 255 * 256 >> 8 =
        // 255.
        for (const Rgb& c : picture.pixels)
            source.push_back(static_cast<uint8_t>((c.r * 77 + c.g * 150 + c.b * 29) >> 8));
    } else {
        for (const Rgb& c : picture.pixels) {
            source.push_back(c.r);
            source.push_back(c.g);
            source.push_back(c.b);
        }
    }
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(handle, source.data(), picture.width, 0, picture.height, format, &jpeg,
        &size, subsampling, options.quality, 0);
    std::string out;
    if (!failed)
        out.assign(reinterpret_cast<const char*>(jpeg), size);
    // Both are released before the check below throws, since nothing else frees them.
    tjFree(jpeg);
    tjDestroy(handle);
    if (failed)
        throw std::runtime_error("TurboJPEG cannot compress the picture");
    return out;
}

} // namespace images
