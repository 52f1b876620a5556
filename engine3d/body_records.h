#pragma once
// The records of a loaded body: its detail groups (levels of detail, the finest first), their parts and
// polygons, the materials of its file and the attachment points the instances and the world take from
// it. All coordinates are 16.16 in body coordinates, where the vertices of every group lie in -1.0 .. 1.0
// and the first group's size turns them into world units. Every record is a block of B3D_AllocBodyMem,
// given back with the size it was allocated with; counts are 32-bit, so that no count of a large body
// can wrap.

#include <cstdint>

#include "system/services.h"

struct R3DMesh;
struct R3DMatrixRecord;
struct B3DCollisionModel;

// Body flags.
constexpr uint32_t B3DBF_PRIVATE_COPIES = 0x1; // a changeable group: every instance gets its own copy
constexpr uint32_t B3DBF_SECOND_MESH = 0x2; // a material has a reference-1 texture
// Group flags.
constexpr uint32_t B3DGF_CHANGEABLE = 0x1; // one of its parts is changeable
// Part flags that the loader and the derivations read or set; the others are kept for the mesh builder
// and the renderer.
constexpr uint32_t B3DPF_CENTRE_VERTEX = 0x4; // the centre point is a vertex given after the flags
constexpr uint32_t B3DPF_LASER_MOUNT = 0x200;
constexpr uint32_t B3DPF_POINT = 0x1000; // a reference point of the world's objects
constexpr uint32_t B3DPF_ENGINE_GLOW = 0x2000; // with B3DPF_GLOW: an engine glow point
constexpr uint32_t B3DPF_GLOW = 0x4000;
constexpr uint32_t B3DPF_CHANGEABLE = 0x40000; // set in the file, or for a negative material number
// Polygon flags (the terminator's negation, bit 0 cleared).
constexpr uint16_t B3DPOLYF_TEXCOORDS = 0x8; // u and v of every corner follow in the file
constexpr uint16_t B3DPOLYF_TEXTURE_VALUE = 0x10; // the smoothing mask follows in the file
constexpr uint16_t B3DPOLYF_MOUNT_DIRECTION = 0x20; // its normal is the direction of its laser mount

// The size of the scratch tables of one load, which are also the limits of a body file.
constexpr int32_t kBodyMaxMaterials = 99; // a 100th material line ends the program (exit code 1)
constexpr int32_t kBodyMaxVertices = 9999; // a 10,000th vertex of a group ends it (exit code 3)
constexpr int32_t kBodyMaxParts = 199; // a 200th part of a group ends it (exit code 3)
constexpr int32_t kBodyMaxPolygons = 1999; // a 2,000th polygon of a part ends it (exit code 1)
constexpr int32_t kBodyMaxCorners = 10000; // more corners in one polygon: the file is unreadable
constexpr int32_t kBodyMaxGroups = 20; // more detail groups: the file is unreadable
// The mesh builder indexes the vertices of a part's mesh with 16 bits: three for each triangle of a
// polygon's fan and two for each line. A part whose polygons would need more is unreadable.
constexpr int32_t kBodyMaxPartMeshVertices = 65535;
// The attachment tables of a body, filled from its first detail group; one entry more ends the program
// (exit code 1).
constexpr int32_t kBodyMaxLaserMounts = 100;
constexpr int32_t kBodyMaxEngineGlows = 99;
constexpr int32_t kBodyMaxGlows = 99;
constexpr int32_t kBodyMaxPoints = 99;
// The LOD threshold of a body's first detail group.
constexpr int32_t kFirstGroupLodThreshold = 100000;

// A material line of a body file, as 22 words, all 0 before the line is read.
struct BodyMaterialDesc {
    int16_t words[22];
};
// The words of a material description.
constexpr int kMaterialNumberWord = 0; // the number the file's polygons name it by
constexpr int kMaterialTextureWord = 1; // 0: untextured
constexpr int kMaterialAmbientWord = 2; // red, green, blue (0 .. 255), then the diffuse and the specular
constexpr int kMaterialDiffuseWord = 5;
constexpr int kMaterialSpecularWord = 8;
constexpr int kMaterialIndexWord = 11; // the material-table index, -1 once the entry is released
constexpr int kMaterialTransparencyWord = 12; // percent: 0 opaque .. 100 invisible
constexpr int kMaterialEmissiveWord = 13;
constexpr int kMaterialPowerWord = 14;
constexpr int kMaterialWord15 = 15;
constexpr int kMaterialFlagsWord = 16;
constexpr int kMaterialWord17 = 17;
constexpr int kMaterialReference1Word = 18; // reference 1 texture number, 0: none; then its parameter
constexpr int kMaterialReference2Word = 20; // reference 2 texture number, 0: none; then its parameter
// Flags of a material description (word 16).
constexpr int16_t BMDF_ADDITIVE = 0x2;
constexpr int16_t BMDF_TRANSPARENT = 0x4; // set by the material table's lookup
constexpr int16_t BMDF_FLAG8 = 0x8;
constexpr int16_t BMDF_FLAG10 = 0x10;
constexpr int16_t BMDF_FLAG40 = 0x40;

// Texture u and v (16.16) and the corner angle (16-bit angle units) of one corner of a polygon.
struct B3DCorner {
    Fixed u;
    Fixed v;
    int32_t angle;
};

struct B3DPolygon {
    int16_t* cornerIndices; // cornerCount vertex indices into the group's vertex table
    B3DCorner* corners; // cornerCount records
    int32_t textureValue; // the smoothing mask of its corners in the mesh builder
    Fixed normal[3]; // length 1.0, or zero for fewer than three corners or collinear first corners
    int32_t cornerCount;
    int16_t material; // the material-table index, or the file's number
    uint16_t flags; // B3DPOLYF_ bits and the others of the file; bit 0 is always 0
};

struct B3DPart {
    Fixed centre[3];
    Fixed viewCentre[3];
    int32_t viewDistance;
    int32_t polygonCount;
    B3DPolygon* polygons; // polygonCount records, in file order
    int32_t radius; // the largest axis distance of a corner from the centre
    Fixed boxCentre[3];
    Fixed boxHalfExtents[3];
    uint32_t flags; // B3DPF_ bits and the others of the file
    int16_t useCount;
    int32_t animationTimeOffset; // ms
    R3DMesh* mesh;
    R3DMesh* secondMesh;
};

struct B3DDetailGroup {
    int32_t vertexCount;
    int32_t partCount;
    Fixed (*vertices)[3]; // vertexCount entries
    B3DPart** parts; // partCount pointers
    int32_t size; // the leading number of the body's first group, in every group
    ListHead renderList;
    uint32_t flags;
    int32_t lodThreshold;
    int16_t useCount;
    R3DMatrixRecord* matrix;
    Fixed extents[3]; // the largest absolute x, y and z of its vertices
};

struct B3DLaserMount {
    Fixed position[3];
    Fixed direction[3];
    int32_t flags; // 0x1: the direction is given
};
constexpr int32_t B3DLMF_DIRECTION = 0x1;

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
    int32_t groupCount;
    int16_t soundNumber;
    uint32_t soundFlags;
    int32_t outsideConeAngle; // degrees
    int32_t insideConeAngle;
    Fixed coneOrientation[3];
    int32_t minDistance; // whole units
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
