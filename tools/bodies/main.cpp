// bodies: writes body files from their sources and opens them as the game does.
//   bodies write SOURCE.txt OUTPUT.bod [OUTPUT.pbd]
//                                    writes the body of a source in its text form, and with a second
//                                    name its packed form, after checking that the text loads as the game
//                                    loads it
//   bodies glyphs FACE.txt FOLDER    writes the bodies 600 to 702 of the built-in 3-D font from a font
//                                    face, both forms, as FOLDER/00600.bod, FOLDER/00600.pbd and so on
//   bodies info NUMBER [--packed]    loads body NUMBER of the working folder (the data root) as the game
//                                    does, from the text form, or with --packed the packed form first,
//                                    and lists its records
//   bodies check FIRST [LAST]        loads both forms of every body FIRST to LAST separately and fails
//                                    unless all load and agree
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "engine3d/services.h"
#include "platform/os/os.h"
#include "system/services.h"
#include "tools/bodies/body_source.h"
#include "tools/bodies/body_writer.h"
#include "tools/fonts/face.h"
#include "tools/mkpack/mkpack.h"
#include "tools/tool_kit/tool_kit.h"

namespace {
constexpr int32_t kFirstGlyphBody = 600;
constexpr int32_t kBlankGlyphBody = 695; // every code without a body of its own
constexpr int32_t kLastGlyphBody = 702;

using tool_kit::block_bytes;
using tool_kit::Engine;
using tool_kit::read_file;

// Writes a file whole: to a temporary name beside it, then renamed into place.
void write_file(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush())
            throw std::runtime_error("cannot write " + path);
    }
    std::filesystem::rename(temporary, path);
}

int32_t body_number(const char* text)
{
    return tool_kit::parse_number("bodies", "body", text);
}

// Fails unless the text loads as the game loads a body file, read from memory as body 0.
void check_loads(const std::string& text, const std::string& what)
{
    Engine engine(0);
    const std::string name = bodies::file_name(0, false);
    PLAT_SetMemoryFile(name.c_str(), text.data(), text.size());
    B3DBody* body = B3D_TryLoadBody(0);
    PLAT_RemoveMemoryFiles();
    if (!body)
        throw std::runtime_error(what + " does not load: " + B3D_BodyLoadFailure());
    B3D_FreeBody(body);
}

void write_forms(const std::string& text, const std::string& textPath, const std::string& packedPath)
{
    write_file(textPath, text);
    if (packedPath.empty())
        return;
    std::string packed;
    if (!mkpack::pack(text, &packed))
        throw std::runtime_error("cannot pack " + textPath);
    write_file(packedPath, packed);
}

int write(const std::string& source, const std::string& textPath, const std::string& packedPath)
{
    bodies::Body body;
    try {
        body = bodies::ParseSource(read_file(source));
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(source + ", " + e.what());
    }
    body.comment
        = "Written by the bodies tool from " + std::filesystem::path(source).filename().string() + ".";
    const std::string text = bodies::write_text(body);
    check_loads(text, source);
    write_forms(text, textPath, packedPath);
    return 0;
}

// The glyph of each body of the built-in font: codes 32 to 126, then the German letters, then the blank
// body of every other code.
int glyphs(const std::string& facePath, const std::string& folder)
{
    const fonts::Face face = fonts::ParseFace(read_file(facePath));
    constexpr uint8_t kGerman[] = {0xC4, 0xD6, 0xDC, 0xE4, 0xF6, 0xFC, 0xDF};
    const fonts::Glyph blank {1, std::vector<uint8_t>(static_cast<size_t>(face.height), 0)};
    for (int32_t n = kFirstGlyphBody; n <= kLastGlyphBody; ++n) {
        int code = -1;
        if (n < kBlankGlyphBody)
            code = 32 + n - kFirstGlyphBody;
        else if (n > kBlankGlyphBody)
            code = kGerman[n - kBlankGlyphBody - 1];
        const auto found = code >= 0 ? face.glyphs.find(static_cast<uint8_t>(code)) : face.glyphs.end();
        const fonts::Glyph& glyph = found != face.glyphs.end() ? found->second : blank;
        char name[32];
        if (code > 32 && code < 127 && code != ';' && code != '/')
            std::snprintf(name, sizeof name, "Glyph %c", code);
        else
            std::snprintf(name, sizeof name, "Glyph 0x%02X", code < 0 ? 0 : code);
        bodies::Body body = bodies::GlyphBody(glyph, face.height, name);
        body.comment = "A body of the built-in 3-D font, written by the bodies tool from "
            + std::filesystem::path(facePath).filename().string() + ".";
        const std::string text = bodies::write_text(body);
        check_loads(text, name);
        char number[16];
        std::snprintf(number, sizeof number, "/%05d", n);
        write_forms(text, folder + number + ".bod", folder + number + ".pbd");
    }
    return 0;
}

int info(int32_t number, bool packed)
{
    Engine engine(packed ? RUNF_PACKED : 0);
    B3DBody* body = B3D_TryLoadBody(number);
    if (!body) {
        std::cerr << "bodies: " << B3D_BodyLoadFailure() << "\n";
        return 1;
    }
    std::fputs(bodies::describe(*body).c_str(), stdout);
    return 0;
}

// The listing of body `number` as it loads, or false with the reason.
bool load_listing(int32_t number, std::string* listing)
{
    B3DBody* body = B3D_TryLoadBody(number);
    if (!body) {
        *listing = B3D_BodyLoadFailure();
        return false;
    }
    *listing = bodies::describe(*body);
    B3D_FreeBody(body);
    return true;
}

int check(int32_t first, int32_t last)
{
    Engine engine(0);
    for (int32_t number = first; number <= last; ++number) {
        const std::string textName = bodies::file_name(number, false);
        const std::string packedName = bodies::file_name(number, true);
        const std::string text = block_bytes(SYS_LoadFile(textName.c_str(), 0));
        const std::string unpacked = block_bytes(SYS_LoadPackedFile(packedName.c_str()));
        if (text.empty() || text != unpacked) {
            std::cerr << "bodies: " << packedName << " does not unpack to " << textName << "\n";
            return 1;
        }
        if (!tool_kit::forms_load_alike(engine, "bodies", "body", number, load_listing))
            return 1;
    }
    std::printf("bodies %d to %d: both forms load alike\n", first, last);
    return 0;
}

int run(int argc, char** argv)
{
    const std::string command = argc >= 2 ? argv[1] : "";
    if (command == "write" && (argc == 4 || argc == 5))
        return write(argv[2], argv[3], argc == 5 ? argv[4] : "");
    if (command == "glyphs" && argc == 4)
        return glyphs(argv[2], argv[3]);
    if (tool_kit::is_info_command(argc, argv))
        return info(body_number(argv[2]), argc == 4);
    if (command == "check" && (argc == 3 || argc == 4))
        return check(body_number(argv[2]), body_number(argv[argc - 1]));
    std::cerr << "usage: bodies write SOURCE.txt OUTPUT.bod [OUTPUT.pbd]\n"
                 "       bodies glyphs FACE.txt FOLDER\n"
                 "       bodies info NUMBER [--packed]\n"
                 "       bodies check FIRST [LAST]\n";
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "bodies: " << e.what() << "\n";
        return 1;
    }
}
