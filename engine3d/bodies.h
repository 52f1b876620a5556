#pragma once
// Bodies: the loaded 3-D models, kept in the body list and the body table of the 3-D base (under the body
// number plus one) and shared by every instance that shows them. A private copy (a number with bits
// 16..30 set) shares the unchanged detail groups and parts of its source through their use counts.

#include <cstdint>

#include "system/services.h"

struct R3DMesh;
struct R3DMatrixRecord;
struct B3DCollisionModel;

// Body flags.
constexpr uint32_t B3DBF_PRIVATE_COPIES = 0x1; // a changeable group: every instance gets its own copy
constexpr uint32_t B3DBF_SECOND_MESH = 0x2; // a material has a reference-1 texture
// Group and part flags that mark what a private copy copies instead of sharing.
constexpr uint32_t B3DGF_CHANGEABLE = 0x1;
constexpr uint32_t B3DPF_CHANGEABLE = 0x40000;

// A material line of a body file, as 22 words (word 11: the material-table index, -1 once released).
struct BodyMaterialDesc {
    int16_t words[22];
};
constexpr int kMaterialIndexWord = 11;

// Texture u and v (16.16) and the corner angle (16-bit angle units) of one corner of a polygon.
struct B3DCorner {
    Fixed u;
    Fixed v;
    int32_t angle;
};

struct B3DPolygon {
    int16_t* cornerIndices; // cornerCount vertex indices into the group's vertex table
    B3DCorner* corners; // cornerCount records
    int32_t textureValue;
    Fixed normal[3];
    int16_t cornerCount;
    int16_t material;
    uint16_t flags;
};

struct B3DPart {
    Fixed centre[3];
    Fixed viewCentre[3];
    int32_t viewDistance;
    int16_t polygonCount;
    B3DPolygon* polygons; // polygonCount records
    int32_t radius;
    Fixed boxCentre[3];
    Fixed boxHalfExtents[3];
    uint32_t flags;
    int16_t useCount;
    int32_t animationTimeOffset; // ms
    R3DMesh* mesh;
    R3DMesh* secondMesh;
};

struct B3DDetailGroup {
    int16_t vertexCount;
    int16_t partCount;
    Fixed (*vertices)[3]; // vertexCount entries
    B3DPart** parts; // partCount pointers
    int32_t size;
    ListHead renderList;
    uint32_t flags;
    int32_t lodThreshold;
    int16_t useCount;
    R3DMatrixRecord* matrix;
    Fixed extents[3];
};

struct B3DLaserMount {
    Fixed position[3];
    Fixed direction[3];
    int32_t flags; // 0x1: the direction is given
};

struct B3DEngineGlow {
    Fixed position[3];
    Fixed size;
};

struct B3DPoint {
    Fixed position[3];
};

struct B3DBody {
    ListNode node; // in the body list of the 3-D base
    int32_t number;
    B3DDetailGroup** groups; // groupCount pointers, the finest first
    int16_t groupCount;
    int16_t soundNumber;
    uint32_t soundFlags;
    int32_t outsideConeAngle;
    int32_t insideConeAngle;
    Fixed coneOrientation[3];
    int32_t minDistance;
    int32_t maxDistance;
    int16_t soundWord1;
    int16_t soundWord2;
    int32_t lastVariant; // the variant counter of the private copies
    char* name;
    int32_t laserMountCount;
    B3DLaserMount* laserMounts;
    int32_t engineGlowCount;
    B3DEngineGlow* engineGlows;
    int32_t glowCount;
    B3DPoint* glows;
    int32_t pointCount; // the points of parts with part flag 0x1000
    B3DPoint* points;
    uint32_t flags; // B3DBF_ bits
    int32_t materialCount;
    BodyMaterialDesc* materials;
    B3DCollisionModel* collisionModel;
};

// The loaded body n from the body table, or read from its file; null when it cannot be had.
B3DBody* B3D_LoadBody(int32_t n);
// The loaded body n, without loading.
B3DBody* B3D_FindLoadedBody(int32_t n);
// Enters a body built in memory in the body list and the body table under its number plus one.
void B3D_AddBody(B3DBody* body);
// Releases everything the body holds (shared groups and parts lose one use), takes it out of the body
// table and list and frees it.
void B3D_FreeBody(B3DBody* body);
