/*
 * Builds the text form of a cut in one string, and from it the packed form, and also makes data
 * file names and a listing of a loaded cut. write_text puts down the version, then each row with
 * its keys, and write_key picks a key's fields by its flags and the version. Integers, positions
 * included, go out as they are; turns and matrix entries go through decimal_text, which tries
 * texts against the game's own reader until one gives the same value.
 */
#include "tools/cuts/cut_writer.h"

#include <cinttypes>
#include <cstdio>
#include <stdexcept>

#include "tools/mkpack/mkpack.h"

namespace cuts {
namespace {
// One 16.16 step is about 0.0000153. Rounding the middle of a step to five digits moves it by at
// most 0.000005, less than the half step of 0.0000076, so twelve digits leave ample room.
constexpr int kMostFractionDigits = 12;

void check_comment(const std::string& comment)
{
    if (comment.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("a cut comment must stay on one line: \"" + comment + "\"");
}

void comment_line(std::string* out, const std::string& comment)
{
    check_comment(comment);
    if (!comment.empty())
        *out += "/ " + comment + "\n";
}

std::string integer_text(int64_t value)
{
    return std::to_string(value) + ";";
}

void integers(std::string* out, const int32_t* values, int count)
{
    for (int i = 0; i < count; ++i)
        *out += " " + integer_text(values[i]);
}

void decimals(std::string* out, const Fixed* values, int count)
{
    for (int i = 0; i < count; ++i)
        *out += " " + decimal_text(values[i]) + ";";
}

// Reads a decimal back as the game does.
bool reads_back(const std::string& text, Fixed value)
{
    Fixed read = 0;
    // The success test matters for the value 0: read starts at 0, so a refused text could
    // otherwise pass as a match.
    return B3D_ReadDecimal(text.c_str(), &read) && read == value;
}

void write_key(std::string* out, const Key& key, int32_t version)
{
    check_comment(key.comment);
    *out += "{";
    // In version 1 the flags stay out of the text but still decide which of the fields below are
    // written.
    if (version >= 2)
        *out += " " + integer_text(key.flags);
    if (!(key.flags & J3DKF_NO_POSITION))
        integers(out, key.position, 3);
    // The look-at test comes first, so a key with both J3DKF_LOOKAT and J3DKF_QUATERNION writes
    // target and roll, not angle and axis. J3DKF_NO_ORIENTATION drops the roll alone here; the
    // target has its own flag.
    if (key.flags & J3DKF_LOOKAT) {
        if (!(key.flags & J3DKF_NO_TARGET))
            integers(out, key.target, 3);
        if (!(key.flags & J3DKF_NO_ORIENTATION))
            decimals(out, &key.roll, 1);
    } else if (key.flags & J3DKF_NO_ORIENTATION) {
        // nothing: the loader fills it
    } else if (key.flags & J3DKF_QUATERNION) {
        decimals(out, &key.angle, 1);
        decimals(out, key.axis, 3);
    } else {
        decimals(out, key.angles, 3);
    }
    // The extra field needs version 3 whatever the flags say; duration and next depend on no flag
    // and close every key.
    if (version >= 3 && !(key.flags & J3DKF_NO_EXTRA))
        *out += " " + integer_text(key.extra);
    *out += " " + integer_text(key.duration) + " " + integer_text(key.next) + " }";
    if (!key.comment.empty())
        *out += " / " + key.comment;
    *out += "\n";
}
} // namespace

std::string decimal_text(Fixed value)
{
    // The reader sums the digits in double precision and truncates, so the exact decimal of a value can
    // read back one below it; the middle of the value's step (its magnitude plus a half) always reads back
    // once it has enough digits. The shortest text of either that reads back wins.
    const double exact = value / 65536.0;
    // Converting to double before negating keeps -2147483648 from overflowing.
    const double magnitude = (value < 0 ? -static_cast<double>(value) : value) + 0.5;
    const double middle = (value < 0 ? -magnitude : magnitude) / 65536.0;
    char text[64];
    // At each digit count the exact value is tried before the middle. 65536 gives "1" at once; 1
    // fails from "0" to "0.0000" and passes as "0.00002", which is 1.31 steps and truncates to 1.
    for (int digits = 0; digits <= kMostFractionDigits; ++digits) {
        for (double candidate : {exact, middle}) {
            std::snprintf(text, sizeof text, "%.*f", digits, candidate);
            if (reads_back(text, value))
                return text;
        }
    }
    // Only -32768.0 reads back as nothing: the game refuses decimals of that size.
    std::snprintf(text, sizeof text, "%.0f", exact);
    return text;
}

std::string write_text(const Cut& cut)
{
    std::string out;
    comment_line(&out, cut.comment);
    out += "VER:" + integer_text(cut.version) + "\n";
    // In version 2, row 1 for body 100 with one plain key at the origin gives "P 1; B 100;" and "{
    // 0; 0; 0; 0; 0; 0; 0; 0; -1; }": flags, three position values, three angles, duration and
    // next.
    for (const Row& row : cut.rows) {
        comment_line(&out, row.comment);
        out += "P " + integer_text(row.id16) + " B " + integer_text(row.id32) + "\n";
        if (row.hasMatrix) {
            out += "M";
            decimals(&out, row.matrix, 9);
            out += "\n";
        }
        for (const Key& key : row.keys)
            write_key(&out, key, cut.version);
    }
    return out;
}

bool write_packed(const Cut& cut, std::string* packed)
{
    return mkpack::pack(write_text(cut), packed);
}

std::string file_name(int32_t number, bool packed)
{
    // The pattern serves as the format itself, so it must take exactly one int. A name longer than
    // 31 characters would be cut short.
    char name[32];
    std::snprintf(name, sizeof name,
        packed ? gSystemDescription.packedCutPattern : gSystemDescription.cutPattern, number);
    return name;
}

std::string describe(const J3DCut& cut)
{
    std::string out;
    // The key line is the longest: 77 fixed characters and twelve numbers at full 32-bit width
    // make at most 206. A field added there needs this sum again.
    char line[256];
    std::snprintf(line, sizeof line, "cut %d: %d rows, placement flags 0x%x\n", cut.cutNumber, cut.rowCount,
        cut.placementFlags);
    out += line;
    for (int32_t r = 0; r < cut.rowCount; ++r) {
        const J3DRow& row = cut.rows[r];
        const char* actor = J3D_RowActor(row.rowId32) == J3DRA_CAMERA
            ? "camera"
            : (J3D_RowActor(row.rowId32) == J3DRA_LIGHT ? "light" : "body");
        std::snprintf(line, sizeof line, "row %d: P %d B %d (%s), %d keys\n", r, row.rowId16, row.rowId32,
            actor, row.keyCount);
        out += line;
        for (int32_t k = 0; k < row.keyCount; ++k) {
            const J3DKey& key = row.keys[k];
            std::snprintf(line, sizeof line,
                "  key %d: flags 0x%x position (%d, %d, %d) orientation (%d, %d, %d, %d) extra %d duration "
                "%d "
                "next %d\n",
                k, key.flags, key.position[0], key.position[1], key.position[2], key.orientation[0],
                key.orientation[1], key.orientation[2], key.orientation[3], key.extra, key.duration,
                key.nextKey);
            out += line;
        }
    }
    return out;
}

Cut example_cut()
{
    constexpr int32_t kTen = 10 * 65536;
    Cut cut;
    cut.version = 2;
    cut.comment = "A camera flies round the origin in two four-second legs; an actor and a white light.";
    Row camera;
    camera.id16 = 0;
    camera.id32 = -1;
    camera.comment = "The camera, facing the origin all the way.";
    // The initialisers follow the member order of Key, so a member added in the middle of Key
    // shifts them. The links run from key 0 to 1 to 2, and -1 ends the row.
    camera.keys = {
        {J3DKF_LOOKAT, {0, 0, -kTen}, {0, 0, 0}, 0, 0, {}, {}, 0, 4000, 1, "behind the origin"},
        {J3DKF_LOOKAT, {kTen, 0, 0}, {0, 0, 0}, 0, 0, {}, {}, 0, 4000, 2, "to its right"},
        {J3DKF_LOOKAT, {0, 0, kTen}, {0, 0, 0}, 0, 0, {}, {}, 0, 0, -1, "in front of it"},
    };
    Row actor;
    actor.id16 = 1;
    actor.id32 = 100;
    actor.comment = "Body 100 at the origin.";
    actor.keys = {{0, {0, 0, 0}, {}, 0, 0, {}, {0, 0, 0}, 0, 0, -1, ""}};
    Row light;
    light.id16 = 2;
    light.id32 = 1999;
    light.comment = "A white directional light above and behind, shining toward the origin.";
    light.keys = {{0, {0, kTen, -kTen}, {}, 0, 0, {}, {0, 0, 0}, 0, 0, -1, ""}};
    cut.rows = {camera, actor, light};
    return cut;
}

} // namespace cuts
