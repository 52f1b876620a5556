#pragma once
// Instances, lights and cameras: one record for everything that stands in a 3-D scene, told apart by two
// flag bits. Records form trees (children are placed relative to their parent), a tree belongs to at most
// one scene, and scripts name each record by its id in the instance table of the 3-D base.

#include <cstdint>

#include "system/services.h"

struct B3DScene;
struct J3DCut;
struct R3DLightRecord;

// Flag bits of an instance. Scripts read and write the whole word, so every bit is part of their
// interface.
constexpr uint32_t B3DF_CAMERA = 0x1;
constexpr uint32_t B3DF_VISIBLE = 0x2; // set by the transform pass, cleared by culling
constexpr uint32_t B3DF_LIGHT = 0x4;
constexpr uint32_t B3DF_DETAIL_FIXED = 0x8;
constexpr uint32_t B3DF_SPOT = 0x10; // a light of spot kind
constexpr uint32_t B3DF_BODY_CHILD = 0x40; // made from the parent's body; positioned in parent-size units
constexpr uint32_t B3DF_LIGHT_FROZEN = 0x80;
constexpr uint32_t B3DF_CLIPPED = 0x100;
constexpr uint32_t B3DF_SOUND_PLAYING = 0x200;
constexpr uint32_t B3DF_NEVER_TOO_SMALL = 0x400;
constexpr uint32_t B3DF_RADIAL_ROLL = 0x800;
constexpr uint32_t B3DF_UPLOADED = 0x1000; // its device resources (meshes or light) exist
constexpr uint32_t B3DF_EFFECT_ENDS = 0x2000;
constexpr uint32_t B3DF_CAMERA_ALIGNED = 0x4000;
constexpr uint32_t B3DF_HIDDEN_COARSEST = 0x8000;
constexpr uint32_t B3DF_SOUND_STAGE1 = 0x10000;
constexpr uint32_t B3DF_SOUND_STAGE2 = 0x20000;
constexpr uint32_t B3DF_SOUND_STAGE3 = 0x40000;
constexpr uint32_t B3DF_SILENT = 0x80000;
constexpr uint32_t B3DF_INVISIBLE = 0x100000;
constexpr uint32_t B3DF_KEEP_CHILD_ORDER = 0x200000;
constexpr uint32_t B3DF_POINT = 0x400000; // a light of point kind (without the spot bit)
constexpr uint32_t B3DF_COLLISION_MODEL = 0x1000000;
constexpr uint32_t B3DF_NO_FLARE_OCCLUSION = 0x2000000;

// Job flag bits (the job state of an instance).
constexpr uint32_t J3DJ_RUNNING = 0x1;
constexpr uint32_t J3DJ_QUATERNION = 0x10;
constexpr uint32_t J3DJ_WAITING = 0x40; // a task waits for the end of the job
constexpr uint32_t J3DJ_ENDED = 0x200;

// No body, and the glow body a record without one of its own uses.
constexpr int32_t kNoBody = -1;
constexpr int16_t kDefaultGlowBody = 89;
// The part of a body number that marks a private copy: bits 16..30.
constexpr int32_t B3D_BodyVariant(int32_t number)
{
    return (number >> 16) & 0x7fff;
}

// The keyframe job that moves an instance along a row of a cut.
struct J3DJobState {
    int16_t currentKey;
    int16_t nextKey;
    int32_t timeIntoKey; // ms; negative while the segment runs
    int32_t segmentEnd; // game-clock ms
    uint32_t flags; // J3DJ_ bits
    int32_t orientation[4]; // a quaternion (with J3DJ_QUATERNION) or three angles
    Fixed positionControl[2][3];
    Fixed targetControl[2][3];
    int32_t waitingSlot; // the caller that waits (with J3DJ_WAITING)
    int32_t waitingHandle;
    J3DCut* cut;
    int32_t row;
};

