#pragma once
// The small text sources of the sample bodies: a body put together from shapes, which the writer turns
// into the body file's vertices, parts and polygons. Every shape is one part; its faces are wound so that
// they look clockwise from outside (the loader's normal then points outward), or from inside with
// "inside". Coordinates are integers in any unit: the loader scales every group into the unit cube.
//
// One item a line; '#' starts a comment:
//   name TEXT                                  the body's name
//   sound SAMPLE FLAGS OUT IN CX CY CZ W1 W2 MIN MAX
//                                              the sound line (FLAGS in hex, the cone as 16.16 integers)
//   material N TEXTURE AR AG AB DR DG DB SR SG SB [more]
//                                              a material line of 11, 16, 23 or 24 numbers (the kind);
//                                              every line of a source has the same count
//   group LEADING [FLAGS]                      starts a detail group (the size in the first, 16.16, then
//                                              the LOD threshold); FLAGS in hex
//   box M X0 Y0 Z0 X1 Y1 Z1                    an axis-aligned box between two corners
//   prism M SIDES RADIUS Z0 Z1                 a regular prism along z, closed at both ends
//   cone M SIDES RADIUS Z0 Z1                  a cone along z with its base at Z0 and its tip at Z1
//   sphere M RADIUS RINGS SEGMENTS             a sphere about the origin
//   octahedron M RADIUS                        an octahedron about the origin
//   quad M X Y Z X Y Z X Y Z X Y Z             one face, its corners clockwise as seen from its front
//   triangle M X Y Z X Y Z X Y Z               the same with three corners
//   line M X Y Z X Y Z                         a polygon of two corners
//   point X Y Z                                a vertex of no polygon, which keeps the group's scale
// A shape line may end with options: "at X Y Z" moves it; "flags HEX" gives its part flags; "inside"
// turns its faces inward; "smooth MASK" gives its polygons a texture value (the smoothing mask, hex);
// "uv" gives a quad or triangle the texture coordinates (0, 1), (0, 0), (1, 0), (1, 1) in corner order
// (its first corner shows the picture's lower left);
// "mount" gives the face that looks most toward +z polygon flag 0x20 (a laser mount's direction).
// M is a material number of the source's material lines, or without material lines a table index.

#include <string>

#include "tools/bodies/body_writer.h"
#include "tools/fonts/face.h"

namespace bodies {

// Parses a source; throws std::runtime_error naming the line of the first fault.
Body ParseSource(const std::string& text);

// The body of one character of a 3-D font: a white face of one square for each ink pixel of the glyph,
// facing -z, in a cell of the face's height that is half as wide as it is high; the cell's corners are
// kept as vertices of no polygon, so that every glyph of the face has the same scale. A glyph without ink
// (the blank) has no part.
Body GlyphBody(const fonts::Glyph& glyph, int32_t faceHeight, const std::string& name);

} // namespace bodies
