#pragma once
// The device side of instances: the meshes of a body's parts and the device light of a light instance.

#include <cstdint>

#include "platform/d3d/d3d.h"

struct B3DInstance;
struct B3DScene;

// The device light of a light instance: the light object and its description (the smaller one on an
// emulation device, the larger one with the active flag on a hardware device).
struct R3DLightRecord {
    D3DLight* light;
    D3DLightDesc desc;
};

// The meshes of every detail group of the instance's body: 1, or 0 when the body or a mesh cannot be
// made.
int32_t R3D_BuildInstanceMesh(B3DInstance* instance);
// Drops the instance's use of its body's meshes: 1, or 0 when the body is not loaded.
int32_t R3D_FreeInstanceMesh(B3DInstance* instance, B3DScene* scene);
// Makes the light's device light and adds it to the scene's viewport: 1, or 0 when the device refused
// (nothing is left behind).
int32_t R3D_CreateInstanceLight(B3DInstance* light, B3DScene* scene);
