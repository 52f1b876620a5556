/*
 * Manages the lifetime of what a body needs on the device: the meshes of its parts and the device
 * lights. Meshes are shared by the instances of a body and counted; the matrix record of a detail
 * group counts the instances using that group and marks its parts as built. The last release frees
 * a mesh with its buffer and animation slot. Lights are made one per call and recorded in their
 * instance.
 */
#include "engine3d/meshes.h"

#include <bit>
#include <cstdint>

#include "engine3d/b3d_base.h"
#include "engine3d/bodies.h"
#include "engine3d/instances.h"
#include "engine3d/r3d_device.h"
#include "engine3d/scene.h"
#include "engine3d/texture_effects.h"

namespace {
// Spot lights: full-intensity cone, outer cone and falloff.
constexpr float kSpotTheta = 0.5233f;
// Both cone angles are in radians: about 30 degrees for the inner cone, about 90 for the outer.
constexpr float kSpotPhi = 1.57f;
constexpr float kSpotFalloff = 1.0f;
// The range of a light on an emulation device: the square root of the largest float.
constexpr float kLargestRange = std::bit_cast<float>(0x5F7FFFFFu);
} // namespace

void R3D_ReleaseMesh(R3DMesh* mesh)
{
    // Gives back one use; the mesh is destroyed when the count reaches 0. Null is accepted, so
    // callers can pass an absent second mesh.
    if (!mesh || --mesh->useCount > 0)
        return;
    R3D_ReleaseMeshBuffer(mesh);
    // The animation state goes with its mesh, so that the table never fills with states of old meshes.
    if (mesh->animation)
        *mesh->animation = {};
    if (mesh->part) {
        // Cleared only if the part still points to this mesh, so that another mesh put in its
        // place is kept.
        if (mesh->part->mesh == mesh)
            mesh->part->mesh = nullptr;
        if (mesh->part->secondMesh == mesh)
            mesh->part->secondMesh = nullptr;
    }
    delete mesh;
}

int32_t R3D_BuildInstanceMesh(B3DInstance* instance)
{
    B3DBody* body = instance ? B3D_LoadBody(instance->bodyNumber) : nullptr;
    if (!body)
        return 0;
    for (int32_t g = 0; g < body->groupCount; ++g) {
        B3DDetailGroup* group = body->groups[g];
        // A matrix record means the group is already built, so one more use is all it needs.
        if (group->matrix) {
            ++group->matrix->useCount;
            continue;
        }
        for (int32_t p = 0; p < group->partCount; ++p) {
            B3DPart* part = group->parts[p];
            if (part->mesh) {
                ++part->mesh->useCount;
                if (part->secondMesh)
                    ++part->secondMesh->useCount;
                continue;
            }
            auto* mesh = new R3DMesh {};
            mesh->useCount = 1;
            if (!R3D_BuildPartMesh(group, part, mesh, 1.0f, 0)) {
                delete mesh;
                return 0;
            }
            // Only the first group gets a second mesh. If it cannot be built, the part does
            // without it and the call still succeeds.
            if (g == 0 && (body->flags & B3DBF_SECOND_MESH)) {
                auto* second = new R3DMesh {};
                second->useCount = 1;
                if (!R3D_BuildPartMesh(group, part, second, 1.0f, 1))
                    delete second;
            }
        }
        // Made after the loop over the parts, so that its presence means each part has a mesh.
        auto* matrix = new R3DMatrixRecord {};
        matrix->group = static_cast<int16_t>(g);
        matrix->useCount = 1;
        group->matrix = matrix;
    }
    return 1;
}

int32_t R3D_FreeInstanceMesh(B3DInstance* instance, B3DScene*)
{
    B3DBody* body = instance ? B3D_FindLoadedBody(instance->bodyNumber) : nullptr;
    if (!body)
        return 0;
    for (int32_t g = 0; g < body->groupCount; ++g) {
        B3DDetailGroup* group = body->groups[g];
        // While other instances use the group, its meshes stay; only the last one goes on to
        // release them.
        if (!group->matrix || --group->matrix->useCount > 0)
            continue;
        delete group->matrix;
        group->matrix = nullptr;
        for (int32_t p = 0; p < group->partCount; ++p) {
            B3DPart* part = group->parts[p];
            R3D_ReleaseMesh(part->secondMesh);
            R3D_ReleaseMesh(part->mesh);
        }
    }
    return 1;
}

// Creates the light, sets it and adds it to the scene's viewport. Each failure undoes the earlier
// steps in reverse order, and deviceLight is set only once all have succeeded.
int32_t R3D_CreateInstanceLight(B3DInstance* light, B3DScene* scene)
{
    if (!light || !scene || !gD3DDevice)
        return 0;
    D3DLight* object = nullptr;
    if (gD3D->createLight(gD3DDevice, &object) != DD_OK || !object)
        return 0;
    D3DLightDesc desc = {};
    desc.type = (light->flags & B3DF_SPOT) ? D3DLIGHT_SPOT
        : (light->flags & B3DF_POINT)      ? D3DLIGHT_POINT
                                           : D3DLIGHT_DIRECTIONAL;
    if (gD3DHardwareDevice) {
        desc.size = kD3DLight2Size;
        desc.flags = D3DLIGHT_ACTIVE;
        desc.color = {light->lightColor[0] / 256.0f, light->lightColor[1] / 256.0f,
            light->lightColor[2] / 256.0f, 1.0f};
        desc.range = static_cast<float>(light->lightRange) * scene->deviceScale;
        desc.attenuation0 = light->lightAttenuation[0] / 65536.0f;
        desc.attenuation1 = light->lightAttenuation[1] / 65536.0f;
        desc.attenuation2 = light->lightAttenuation[2] / 65536.0f;
    } else {
        // An emulation device lights in grey: the mean of the three colours.
        desc.size = kD3DLightSize;
        // Colours 256, 128 and 0 give 384 / 256 / 3 = 0.5.
        float grey = (light->lightColor[0] + light->lightColor[1] + light->lightColor[2]) / 256.0f / 3.0f;
        desc.color = {grey, grey, grey, 1.0f};
        desc.range = kLargestRange;
        desc.attenuation0 = desc.attenuation1 = desc.attenuation2 = 1.0f;
    }
    if (desc.type == D3DLIGHT_SPOT) {
        desc.falloff = kSpotFalloff;
        desc.theta = kSpotTheta;
        desc.phi = kSpotPhi;
    }
    if (gD3D->setLight(object, &desc) != DD_OK) {
        gD3D->releaseLight(object);
        return 0;
    }
    if (gD3D->addLight(scene->viewport, object) != DD_OK) {
        gD3D->releaseLight(object);
        return 0;
    }
    auto* record = static_cast<R3DLightRecord*>(B3D_AllocMem(sizeof(R3DLightRecord), MEMF_CLEAR));
    if (!record) {
        gD3D->deleteLight(scene->viewport, object);
        gD3D->releaseLight(object);
        return 0;
    }
    record->light = object;
    record->desc = desc;
    light->deviceLight = record;
    return 1;
}