struct B3DInstance {
    ListNode node; // in exactly one list: the unattached list, a scene's instance list or a child list
    ListHead children;
    B3DInstance* parent;
    B3DScene* scene; // the scene of the record's tree; for a camera, the scene whose camera it is
    char* name;
    int32_t id;
    Fixed position[3]; // relative to the parent (in parent sizes with B3DF_BODY_CHILD)
    Fixed rotation[9];
    Fixed size;
    Fixed worldPosition[3];
    Fixed worldRotation[9];
    Fixed viewPosition[3];
    Fixed velocity[3]; // world units per second
    Fixed viewVelocity[3];
    int32_t soundDistanceKey;
    int16_t soundVolume;
    int16_t appliedSoundVolume;
    uint32_t flags;
    int32_t bodyNumber; // kNoBody for none
    int32_t soundNumber;
    int32_t soundChannel; // -1 for none
    int32_t detailLevel;
    int16_t lightColor[3]; // 0..255 each
    B3DInstance* attachedChain; // the records this one owns in a chain (a light's lens flares)
    B3DInstance* chainLink; // next in the chain; a flare light's link in the per-frame flare list
    Fixed lightRange;
    Fixed lightAttenuation[3]; // constant, linear, quadratic
    R3DLightRecord* deviceLight;
    Fixed collisionPush[3];
    int16_t glowBody; // 0: kDefaultGlowBody on first use
    int16_t worldMarks;
    // The world's docking and gate lights: their mark (kind 2) and their place in the chase (1 up), and
    // the negative places of a gate's warp effect and its parts.
    int16_t lightKind;
    int16_t lightPosition;
    int32_t savedChildCount;
    int32_t flareVisibility; // 0..200
    int32_t overrideEffect;
    J3DJobState job;
};

// The record of a list node of instances.
inline B3DInstance* B3D_InstOf(ListNode* node)
{
    return reinterpret_cast<B3DInstance*>(node);
}

// A new record with a fresh id in the unattached list, or null when memory or ids ran out: a drawable
// instance without a body, a light (black, range and size 0) or a camera.
B3DInstance* B3D_InstAlloc();
B3DInstance* B3D_LightAlloc();
B3DInstance* B3D_CameraAlloc();
// Frees a record of any kind with its children and chain. A task waiting for its job is answered 1 first;
// every take, scene, flare list and dust slot that names the record forgets it.
void B3D_InstFree(B3DInstance* record);
// Replaces the name with a copy of the text (null clears it); answers 1.
int32_t B3D_InstSetName(B3DInstance* record, const char* text);
// Frees the old string and answers a fresh heap copy of the text, or null for none.
char* B3D_ReplaceName(char* old, const char* text);
void B3D_InstSetPos(B3DInstance* record, Fixed x, Fixed y, Fixed z);
// Local rotation := the rotation of the three angles in this order.
void B3D_InstSetRot(B3DInstance* record, int32_t a, int32_t b, int32_t c);
void B3D_LightSetColor(B3DInstance* light, int32_t red, int32_t green, int32_t blue);
// 1 when the record shows body n (also when it showed it already), 0 when the body cannot be loaded or
// its private copy cannot be made; the record is then left as it was.
int32_t B3D_InstSetBody(B3DInstance* record, int32_t n);
// The number of a new private copy of loaded body n (its low 16 bits), or 0.
int32_t B3D_CloneBody(int32_t n);
// One glow child per engine glow point and glow point of the record's body; answers 1.
int32_t B3D_AttachGlows(B3DInstance* record);
// Gives the record's body the sound block of sample n and the record the sound number n; nothing when
// the record has no loaded body.
void B3D_InstSetBodyExtra(B3DInstance* record, int32_t n);
// Device resources of one record, or of a record and its descendants (the parent first); nothing for a
// record in no scene.
void B3D_UploadInst(B3DInstance* record);
void B3D_UploadInstTree(B3DInstance* record);
// Their release, for one record or a tree (the children first).
void B3D_ReleaseInstResources(B3DInstance* record);
void B3D_ReleaseInstTree(B3DInstance* record);
// Takes a light's device light off the scene's viewport and frees it: 1, or 0 when the device refused
// (the light is freed all the same).
int32_t R3D_RemoveInstanceLight(B3DInstance* light, B3DScene* scene);
