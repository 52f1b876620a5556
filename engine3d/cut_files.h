#pragma once
// Cut definitions: numbered sets of paths (rows of keys) along which keyframe jobs move instances,
// lights and cameras. J3D_LoadCut reads cut n from "cut/%05d.pbd" (packed) or "cut/%05d.bod" (text),
// turns the file's relative rotations into absolute quaternions and fills every value a key leaves out,
// so that the jobs find every key complete; the cut stays in the cut table of the B3DBase until it is
// freed.
//
// The text form:
//   VER: version;                       1 and lower, 2, or 3 and higher
//   P id16; B id32; [M nine decimals]   a row, as long as 'P' follows; anything else ends the data
//   { key } ...                         at most 299 keys a row
// and a key, in order: its flags (a 16-bit integer, version 2 and later; version 1 keys have flags 0x1);
// unless 0x10 its position, three integers; its orientation by the flags: 0x8 a target point of three
// integers (unless 0x40) and a roll decimal in turns (unless 0x20), else 0x20 nothing, else 0x2 an angle
// in turns and an axis (four decimals), else three angles in turns (three decimals); in version 3 and
// later, unless 0x100, an extra integer; the duration in milliseconds; the index of the next key (-1 for
// none); then '}'.

#include <cstdint>

#include "system/services.h"

// Key flags.
constexpr uint16_t J3DKF_VERSION1 = 0x1; // every key of a version 1 file
constexpr uint16_t J3DKF_QUATERNION = 0x2; // the orientation is a quaternion (angle and axis in the file)
constexpr uint16_t J3DKF_FINAL = 0x4; // set on every key by the loader: its quaternion is absolute
constexpr uint16_t J3DKF_LOOKAT = 0x8; // the orientation faces a target point, with a roll
constexpr uint16_t J3DKF_NO_POSITION = 0x10; // left out in the file; filled
constexpr uint16_t J3DKF_NO_ORIENTATION = 0x20; // left out (for look-at keys: the roll); filled
constexpr uint16_t J3DKF_NO_TARGET = 0x40; // with 0x8: the target point is left out; filled
constexpr uint16_t J3DKF_SPLINE = 0x80; // every key of a version 2 or later file: moves on a Bezier curve
constexpr uint16_t J3DKF_NO_EXTRA = 0x100; // version 3 and later: the extra value is left out; filled
// The flags that no loaded key keeps.
constexpr uint16_t J3DKF_LEFT_OUT
    = J3DKF_NO_POSITION | J3DKF_NO_ORIENTATION | J3DKF_NO_TARGET | J3DKF_NO_EXTRA;

// Placement flags of a cut.
constexpr uint32_t J3DCF_PLACED = 0x1; // the placement offset and rotation apply to every key

// The limits of a cut file: keys of one row and rows of one cut.
constexpr int32_t kCutKeyScratch = 300; // the 300th key of a row refuses the file
constexpr int32_t kCutMaxKeys = kCutKeyScratch - 1;
constexpr int32_t kCutRowScratch = 528; // a 529th row refuses the file

struct J3DCut;

struct J3DKey {
    Fixed position[3];
    // J3DKF_QUATERNION: the quaternion (w, x, y, z); J3DKF_LOOKAT: the target point (three words) and
    // the roll, negated, in turns; otherwise three angles in turns (their low 16 bits are the angles) and
    // a word of no use.
    Fixed orientation[4];
    int32_t extra;
    int16_t nextKey; // index in the row's key table, -1 for none
    uint16_t flags;
    int32_t duration; // milliseconds to the next key
    J3DCut* cut;
};

struct J3DRow {
    int16_t keyCount; // 0 .. 299
    J3DKey* keys;
    // A take's actor: negative the camera, 1000 .. 3999 a light (J3D_DecodeLightCode), any other value
    // the body number of an actor instance.
    int32_t rowId32;
    int16_t rowId16;
};

struct J3DCut {
    int32_t cutNumber;
    int16_t rowCount;
    Fixed placementOffset[3]; // 0 after loading
    Fixed placementRotation[9]; // 3 by 3, row by row; 0 after loading
    J3DRow* rows;
    uint32_t placementFlags; // J3DCF_PLACED; 0 after loading
};

// Cut n from the cut table, or read from its file and entered in the table. Null when the cut cannot be
// had: neither form reads, the file is not a cut file, the base is not open or memory ran out. A failed
// load leaves the cut table as it was and gives back what it took; J3D_CutLoadFailure says why.
J3DCut* J3D_LoadCut(int32_t cutNumber);
// Why the last J3D_LoadCut answered null ("cut/00007.bod, line 3: ..."); empty after one that answered
// a cut.
const char* J3D_CutLoadFailure();
// The cut in the cut table under its number, or null.
J3DCut* J3D_FindCut(int32_t cutNumber);
// Takes the cut out of the cut table and frees its key tables, its row table and the record. The jobs
// and takes that play it must have been ended first. Nothing for null.
void J3D_FreeCut(J3DCut* cut);
// Frees every cut of the cut table (the world release).
void J3D_FreeAllCuts();

// Places the cut: its paths become relative to the origin. Setting the position of an unplaced cut
// gives it the identity rotation; setting the rotation of one gives it the position (0, 0, 0).
void J3D_SetCutOrigin(J3DCut* cut, const Fixed position[3]);
void J3D_SetCutRotation(J3DCut* cut, const Fixed rotation[9]);

// The index of the last row with the 32-bit (J3D_FindRow) or 16-bit (J3D_FindRowS) row id, so that with
// equal ids the later row wins; -1 when no row has it.
int32_t J3D_FindRow(const J3DCut* cut, int32_t rowId32);
int32_t J3D_FindRowS(const J3DCut* cut, int16_t rowId16);

// What a take makes for a row, by its 32-bit row id.
enum J3DRowActor {
    J3DRA_CAMERA, // negative ids: the camera
    J3DRA_LIGHT, // 1000 .. 3999: a light
    J3DRA_BODY, // any other id: an instance showing that body
};
J3DRowActor J3D_RowActor(int32_t rowId32);

// The light of a light row: 1000 + c a directional light, 2000 + c one with lens flares, 3000 + c a
// spot light; the decimal digits of c (0 .. 999) give red, green and blue in ninths of 255.
struct J3DLightCode {
    int32_t code; // c
    int32_t red, green, blue; // 0 .. 255
    bool flares;
    bool spot;
};
// A spot light of a cut reaches 500000 (16.16, about 7.63), its attenuation words 0, 1.0 and 0.
constexpr int32_t kCutSpotRange = 500000;
constexpr Fixed kCutSpotAttenuation[3] = {0, kFixedOne, 0};
// The light of a row id of 1000 .. 3999 (any other id gives a black directional light of code 0).
J3DLightCode J3D_DecodeLightCode(int32_t rowId32);
