#pragma once
// A direction to the yaw and pitch that face it, in 16.16 and 16-bit angles, with the same integer steps
// everywhere it is used: the matrix of (yaw, pitch, 0) has the direction as its forward row.

#include "system/services.h"

// Normalises v in place to length 1.0 and answers its yaw (0 along +z, a quarter turn along -x) and its
// pitch (a quarter turn straight up). Straight up or down, and for a zero vector, the yaw is 0 and the
// pitch a quarter turn up (down for a zero vector). On return v holds the direction turned back by the
// yaw: about (0, sine of the pitch, cosine of the pitch).
void B3D_VecToAngles(Fixed v[3], int32_t* yaw, int32_t* pitch);
