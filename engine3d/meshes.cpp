#include "engine3d/meshes.h"

#include <bit>
#include <cstdint>

#include "engine3d/b3d_base.h"
#include "engine3d/bodies.h"
#include "engine3d/instances.h"
#include "engine3d/r3d_device.h"
#include "engine3d/scene.h"

namespace {
// Spot lights: full-intensity cone, outer cone and falloff.
constexpr float kSpotTheta = 0.5233f;
constexpr float kSpotPhi = 1.57f;
constexpr float kSpotFalloff = 1.0f;
// The range of a light on an emulation device: the square root of the largest float.
constexpr float kLargestRange = std::bit_cast<float>(0x5F7FFFFFu);
} // namespace

// First form: the vertex buffers and render programs of a body's parts come with the mesh builder; until
// then an instance counts as uploaded when its body is loaded, which is the one condition the builder
// cannot do without.
int32_t R3D_BuildInstanceMesh(B3DInstance* instance)
{
    return instance && B3D_LoadBody(instance->bodyNumber) ? 1 : 0;
}

// First form: no mesh is built yet, so there is no use of one to drop.
int32_t R3D_FreeInstanceMesh(B3DInstance* instance, B3DScene*)
{
    return instance && B3D_FindLoadedBody(instance->bodyNumber) ? 1 : 0;
}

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
