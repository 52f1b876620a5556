#pragma once
// The frame road of the 3-D engine: world and view-space transforms of every instance of the enabled
// scenes, then per scene the camera and projection, culling with the choice of detail level, the sort
// back to front, one render node per visible part and the draw of that queue; the Direct3D scene around
// it all and the 3-D statistics line at its end.

#include <cstdint>

#include "system/services.h"

struct B3DInstance;
struct B3DScene;
struct B3DDetailGroup;

// Counted up by the mesh draws, reset by each statistics line with the texture cache's counters.
extern int32_t gPartsDrawn;
// The quality control's feature level, for the statistics line (which also shows the bytes the collision
// models hold).
extern int32_t gFeatureLevel;
// Cleared for the rest of the run by the first listener call that fails (initially 1).
extern int32_t gListenerOk;

// One frame of every enabled scene: 1.
int32_t B3D_RenderScenes();
// The frame entry of the external views: the galaxy and dust cameras take the cut camera's rotation (the
// dust camera its position too), the second cut camera follows the cut camera while the world's second
// and third sector slots are filled, then the dust wraps, the timed effects step and the frame renders.
void B3D_RenderFromSceneCamera();
// The frame entry of the cockpit view: the galaxy camera takes the rotation, the dust camera rotation and
// position, the sector camera all three; then as the entry above, with the sector camera as viewer.
void B3D_RenderFromViewpoint(const Fixed rotation[9], const Fixed position[3], const Fixed velocity[3]);
void B3D_UpdateWorldTransforms(B3DInstance* instance, const B3DInstance* camera);
// Children first: a record with the radial-roll flag under a parent in a scene turns about its view axis
// to the angle of its last view position (vx, vy), measured from +vx towards +vy.
void B3D_UpdateRadialRoll(B3DInstance* instance);
// That angle, 0..0xFFFF, from the arctangent table octant by octant; 0 for the zero vector.
int32_t B3D_RadialAngle(Fixed vx, Fixed vy);
// Pushes a light instance's position, direction and colour to its device light: 1, or 0 on refusal.
int32_t R3D_UpdateLight(B3DInstance* light);
int32_t R3D_BeginScene();
// Projection, world and view transforms and the current viewport of the scene: 1, or 0 when the
// pending default render states failed.
int32_t R3D_SetSceneCamera(B3DScene* scene);
// The camera of the scene pass, then the 3-D listener at it when 3-D sound is on, the scene is a sound
// scene with a camera and no listener call has failed yet.
void R3D_BeginScenePass(B3DScene* scene);
// Commits the listener under the same conditions.
void R3D_EndScenePass(B3DScene* scene);
// The order of positional sounds: d squared over the size for an instance nearer than 16 units and than
// 32 times its size (d its view distance), else INT32_MAX.
int32_t B3D_SoundDistanceKey(const B3DInstance* instance);
void B3D_RenderScene(B3DScene* scene);
// Ends the Direct3D scene and appends the 3-D statistics when asked for: 1, or 0 when the device refused.
int32_t R3D_EndScene();
void B3D_CullAndChooseLod(B3DInstance* instance, B3DScene* scene);
void B3D_QueueInstanceParts(B3DInstance* instance, B3DScene* scene);
// The world transform of the instance on the device: 1, or 0 without the group's matrix record.
int32_t R3D_SetInstanceTransform(B3DDetailGroup* group, B3DInstance* instance, B3DScene* scene);
void B3D_RecycleRenderNodes();
void R3D_FlushDrawList(B3DScene* scene);
