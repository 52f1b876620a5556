#include "engine3d/jobs.h"

#include <cstdlib>

#include "engine3d/b3d_base.h"
#include "engine3d/cut_files.h"
#include "engine3d/instances.h"
#include "engine3d/quaternions.h"
#include "script/services.h"
#include "system/services.h"

namespace {
constexpr int64_t kMsPerSecond = 1000;
// Key distances: components from this size on are quartered first, so that three squares fit 32 bits.
constexpr int64_t kDistanceQuarterFrom = 0x6000;
// Lengths: vectors are brought below 0x600000 and then up to just under 0x180000 before squaring.
constexpr int64_t kLengthQuarterFrom = 0x600000;
constexpr int64_t kLengthGrowUpTo = 0x17ffff;
constexpr int32_t kQuarterTurn = 0x4000;
constexpr int32_t kHalfTurn = 0x8000;

Fixed saturate(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : static_cast<Fixed>(value));
}

uint64_t isqrt64(uint64_t n)
{
    uint64_t root = 0;
    for (uint64_t bit = uint64_t {1} << 62; bit; bit >>= 2) {
        const uint64_t trial = root + bit;
        root >>= 1;
        if (n >= trial) {
            n -= trial;
            root += bit;
        }
    }
    return root;
}

// The 16-bit angle of the pair (x, y), that is atan2(y, x), by octant from the arctangent table.
int32_t pair_angle(int64_t x, int64_t y)
{
    if (x == 0 && y == 0)
        return 0;
    const int64_t ax = std::abs(int64_t {x});
    const int64_t ay = std::abs(int64_t {y});
    int32_t angle
        = ay <= ax ? ArcTangentTable[(ay << 16) / ax] : kQuarterTurn - ArcTangentTable[(ax << 16) / ay];
    if (x < 0)
        angle = kHalfTurn - angle;
    if (y < 0)
        angle = -angle;
    return angle & 0xffff;
}

// The low 16 bits of an angle word as the signed 16-bit angle the jobs blend.
int32_t angle16(Fixed word)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(word)));
}

// b - a per component, held to 32 bits.
void difference(const Fixed b[3], const Fixed a[3], Fixed out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = saturate(static_cast<int64_t>(b[i]) - a[i]);
}

void velocity_between(const Fixed from[3], const Fixed to[3], int32_t duration, Fixed out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i]
            = duration > 0 ? saturate((static_cast<int64_t>(to[i]) - from[i]) * kMsPerSecond / duration) : 0;
}

// Control point 1 of a row's first segment: a third of the way from c to n.
void first_control(const Fixed c[3], const Fixed n[3], Fixed out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = saturate(c[i] + (static_cast<int64_t>(n[i]) - c[i]) / 3);
}

// Control point 1 of a later segment: from c along the tangent from prev to n, a third of |n - c| long.
void later_first_control(const Fixed prev[3], const Fixed c[3], const Fixed n[3], Fixed out[3])
{
    Fixed tangent[3];
    difference(n, prev, tangent);
    B3D_VecSetLength(tangent, J3D_KeyDistance(c, n) / 3);
    for (int i = 0; i < 3; ++i)
        out[i] = saturate(static_cast<int64_t>(c[i]) + tangent[i]);
}

// Control point 2 of the segment from c to n, with m the key after n (or none).
void second_control(const Fixed c[3], const Fixed n[3], const Fixed* m, Fixed out[3])
{
    if (!m) {
        for (int i = 0; i < 3; ++i)
            out[i] = saturate(n[i] + (static_cast<int64_t>(c[i]) - n[i]) / 3);
        return;
    }
    Fixed tangent[3];
    difference(c, m, tangent);
    B3D_VecSetLength(tangent, J3D_KeyDistance(c, n) / 3);
    for (int i = 0; i < 3; ++i)
        out[i] = saturate(static_cast<int64_t>(n[i]) + tangent[i]);
}

const J3DRow* job_row(const B3DInstance* record)
{
    const J3DCut* cut = record->job.cut;
    if (!cut || !cut->rows || record->job.row < 0 || record->job.row >= cut->rowCount)
        return nullptr;
    return &cut->rows[record->job.row];
}

// A next-key index that names a key of the row, else -1: a link out of the table ends the row there.
int16_t checked_next(const J3DRow& row, int32_t next)
{
    return next >= 0 && next < row.keyCount ? static_cast<int16_t>(next) : int16_t {-1};
}

bool valid_key(const J3DRow& row, int32_t index)
{
    return row.keys && index >= 0 && index < row.keyCount;
}

