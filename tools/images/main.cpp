// images: writes pictures in the system's formats from a text source, and loads pictures to check them.
//   images FORMAT SOURCE OUTPUT   FORMAT: ilbm ilbm-plain ilbm24 pack pack16 raw raw16 raw24 raw32 jpeg
//                                 jpeg-grey (one channel: alpha masks)
//   images info FILE [FLAGS]      loads FILE, a name in the working folder (the data root) as the game
//                                 names its files, as a bitmap (FLAGS in hex, default 0x4: 8-bit chunky)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/image_loader.h"
#include "platform/jpeg/jpeg.h"
#include "tools/images/ilbm_writer.h"
#include "tools/images/jpeg_writer.h"
#include "tools/images/picture.h"
#include "tools/images/stored_writer.h"
#include "tools/tool_kit/tool_kit.h"

namespace {

using tool_kit::read_file;

void write_file(const std::string& path, const std::string& bytes)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

struct Freer {
    void operator()(RBM* bitmap) const { RBM_FreeBitmap(bitmap); }
};

std::string convert(const std::string& format, const images::Picture& picture)
{
    using images::Picture;
    if (format == "ilbm" || format == "ilbm-plain") {
        images::IlbmOptions options;
        options.compress = format == "ilbm";
        return images::WriteIlbm(picture, images::PlanesFor(picture), options);
    }
    if (format == "ilbm24")
        return images::WriteIlbm(picture, 24);
    if (format == "jpeg")
        return images::WriteJpeg(picture);
    if (format == "jpeg-grey")
        return images::WriteJpeg(picture, {90, true, false});
    std::unique_ptr<RBM, Freer> bitmap;
    if (format == "pack" || format == "raw")
        bitmap.reset(images::MakePenBitmap(picture, false, 8));
    else if (format == "pack16" || format == "raw16")
        bitmap.reset(images::MakeTrueColourBitmap(picture, 16));
    else if (format == "raw24")
        bitmap.reset(images::MakeTrueColourBitmap(picture, 24));
    else if (format == "raw32")
        bitmap.reset(images::MakeTrueColourBitmap(picture, 32));
    else
        throw std::runtime_error("unknown format " + format);
    return format.rfind("pack", 0) == 0 ? images::WritePack(bitmap.get())
                                        : images::WriteRawBitmap(bitmap.get());
}

int info(const std::string& file, uint32_t flags)
{
    gJpeg = &kTurboJpeg;
    std::unique_ptr<RBM, Freer> bitmap(RBM_LoadImage(file.c_str(), flags));
    if (!bitmap) {
        std::cerr << "images: cannot load " << file << "\n";
        return 1;
    }
    std::printf("%s: %d x %d, depth %d, flags 0x%x\n", file.c_str(), bitmap->width, bitmap->height,
        bitmap->depth, bitmap->flags);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc >= 3 && std::string(argv[1]) == "info")
            return info(
                argv[2], argc >= 4 ? static_cast<uint32_t>(std::stoul(argv[3], nullptr, 16)) : RBMF_CHUNKY);
        if (argc != 4) {
            std::cerr << "usage: images FORMAT SOURCE OUTPUT | images info FILE [FLAGS]\n";
            return 2;
        }
        const images::Picture picture = images::ParsePicture(read_file(argv[2]));
        write_file(argv[3], convert(argv[1], picture));
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "images: " << e.what() << "\n";
        return 1;
    }
}
