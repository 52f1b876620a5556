#pragma once
// Bodies: the loaded 3-D models, kept in the body list and the body table of the 3-D base (under the body
// number plus one) and shared by every instance that shows them. A private copy (a number with bits
// 16..30 set) shares the unchanged detail groups and parts of its source through their use counts.
//
// Body n is read from "V/%05d.pbd" (packed, tried first while packed data files are on) or "V/%05d.bod"
// with the low 16 bits of n. The text form, whose last byte is never read (a file ends with its line
// end), holds in order, every item optional but the detail groups:
//   NAME: name;                              at most 49 characters are kept
//   SOUND: eleven fields;                    sample; flags (bit mask); outside and inside cone angle;
//                                            cone x, y, z (decimals); two words; least and most distance
//   MATERIAL: 11 numbers;  (or MATERIAL2: 16, MATERIAL3: 23, MATERIAL4: 24) up to 99 lines, all of the
//                                            first line's keyword
//   detail groups, at least one:
//     leading number;                        the body's size (16.16) in the first, the LOD threshold after
//     [@ ox; oy; oz;] x; y; z; ...           vertices, each offset by the last "@" of the group
//     -1; -1; -1;                            the end of the vertices (before the offset)
//     parts, each: [@ base;] polygons -99; part flags (bit mask); [centre vertex, with part flag 0x4]
//       polygon: material; corners (0 or more, plus the base); terminator (negative: its negation with
//                bit 0 cleared are the flags); with 3 or more corners: [texture value, flag 0x10]
//                [u; v; per corner, flag 0x8]
//     -99; group flags (bit mask);
// Between fields and inside numbers blanks are skipped and '/' starts a comment to the line end.

#include <cstdint>

#include "engine3d/body_records.h"

// The body n from the body table, or read from its file and entered in the body list and table. Null when
// neither form of the file can be read, or when a detail group has no vertex off the origin. A file that
// breaks a rule whose breach ends the program (an unreadable sound or material field, a 100th material
// line, a material number that no line has, a 10,000th vertex, a 200th part, a 2,000th polygon, too many
// attachment points, exit code 1 or 3) ends it through P_Leave with that code; every other flaw of the
// file (an unreadable field anywhere else, an index outside its table, more than 10,000 corners, more than
// 20 detail groups, a part too large for 16-bit mesh indices, no detail group) only makes it unreadable:
// null, and B3D_BodyLoadFailure says why.
B3DBody* B3D_LoadBody(int32_t n);
// As B3D_LoadBody, but a file that would end the program answers null too (with the exit code in
// B3D_BodyLoadExitCode); for the tools and the fuzzing, which must go on.
B3DBody* B3D_TryLoadBody(int32_t n);
// Reads the text of a body file (zero-terminated, its last byte already dropped) into a body of the
// number that is in no table yet; null on any failure, as B3D_TryLoadBody.
B3DBody* B3D_ReadBodyText(const char* text, int32_t n);
// Why the last load answered null ("V/00007.bod, line 3: ..."), empty after one that answered a body.
const char* B3D_BodyLoadFailure();
// The exit code that the last failure ends the program with in B3D_LoadBody, or 0 when it only answers
// none.
int32_t B3D_BodyLoadExitCode();
// The data file name of body n: "V/00007.bod", or with `packed` "V/00007.pbd" (the low 16 bits of n).
void B3D_BodyFileName(int32_t n, bool packed, char* name, uint32_t size);

// The loaded body n, without loading.
B3DBody* B3D_FindLoadedBody(int32_t n);
// Enters a body built in memory in the body list and the body table under its number plus one.
void B3D_AddBody(B3DBody* body);
// Releases everything the body holds (shared groups and parts lose one use) and the material-table
// entries of its materials, takes it out of the body table and list and frees it.
void B3D_FreeBody(B3DBody* body);