// Faces the target point of a look-at key from the position.
void look_at(const Fixed target[3], const Fixed position[3], int32_t* yaw, int32_t* pitch)
{
    Fixed direction[3];
    difference(target, position, direction);
    J3D_LookAtAngles(direction, yaw, pitch);
}

void rotation_from_orientation(B3DInstance* record)
{
    const J3DJobState& job = record->job;
    if (job.flags & J3DJ_QUATERNION)
        J3D_QuatToMatrix(job.orientation, record->rotation);
    else
        SYS_FixMatrixFromAngles(record->rotation, job.orientation[0] & 0xffff, job.orientation[1] & 0xffff,
            job.orientation[2] & 0xffff);
}

// The orientation of one key alone, at the record's position: its quaternion, the angles that face its
// target point with its roll, or its three angles.
void orient_at_key(B3DInstance* record, const J3DKey& key)
{
    J3DJobState& job = record->job;
    if (key.flags & J3DKF_QUATERNION) {
        for (int i = 0; i < 4; ++i)
            job.orientation[i] = key.orientation[i];
        job.flags |= J3DJ_QUATERNION;
    } else if (key.flags & J3DKF_LOOKAT) {
        look_at(key.orientation, record->position, &job.orientation[0], &job.orientation[1]);
        job.orientation[2] = key.orientation[3];
        job.flags &= ~J3DJ_QUATERNION;
    } else {
        for (int i = 0; i < 3; ++i)
            job.orientation[i] = angle16(key.orientation[i]);
        job.flags &= ~J3DJ_QUATERNION;
    }
    rotation_from_orientation(record);
}

// The ended flag, and the answer 1 to a task that waits for the job.
void end_job(B3DInstance* record)
{
    J3DJobState& job = record->job;
    job.flags |= J3DJ_ENDED;
    if (job.flags & J3DJ_WAITING) {
        job.flags &= ~J3DJ_WAITING;
        SE_ReplyToCaller(job.waitingSlot, job.waitingHandle, 1);
    }
}

// The job has come to a key without a next key: the record stands at it, still.
void finish_job(B3DInstance* record, const J3DCut* cut, const J3DKey& key)
{
    for (int i = 0; i < 3; ++i) {
        record->position[i] = key.position[i];
        record->velocity[i] = 0;
    }
    orient_at_key(record, key);
    J3D_ApplyCutPlacement(record, cut);
    end_job(record);
}

// The control points of the segment from key c to key n (prev the key before c, or none for a row's
// first segment), for the positions and, when either key faces a target, for the target points.
void segment_controls(B3DInstance* record, const J3DRow& row, int32_t prev, int32_t c, int32_t n)
{
    J3DJobState& job = record->job;
    const J3DKey& from = row.keys[c];
    const J3DKey& to = row.keys[n];
    const int16_t after = checked_next(row, to.nextKey);
    const J3DKey* m = after >= 0 ? &row.keys[after] : nullptr;
    if (prev < 0)
        first_control(from.position, to.position, job.positionControl[0]);
    else
        later_first_control(row.keys[prev].position, from.position, to.position, job.positionControl[0]);
    second_control(from.position, to.position, m ? m->position : nullptr, job.positionControl[1]);
    // Control points of the target are made whenever a key of the segment faces one, so that a segment
    // never blends toward the targets of an earlier one.
    if (!((from.flags | to.flags) & J3DKF_LOOKAT))
        return;
    if (prev < 0)
        first_control(from.orientation, to.orientation, job.targetControl[0]);
    else
        later_first_control(
            row.keys[prev].orientation, from.orientation, to.orientation, job.targetControl[0]);
    second_control(from.orientation, to.orientation, m ? m->orientation : nullptr, job.targetControl[1]);
}

// The time of one round of the ring of next keys that the key stands on; 0 when the links lead away
// from it (they cannot, after as many steps as the row has keys).
int64_t ring_time(const J3DRow& row, int32_t start)
{
    int64_t total = 0;
    int32_t at = start;
    for (int32_t steps = 0; steps < row.keyCount; ++steps) {
        total += row.keys[at].duration;
        at = checked_next(row, row.keys[at].nextKey);
        if (at < 0)
            return 0;
        if (at == start)
            return total;
    }
    return 0;
}

