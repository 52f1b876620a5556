#include "engine3d/r3d_device.h"

// First form: the 3-D device comes with the renderer.
int32_t R3D_OpenDevice()
{
    return 1;
}
void R3D_CloseDevice() { }
