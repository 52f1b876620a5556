#pragma once
// What a body's loader derives from the raw integers of its file, all in integer 16.16 arithmetic so
// that every machine derives the same: the vertices scaled into a unit cube, an angle per polygon corner,
// a unit normal per polygon, texture coordinates for polygons whose file gives none, a centre point,
// radius and box per part, and the body's attachment tables (laser mounts, engine glow points, glow
// points and 0x1000 points). The mesh builder, the renderer, the collision models and the instances read
// the results; nothing derives them again.

#include <cstdint>

#include "engine3d/body_records.h"

// The square root of a non-negative 16.16 value as a 16.16 value, rounded down: the integer square root
// of n * 65536. Negative values answer 0.
Fixed B3D_FixSqrt(Fixed n);
// Sets a vector to length 1.0 without turning it. The components are first brought by powers of 4 into
// 0x180000 .. 0x600000 in magnitude, so that the squares stay inside 32 bits and the length is precise.
// The zero vector stays zero.
void B3D_VecSetUnitLength(Fixed v[3]);

// Scales the raw vertices of a detail group in place: with s the largest absolute coordinate, every
// coordinate c becomes c / s in 16.16 (so the largest magnitude is exactly 1.0), and extents gets the
// largest absolute x, y and z scaled alike. False, with nothing changed and zero extents, when every
// coordinate is 0 (also for no vertices): such a group cannot be loaded.
bool B3D_ScaleVertices(Fixed (*vertices)[3], int32_t count, Fixed extents[3]);

// The corner angles of a polygon of three or more corners: at each corner, the angle between the edges
// to the next and to the previous corner, 0 .. 0x8000 in 16-bit angle units, into the corner records.
// Repeated corners give 0x4000. Polygons of fewer corners are left alone.
void B3D_SetCornerAngles(B3DPolygon* polygon, const Fixed (*vertices)[3]);
// The unit normal of a polygon from its first three corners, (V1 - V0) x (V2 - V0): toward a viewer who
// sees the corners run clockwise. Zero for fewer than three corners or collinear first corners.
void B3D_SetPolygonNormal(B3DPolygon* polygon, const Fixed (*vertices)[3]);
// Texture coordinates for a polygon of three or more corners from its corners' positions in the group's
// scaled vertex table: u along the first edge, v across it in the polygon's plane, each stretched to
// 0 .. 1.0 over the polygon (an axis with no extent is left unstretched). The corner angles stay.
void B3D_SetPlanarTexCoords(B3DPolygon* polygon, const B3DDetailGroup* group);
// The centre point and radius of a part: the mean of every corner of every polygon (truncated toward
// zero; the origin without corners), or the vertex centreVertex when it is 0 or more; the radius is the
// largest axis distance of a corner from it (0 without corners). The sums are 64-bit.
void B3D_SetPartCentre(B3DPart* part, const Fixed (*vertices)[3], int32_t centreVertex);
// The axis-aligned box of a part's corners: minimums start at 1.0 and maximums at -1.0; the box centre
// and half extents are halves of their sum and difference, truncated toward zero.
void B3D_SetPartBox(B3DPart* part, const Fixed (*vertices)[3]);

// Why B3D_FillAttachmentTables failed.
enum B3DAttachmentFailure {
    B3DAF_NONE,
    B3DAF_LASER_MOUNTS, // more than kBodyMaxLaserMounts
    B3DAF_ENGINE_GLOWS, // more than kBodyMaxEngineGlows
    B3DAF_GLOWS, // more than kBodyMaxGlows
    B3DAF_POINTS, // more than kBodyMaxPoints
    B3DAF_MEMORY, // a table could not be allocated
};
// Fills the four attachment tables of the body from the parts of its first detail group, in part order,
// after the part boxes are set: laser mounts (part flag 0x200) at the box centre, with the normal of the
// part's first polygon of flag 0x20 as direction; engine glow points (0x4000 with 0x2000) and glow points
// (0x4000 without it) and 0x1000 points at the middle of the box's face of smallest z, engine glow points
// with half the box's width plus half its height as size. Each table is exactly sized (none when empty).
// On a failure the body keeps no table.
B3DAttachmentFailure B3D_FillAttachmentTables(B3DBody* body);