// Places and turns the record inside the segment from its current to its next key.
void place_in_segment(B3DInstance* record, const J3DRow& row)
{
    J3DJobState& job = record->job;
    const J3DKey& c = row.keys[job.currentKey];
    const J3DKey& n = row.keys[job.nextKey];
    const int64_t D = c.duration;
    const int64_t T = -static_cast<int64_t>(job.timeIntoKey); // the time left, above 0
    // The fraction of the segment still to go: 1.0 at its start, 0 at its end. A clock set back before
    // the segment began holds the record at the segment's start.
    const Fixed s = D <= 0 || T >= D ? kFixedOne : static_cast<Fixed>((T << 16) / D);
    if (c.flags & J3DKF_SPLINE) {
        J3D_BezierPoint(
            n.position, job.positionControl[1], job.positionControl[0], c.position, s, record->position);
    } else {
        for (int i = 0; i < 3; ++i)
            record->position[i] = J3D_LinearRule(c.position[i], n.position[i], T, D);
    }
    const uint16_t both = c.flags | n.flags;
    if (both & J3DKF_QUATERNION) {
        if (T < D)
            J3D_Slerp(n.orientation, c.orientation, s, job.orientation);
        else
            for (int i = 0; i < 4; ++i)
                job.orientation[i] = c.orientation[i];
        job.flags |= J3DJ_QUATERNION;
    } else if (both & J3DKF_LOOKAT) {
        Fixed direction[3];
        if (c.flags & J3DKF_SPLINE) {
            Fixed target[3];
            J3D_BezierPoint(
                n.orientation, job.targetControl[1], job.targetControl[0], c.orientation, s, target);
            difference(target, record->position, direction);
        } else {
            Fixed from[3], to[3];
            difference(c.orientation, c.position, from);
            difference(n.orientation, n.position, to);
            for (int i = 0; i < 3; ++i)
                direction[i] = J3D_LinearRule(from[i], to[i], T, D);
        }
        J3D_LookAtAngles(direction, &job.orientation[0], &job.orientation[1]);
        job.orientation[2] = J3D_LinearRule(c.orientation[3], n.orientation[3], T, D);
        job.flags &= ~J3DJ_QUATERNION;
    } else {
        for (int i = 0; i < 3; ++i)
            job.orientation[i] = J3D_LinearRule(angle16(c.orientation[i]), angle16(n.orientation[i]), T, D);
        job.flags &= ~J3DJ_QUATERNION;
    }
    rotation_from_orientation(record);
    velocity_between(c.position, n.position, c.duration, record->velocity);
    J3D_ApplyCutPlacement(record, job.cut);
}
} // namespace

int32_t J3D_GameClock()
{
    return gSystemBase ? static_cast<int32_t>(gSystemBase->gameTime) : 0;
}

int32_t J3D_JobStart(B3DInstance* record, J3DCut* cut, int32_t row)
{
    if (!record || !cut || !cut->rows || row < 0 || row >= cut->rowCount)
        return 0;
    const int32_t now = J3D_GameClock();
    J3DJobState& job = record->job;
    job.cut = cut;
    job.row = row;
    job.currentKey = 0;
    const J3DRow& keys = cut->rows[row];
    job.flags = (job.flags & ~J3DJ_ENDED) | J3DJ_RUNNING;
    if (!valid_key(keys, 0)) {
        // An empty row has no key to go to: the job ends where the record stands.
        job.nextKey = -1;
        job.segmentEnd = now;
        job.timeIntoKey = 0;
        for (Fixed& v : record->velocity)
            v = 0;
        end_job(record);
        return 1;
    }
    const J3DKey& k0 = keys.keys[0];
    job.nextKey = checked_next(keys, k0.nextKey);
    job.segmentEnd = SYS_ClockAdd(now, k0.duration);
    job.timeIntoKey = P_CmpTime(now, job.segmentEnd);
    for (int i = 0; i < 3; ++i)
        record->position[i] = k0.position[i];
    orient_at_key(record, k0);
    if (job.nextKey < 0) {
        for (Fixed& v : record->velocity)
            v = 0;
    } else {
        velocity_between(k0.position, keys.keys[job.nextKey].position, k0.duration, record->velocity);
        segment_controls(record, keys, -1, 0, job.nextKey);
    }
    J3D_ApplyCutPlacement(record, cut);
    if (job.nextKey < 0)
        end_job(record);
    return 1;
}

void J3D_JobStop(B3DInstance* record)
{
    if (record)
        end_job(record);
}

