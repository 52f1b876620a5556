#pragma once
// Writes cut files: the text form ("cut/%05d.bod") from a description of its rows and keys, and the
// packed form ("cut/%05d.pbd") of that text through the pack tool. The text is what the game reads; the
// description holds the values as the file gives them, before the loader turns rotations into absolute
// quaternions and fills what keys leave out.

#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/services.h"

namespace cuts {

// One key. The flags say which fields the file gives (J3DKF_* of engine3d/cut_files.h); the writer
// writes exactly those, in the order the loader reads them.
struct Key {
    uint16_t flags = 0; // written in version 2 and later files; the loader adds J3DKF_SPLINE
    int32_t position[3] = {}; // 16.16, unless J3DKF_NO_POSITION
    int32_t target[3] = {}; // J3DKF_LOOKAT keys, unless J3DKF_NO_TARGET; 16.16
    Fixed roll = 0; // J3DKF_LOOKAT keys, unless J3DKF_NO_ORIENTATION; turns (the loader keeps it negated)
    Fixed angle = 0; // J3DKF_QUATERNION keys, unless J3DKF_NO_ORIENTATION: turns about the axis
    Fixed axis[3] = {}; // as written (the loader keeps it negated); need not have length 1.0
    Fixed angles[3] = {}; // other keys, unless J3DKF_NO_ORIENTATION: three angles in turns
    int32_t extra = 0; // version 3 and later, unless J3DKF_NO_EXTRA
    int32_t duration = 0; // milliseconds to the next key
    int16_t next = -1; // index of the next key in the row, -1 for none
    std::string comment; // written after the key as a comment; one line
};

struct Row {
    int16_t id16 = 0;
    int32_t id32 = 0; // negative: the camera; 1000 .. 3999: a light; else a body number
    bool hasMatrix = false; // an "M" matrix, which the loader reads and drops
    Fixed matrix[9] = {};
    std::vector<Key> keys;
    std::string comment; // written before the row as a comment; one line
};

struct Cut {
    int32_t version = 2;
    std::string comment; // written before "VER:" as a comment; one line
    std::vector<Row> rows;
};

// The text form, ending with a line end (the loader drops the file's last byte). The writer writes any
// description, also one the loader refuses (too many keys, links outside the row), so that such files
// can be made on purpose; comments must not hold line ends (std::invalid_argument).
std::string write_text(const Cut& cut);
// The packed form of the text form. False when packing fails.
bool write_packed(const Cut& cut, std::string* packed);
// The shortest decimal text that the game reads back as the 16.16 value.
std::string decimal_text(Fixed value);
// The data file name of cut n: "cut/00007.bod", or with `packed` "cut/00007.pbd".
std::string file_name(int32_t number, bool packed);

// A listing of a loaded cut, one line a row and a key, for the command's output and test messages.
std::string describe(const J3DCut& cut);

// The cut that the sample data starts with: a camera row flying along three keys toward the origin, an
// actor row showing body 100 and a white light row; the same as sampledata/cuts/00001.bod.
Cut example_cut();

} // namespace cuts
