#pragma once
// Takes: whole cuts played at once, an actor made for every row and the camera on the camera row; and the
// frame step of the keyframe jobs (jobs.h) and of the takes, J3D_RunJobs. A take answers the script that
// started it once no job of its actors or camera still runs.
//
// The rows of a take's cut are its actors, by their 32-bit row id: a negative id is the camera row (the
// camera given, or the scene's), 1000 .. 3999 a light named "Cutscene Light" (J3D_DecodeLightCode), any
// other id an instance showing that body.

#include <cstdint>

struct B3DInstance;
struct B3DScene;
struct J3DCut;

// A take, in the take table of the 3-D base. The record and its actor array (actorCount pointers) are
// blocks of B3D_AllocCutMem.
struct J3DTake {
    int32_t id; // its key in the take table
    J3DCut* cut; // null while the take is not running
    int32_t waitingSlot; // the caller answered when the take ends (0, 0 for none)
    int32_t waitingHandle;
    int32_t actorCount;
    B3DInstance** actors; // one per row; null for the camera row and for actors not made
    B3DScene* scene;
    B3DInstance* camera;
};

// A new take that is not running, in the take table; null when there is no memory or no free id (the
// record is then given back rather than kept outside the table, where nothing would free it).
J3DTake* J3D_TakeAlloc();
// The take of an id, or null.
J3DTake* J3D_FindTake(int32_t id);
// Plays the cut in the scene: a running take is stopped first (its caller answered 1) and the actors of
// an earlier start are freed; then an actor for every row is made, put into the scene and started on its
// row, and the camera (the scene's when none is given) runs the camera row; a camera row without a
// camera is passed over. The caller is answered 1 when the take ends, or 0 at once when it cannot start
// (no take, cut or scene, or no memory for the actor array).
void J3D_TakeStart(int32_t callerSlot, int32_t callerHandle, J3DTake* take, J3DCut* cut, B3DScene* scene,
    B3DInstance* camera);
// Ends every job of the actors and the camera, stops the take and answers its caller 1. Answers 0 (and
// nobody) when the take was not running, else 1.
int32_t J3D_TakeStop(J3DTake* take);
// Stops a running take once none of its actors and not its camera has a running, unended job.
void J3D_CheckTakeDone(J3DTake* take);
// Stops the take when it runs, takes its actors out of its scene and frees them, and frees the take.
void J3D_TakeFree(J3DTake* take);
// Stops and frees the current take of the scene slots and clears its entry.
void J3D_FreeCurrentTake();
// The galaxy map's take: cut 0 clears the scene slots' take and cut (answers 0); any other cut (taken as
// 16 bits) replaces the current take by one that plays that cut in the scene with the scene's camera and
// answers 1, or answers 0 when the cut cannot be loaded.
int32_t SA_SetGalaxy(B3DScene* scene, int32_t cutNumber);

// The frame step of the flight loop, the front end and the take viewer: every running job moves on by
// the game clock, then every take whose jobs have all ended is stopped.
void J3D_RunJobs();

// A record that is being freed leaves every take: actor entries and cameras that name it become null.
void J3D_ForgetInstance(B3DInstance* record);
// A scene that is being freed leaves every take that plays in it.
void J3D_ForgetScene(B3DScene* scene);

// The safe way to free a cut: every take that plays it is stopped and every job on it ended first
// (their callers answered 1), and the scene slots forget it; then the cut is freed.
void J3D_ReleaseCut(J3DCut* cut);
// The same for every cut (the world release): every take stopped, every job on a cut ended, every cut
// freed.
void J3D_ReleaseAllCuts();
// The world release of the takes: each is stopped when it runs (its caller answered 1), taken out of the
// take table and freed with its actor array. The actors stay; they go with their scenes.
void J3D_FreeAllTakes();