void J3D_StepJob(B3DInstance* record, int32_t now)
{
    if (!record)
        return;
    J3DJobState& job = record->job;
    if (!(job.flags & J3DJ_RUNNING) || (job.flags & J3DJ_ENDED))
        return;
    const J3DRow* row = job_row(record);
    if (!row || !valid_key(*row, job.currentKey)) {
        // The cut is gone or never had the key: the job cannot go on.
        end_job(record);
        return;
    }
    job.timeIntoKey = P_CmpTime(now, job.segmentEnd);
    if (job.timeIntoKey >= 0) {
        int32_t prev = -1;
        int32_t steps = 0;
        bool skipped = false;
        while (job.timeIntoKey >= 0) {
            if (!valid_key(*row, job.nextKey)) {
                finish_job(record, job.cut, row->keys[job.currentKey]);
                return;
            }
            if (steps == row->keyCount) {
                // As many steps as the row has keys, and no end: the job goes round a ring of keys. Whole
                // rounds are passed over at once; a ring that takes no time could never hold the job
                // inside a segment, so the job ends on it.
                const int64_t round = skipped ? 0 : ring_time(*row, job.currentKey);
                if (round <= 0) {
                    finish_job(record, job.cut, row->keys[job.currentKey]);
                    return;
                }
                job.segmentEnd
                    = SYS_ClockAdd(job.segmentEnd, static_cast<int32_t>(job.timeIntoKey / round * round));
                job.timeIntoKey = P_CmpTime(now, job.segmentEnd);
                skipped = true;
                steps = 0;
                continue;
            }
            prev = job.currentKey;
            job.currentKey = job.nextKey;
            const J3DKey& key = row->keys[job.currentKey];
            job.nextKey = checked_next(*row, key.nextKey);
            job.segmentEnd = SYS_ClockAdd(job.segmentEnd, key.duration);
            job.timeIntoKey = P_CmpTime(now, job.segmentEnd);
            ++steps;
            if (job.nextKey < 0) {
                finish_job(record, job.cut, key);
                return;
            }
        }
        segment_controls(record, *row, prev, job.currentKey, job.nextKey);
    }
    if (!valid_key(*row, job.nextKey)) {
        finish_job(record, job.cut, row->keys[job.currentKey]);
        return;
    }
    place_in_segment(record, *row);
}

void J3D_StepAllJobs()
{
    if (!gB3DBase)
        return;
    const int32_t now = J3D_GameClock();
    IdTable* table = gB3DBase->instances;
    // The following key is fetched first, so that the walk never depends on the record it handles.
    for (int32_t key = SYS_IdTableNextKey(table, 0); key;) {
        const int32_t next = SYS_IdTableNextKey(table, key);
        if (auto* record = SYS_IdTableFindRecord<B3DInstance>(table, key))
            J3D_StepJob(record, now);
        key = next;
    }
}

namespace {
template<typename F> void end_jobs_where(F matches)
{
    if (!gB3DBase)
        return;
    IdTable* table = gB3DBase->instances;
    for (int32_t key = SYS_IdTableNextKey(table, 0); key; key = SYS_IdTableNextKey(table, key)) {
        auto* record = SYS_IdTableFindRecord<B3DInstance>(table, key);
        if (!record || !record->job.cut || !matches(record->job.cut))
            continue;
        J3D_JobStop(record);
        record->job.cut = nullptr;
        record->job.row = 0;
    }
}
} // namespace

void J3D_EndJobsOnCut(const J3DCut* cut)
{
    if (cut)
        end_jobs_where([cut](const J3DCut* running) { return running == cut; });
}

void J3D_EndAllCutJobs()
{
    end_jobs_where([](const J3DCut*) { return true; });
}

Fixed J3D_LinearRule(Fixed a, Fixed b, int64_t T, int64_t D)
{
    const int64_t mid = (static_cast<int64_t>(a) + b) / 2;
    if (D == 0)
        return static_cast<Fixed>(mid);
    if (T <= 0)
        return b;
    if (T >= D)
        return a;
    const int64_t span = static_cast<int64_t>(a) - b;
    const int64_t offset = T <= 65536 ? span * (2 * T - D) / (2 * D) : span * (T - D / 2) / D;
    return saturate(mid + offset);
}

