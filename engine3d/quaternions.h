#pragma once
// Rotations as quaternions of four 16.16 numbers, the scalar part first: (w, x, y, z). Cut keys store
// their orientations this way, and keyframe jobs blend between them.

#include "system/services.h"

// The quaternion of a rotation by an angle about an axis: in[0] is the angle in turns (1.0 a full turn),
// in[1..3] the axis, which need not have length 1.0. An axis of three zeros gives (1.0, 0, 0, 0). `in`
// and `out` may be the same record.
void J3D_QuatFromAxisAngle(const Fixed in[4], Fixed out[4]);
// out := p times q, scaled to length 1.0 (all zero when the product is zero). `out` may be p or q.
void J3D_QuatMultiply(const Fixed p[4], const Fixed q[4], Fixed out[4]);
// The spherical blend from q0 (t = 0) to q1 (t = 1.0), t in 16.16: below 0 answers q0, above 1.0 answers
// q1. It takes the shorter way round and does not scale the result to length 1.0. `out` may be q0 or q1.
void J3D_Slerp(const Fixed q0[4], const Fixed q1[4], Fixed t, Fixed out[4]);
