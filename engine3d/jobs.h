#pragma once
// Keyframe jobs: an instance, light or camera moved along one row of a cut by the game clock. A job
// starts at the row's first key; every frame it finds the segment (a key and its next key) that the
// clock stands in, places the record on a cubic Bezier curve through the key positions (or on the
// straight line for keys without the spline flag) and turns it by a spherical blend of quaternions, by
// facing a target point with a roll, or by blending three angles. The state lives in the instance's job
// fields; the job ends at the row's last key and answers the script task that waits for it.
//
// Times are milliseconds on the game clock's circle of 32,400,000 ms: segment ends are added with
// SYS_ClockAdd and compared with P_CmpTime, so the clock's wrap inside a segment changes nothing.

#include <cstdint>

#include "system/services.h"

struct B3DInstance;
struct J3DCut;

// The game clock the jobs run on: the SystemBase's game time, 0 without one. Tests set that field.
int32_t J3D_GameClock();

// Puts the record on row r of the cut at the game clock: the first key's position and orientation, the
// segment to the next key, the cut's placement applied. A row of one key ends the job at once, and so
// does an empty row (the record stays where it stands); a task that waits for the record's job is then
// answered 1. Answers 1, or 0 (nothing changed) without a record or cut, or for a row the cut lacks.
int32_t J3D_JobStart(B3DInstance* record, J3DCut* cut, int32_t row);
// Ends the record's job where it stands: answers a waiting task with 1 and sets the ended flag; the
// running flag stays.
void J3D_JobStop(B3DInstance* record);
// One frame of a running, unended job at the game-clock time `now`: passes every segment that is over
// (several in one frame when the clock jumped), then places and turns the record inside the segment it
// stands in, or finishes the job at the last key.
void J3D_StepJob(B3DInstance* record, int32_t now);
// J3D_StepJob on every record of the instance table, at the game clock.
void J3D_StepAllJobs();
// Ends every job that runs on the cut (their waiting tasks are answered 1) and makes them forget it, so
// that the cut can be freed.
void J3D_EndJobsOnCut(const J3DCut* cut);
// The same for every job that runs on any cut.
void J3D_EndAllCutJobs();

// Supporting geometry, all 16.16 with table trigonometry.

// The linear rule of keyframes: the value between a (at the start of a segment of duration D) and b (at
// its end) when T milliseconds of the segment are left. D = 0 gives the midpoint; T not above 0 gives b,
// T not below D gives a. 64-bit products, quotients truncated toward zero.
Fixed J3D_LinearRule(Fixed a, Fixed b, int64_t T, int64_t D);
// The distance of two key points: the integer components of a - b are divided by 4 while any is 0x6000
// or more in size, and the integer square root of their squares is multiplied back. Saturates at the
// largest int32.
int32_t J3D_KeyDistance(const Fixed a[3], const Fixed b[3]);
// Scales v in place to the 16.16 length L; a zero vector stays zero.
void B3D_VecSetLength(Fixed v[3], Fixed length);
// The point of the cubic Bezier curve from p0 (s = 1.0) through the control points p1 and p2 to p3
// (s = 0), with rounded 16.16 products. `out` may be one of the points.
void J3D_BezierPoint(
    const Fixed p3[3], const Fixed p2[3], const Fixed p1[3], const Fixed p0[3], Fixed s, Fixed out[3]);
// The rotation matrix of the quaternion (w, x, y, z).
void J3D_QuatToMatrix(const Fixed q[4], Fixed m[9]);
// The yaw (0 along +z, a quarter turn along -x) and pitch of a direction as 16-bit angles, from the
// arctangent table; a zero direction gives 0 and 0.
void J3D_LookAtAngles(const Fixed direction[3], int32_t* yaw, int32_t* pitch);
// result := a times b, each product rounded before the sum. `result` may be a or b.
void B3D_MatMul(const Fixed a[9], const Fixed b[9], Fixed result[9]);
// Only for a placed cut: the record's position becomes the placement matrix times it plus the offset,
// its rotation the rotation times the matrix, its velocity the matrix times it.
void J3D_ApplyCutPlacement(B3DInstance* record, const J3DCut* cut);