int32_t J3D_KeyDistance(const Fixed a[3], const Fixed b[3])
{
    int64_t d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = static_cast<int64_t>(a[i]) - b[i];
    int64_t factor = 1;
    while (std::abs(int64_t {d[0]}) >= kDistanceQuarterFrom
        || std::abs(int64_t {d[1]}) >= kDistanceQuarterFrom
        || std::abs(int64_t {d[2]}) >= kDistanceQuarterFrom) {
        for (int64_t& c : d)
            c /= 4;
        factor *= 4;
    }
    const auto sum = static_cast<uint32_t>(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return saturate(static_cast<int64_t>(SYS_ISqrt(sum)) * factor);
}

void B3D_VecSetLength(Fixed v[3], Fixed length)
{
    if (v[0] == 0 && v[1] == 0 && v[2] == 0)
        return;
    int64_t w[3] = {v[0], v[1], v[2]};
    auto largest_component = [&w] {
        int64_t most = 0;
        for (int64_t c : w)
            most = std::abs(int64_t {c}) > most ? std::abs(int64_t {c}) : most;
        return most;
    };
    while (largest_component() >= kLengthQuarterFrom)
        for (int64_t& c : w)
            c /= 4;
    while (largest_component() * 4 <= kLengthGrowUpTo)
        for (int64_t& c : w)
            c *= 4;
    int64_t sum = 0;
    for (int64_t c : w)
        sum += SYS_FixMul(static_cast<Fixed>(c), static_cast<Fixed>(c));
    // The 16.16 square root: the integer square root of the sum times 65536.
    const auto current = static_cast<int64_t>(isqrt64(static_cast<uint64_t>(sum) << 16));
    if (current == 0)
        return;
    for (int i = 0; i < 3; ++i)
        v[i] = saturate(w[i] * length / current);
}

void J3D_BezierPoint(
    const Fixed p3[3], const Fixed p2[3], const Fixed p1[3], const Fixed p0[3], Fixed s, Fixed out[3])
{
    const Fixed u = kFixedOne - s;
    const Fixed s2 = SYS_FixMul(s, s);
    const Fixed s3 = SYS_FixMul(s, s2);
    const Fixed c1 = 3 * SYS_FixMul(s2, u);
    const Fixed u2 = SYS_FixMul(u, u);
    const Fixed c2 = 3 * SYS_FixMul(s, u2);
    const Fixed u3 = SYS_FixMul(u, u2);
    Fixed r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = SYS_Wrap32(static_cast<int64_t>(SYS_FixMul(u3, p3[i])) + SYS_FixMul(c2, p2[i])
            + SYS_FixMul(c1, p1[i]) + SYS_FixMul(s3, p0[i]));
    for (int i = 0; i < 3; ++i)
        out[i] = r[i];
}

void J3D_QuatToMatrix(const Fixed q[4], Fixed m[9])
{
    const Fixed w = q[0], a = q[1], b = q[2], c = q[3];
    const int64_t aa = SYS_FixMul(a, a), bb = SYS_FixMul(b, b), cc = SYS_FixMul(c, c);
    const int64_t ab = SYS_FixMul(a, b), ac = SYS_FixMul(a, c), bc = SYS_FixMul(b, c);
    const int64_t wa = SYS_FixMul(w, a), wb = SYS_FixMul(w, b), wc = SYS_FixMul(w, c);
    m[0] = SYS_Wrap32(kFixedOne - 2 * bb - 2 * cc);
    m[1] = SYS_Wrap32(2 * (ab - wc));
    m[2] = SYS_Wrap32(2 * (ac + wb));
    m[3] = SYS_Wrap32(2 * (ab + wc));
    m[4] = SYS_Wrap32(kFixedOne - 2 * aa - 2 * cc);
    m[5] = SYS_Wrap32(2 * (bc - wa));
    m[6] = SYS_Wrap32(2 * (ac - wb));
    m[7] = SYS_Wrap32(2 * (bc + wa));
    m[8] = SYS_Wrap32(kFixedOne - 2 * aa - 2 * bb);
}

void J3D_LookAtAngles(const Fixed direction[3], int32_t* yaw, int32_t* pitch)
{
    const Fixed dx = direction[0], dy = direction[1], dz = direction[2];
    const int32_t y = pair_angle(dz, -static_cast<int64_t>(dx));
    // The horizontal length of the direction, seen along the yaw.
    const int64_t h = static_cast<int64_t>(SYS_FixMul(dz, SYS_FixCos(y))) - SYS_FixMul(dx, SYS_FixSin(y));
    *yaw = y;
    *pitch = pair_angle(h, dy);
}

void B3D_MatMul(const Fixed a[9], const Fixed b[9], Fixed result[9])
{
    Fixed r[9];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            int64_t sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += SYS_FixMul(a[row * 3 + k], b[k * 3 + column]);
            r[row * 3 + column] = SYS_Wrap32(sum);
        }
    for (int k = 0; k < 9; ++k)
        result[k] = r[k];
}

void J3D_ApplyCutPlacement(B3DInstance* record, const J3DCut* cut)
{
    if (!record || !cut || !(cut->placementFlags & J3DCF_PLACED))
        return;
    Fixed moved[3];
    SYS_FixVecMulMat(record->position, cut->placementRotation, moved);
    for (int i = 0; i < 3; ++i)
        record->position[i] = SYS_Wrap32(static_cast<int64_t>(moved[i]) + cut->placementOffset[i]);
    B3D_MatMul(record->rotation, cut->placementRotation, record->rotation);
    SYS_FixVecMulMat(record->velocity, cut->placementRotation, record->velocity);
}
