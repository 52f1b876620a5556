#include "engine3d/cut_files.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine3d/b3d_base.h"
#include "engine3d/quaternions.h"
#include "engine3d/text_fields.h"

namespace {
constexpr size_t kFailureLength = 256;
char gFailure[kFailureLength];

uint32_t key_table_bytes(int32_t count)
{
    return static_cast<uint32_t>(count) * static_cast<uint32_t>(sizeof(J3DKey));
}
uint32_t row_table_bytes(int32_t count)
{
    return static_cast<uint32_t>(count) * static_cast<uint32_t>(sizeof(J3DRow));
}

void free_rows(J3DRow* rows, int32_t count)
{
    for (int32_t r = 0; r < count; ++r)
        if (rows[r].keys)
            SYS_FreeMem(rows[r].keys, key_table_bytes(rows[r].keyCount));
}

// Frees the key tables, the row table and the record of a cut that is in no table.
void free_cut_records(J3DCut* cut)
{
    if (!cut)
        return;
    if (cut->rows) {
        free_rows(cut->rows, cut->rowCount);
        SYS_FreeMem(cut->rows, row_table_bytes(cut->rowCount));
    }
    SYS_FreeMem(cut, sizeof(J3DCut));
}

// One load reads a row's keys and the cut's rows into these, then copies them into exact tables.
J3DKey gKeyScratch[kCutKeyScratch];
J3DRow gRowScratch[kCutRowScratch];

// The values a key may leave out, filled in this order once a row is read.
enum FillKind { FILL_POSITION, FILL_EXTRA, FILL_ORIENTATION, FILL_TARGET };

constexpr uint16_t kFillFlags[] = {J3DKF_NO_POSITION, J3DKF_NO_EXTRA, J3DKF_NO_ORIENTATION, J3DKF_NO_TARGET};
constexpr const char* kFillNames[] = {"position", "extra value", "orientation", "target point"};

// The words a fill writes, at the same place in every key of the row; the flags of the key being filled
// choose the orientation's words: the roll of a look-at key, the quaternion of a quaternion key, else
// the three angles.
Fixed* fill_words(J3DKey& key, FillKind kind, uint16_t form, int32_t* count)
{
    switch (kind) {
    case FILL_POSITION:
        *count = 3;
        return key.position;
    case FILL_EXTRA:
        *count = 1;
        return &key.extra;
    case FILL_TARGET:
        *count = 3;
        return key.orientation;
    case FILL_ORIENTATION:
        break;
    }
    if (form & J3DKF_LOOKAT) {
        *count = 1;
        return &key.orientation[3];
    }
    *count = (form & J3DKF_QUATERNION) ? 4 : 3;
    return key.orientation;
}

bool is_slerped(FillKind kind, uint16_t form)
{
    return kind == FILL_ORIENTATION && (form & J3DKF_QUATERNION) && !(form & J3DKF_LOOKAT);
}

// The straight line from P at time 0 to N at time T, at time t. The time sums are 64-bit, and so is the
// line's arithmetic (128-bit products), so that long rows and far-apart values never wrap; the result
// lies between P and N.
Fixed interpolate(Fixed P, Fixed N, int64_t t, int64_t T)
{
    const int64_t mid = (static_cast<int64_t>(P) + N) / 2;
    if (T == 0)
        return static_cast<Fixed>(mid);
    if (t <= 0)
        return P;
    if (t >= T)
        return N;
    const __int128 span = static_cast<int64_t>(N) - P;
    const int64_t offset = t > 65536 ? static_cast<int64_t>(span * (t - T / 2) / T)
                                     : static_cast<int64_t>(span * (2 * t - T) / (2 * T));
    return static_cast<Fixed>(mid + offset);
}

// t / T in 16.16 for the blend of two quaternions; a half when T is 0.
Fixed blend_fraction(int64_t t, int64_t T)
{
    if (T == 0)
        return kFixedOne / 2;
    const int64_t fraction = static_cast<int64_t>(static_cast<__int128>(t) * 65536 / T);
    return fraction > INT32_MAX ? INT32_MAX
                                : (fraction < INT32_MIN ? INT32_MIN : static_cast<Fixed>(fraction));
}

struct Loader {
    const char* text; // the start, for line numbers
    const char* name; // the file the text came from
    int32_t version;
    J3DCut* cut;
    int32_t rowCount;
    int32_t keyCount; // of the row being read

    int32_t line_of(const char* at) const
    {
        int32_t line = 1;
        for (const char* c = text; c < at && *c; ++c)
            line += *c == '\n';
        return line;
    }

    // Records why the load fails, at a place of the text (or none); answers false for the caller.
    __attribute__((format(printf, 3, 4))) bool reject(const char* at, const char* format, ...) const
    {
        int used = at ? std::snprintf(gFailure, kFailureLength, "%s, line %d: ", name, line_of(at))
                      : std::snprintf(gFailure, kFailureLength, "%s: ", name);
        if (used < 0 || static_cast<size_t>(used) >= kFailureLength)
            return false;
        va_list args;
        va_start(args, format);
        std::vsnprintf(gFailure + used, kFailureLength - static_cast<size_t>(used), format, args);
        va_end(args);
        return false;
    }

    bool read_int(const char** p, int32_t* value, const char* what) const
    {
        const char* next = B3D_ReadCheckedInt(*p, value);
        if (!next)
            return reject(*p, "row %d, key %d: %s is not a 32-bit integer", rowCount, keyCount, what);
        *p = next;
        return true;
    }
    bool read_short(const char** p, int16_t* value, const char* what) const
    {
        const char* next = B3D_ReadCheckedShort(*p, value);
        if (!next)
            return reject(*p, "row %d, key %d: %s is not a 16-bit integer", rowCount, keyCount, what);
        *p = next;
        return true;
    }
    bool read_fixed(const char** p, Fixed* value, const char* what) const
    {
        const char* next = B3D_ReadDecimal(*p, value);
        if (!next)
            return reject(*p, "row %d, key %d: %s is not a decimal below %d in size", rowCount, keyCount,
                what, kMaxDecimalMagnitude);
        *p = next;
        return true;
    }

    // One key, after its '{', up to and with its '}'.
    bool read_key(const char** p, J3DKey* key, bool first)
    {
        *key = {};
        key->cut = cut;
        uint16_t flags = J3DKF_VERSION1;
        if (version >= 2) {
            int16_t fileFlags = 0;
            if (!read_short(p, &fileFlags, "the flags"))
                return false;
            flags = static_cast<uint16_t>(static_cast<uint16_t>(fileFlags) | J3DKF_SPLINE);
        }
        if (!(flags & J3DKF_NO_POSITION)) {
            static const char* const kNames[] = {"position x", "position y", "position z"};
            for (int i = 0; i < 3; ++i)
                if (!read_int(p, &key->position[i], kNames[i]))
                    return false;
        }
        Fixed* o = key->orientation;
        if (flags & J3DKF_LOOKAT) {
            if (!(flags & J3DKF_NO_TARGET)) {
                static const char* const kNames[] = {"target x", "target y", "target z"};
                for (int i = 0; i < 3; ++i)
                    if (!read_int(p, &o[i], kNames[i]))
                        return false;
            }
            if (!(flags & J3DKF_NO_ORIENTATION)) {
                if (!read_fixed(p, &o[3], "the roll"))
                    return false;
                o[3] = -o[3];
            }
        } else if (flags & J3DKF_NO_ORIENTATION) {
            // A row's first quaternion key without a rotation starts from none: angle 0 about (-1, 0, 0).
            if (first && (flags & J3DKF_QUATERNION)) {
                o[0] = 0;
                o[1] = -kFixedOne;
                flags = static_cast<uint16_t>(flags & ~J3DKF_NO_ORIENTATION);
            }
        } else if (flags & J3DKF_QUATERNION) {
            static const char* const kNames[] = {"the angle", "axis x", "axis y", "axis z"};
            for (int i = 0; i < 4; ++i)
                if (!read_fixed(p, &o[i], kNames[i]))
                    return false;
            // The axis is kept negated, so that the rotation turns the way the game has always turned it.
            for (int i = 1; i < 4; ++i)
                o[i] = -o[i];
        } else {
            static const char* const kNames[] = {"angle a", "angle b", "angle c"};
            for (int i = 0; i < 3; ++i)
                if (!read_fixed(p, &o[i], kNames[i]))
                    return false;
        }
        if (version >= 3 && !(flags & J3DKF_NO_EXTRA) && !read_int(p, &key->extra, "the extra value"))
            return false;
        if (!read_int(p, &key->duration, "the duration"))
            return false;
        if (!read_short(p, &key->nextKey, "the next key"))
            return false;
        key->flags = flags;
        int32_t closed = 0;
        *p = B3D_ReadOptionalChar(*p, '}', &closed);
        if (!closed)
            return reject(*p, "row %d, key %d: the key needs its '}' after the next key", rowCount, keyCount);
        return true;
    }

    // Every next key must be -1 or a key of the row, so that the fills and the jobs stay in the table.
    bool check_links(const J3DKey* keys, int32_t count) const
    {
        for (int32_t k = 0; k < count; ++k) {
            const int16_t next = keys[k].nextKey;
            if (next != -1 && (next < 0 || next >= count))
                return reject(nullptr,
                    "row %d, key %d: the next key %d is neither -1 nor one of the row's %d keys", rowCount, k,
                    next, count);
        }
        return true;
    }

    // Each quaternion key of the file turns relative to the quaternion key before it; stored, every
    // quaternion is absolute.
    static void accumulate_quaternions(J3DKey* keys, int32_t count)
    {
        Fixed acc[4] = {kFixedOne, 0, 0, 0};
        for (int32_t k = 0; k < count; ++k) {
            J3DKey& key = keys[k];
            if ((key.flags & J3DKF_QUATERNION) && !(key.flags & (J3DKF_FINAL | J3DKF_NO_ORIENTATION))) {
                Fixed q[4];
                J3D_QuatFromAxisAngle(key.orientation, q);
                J3D_QuatMultiply(acc, q, acc);
                for (int i = 0; i < 4; ++i)
                    key.orientation[i] = acc[i];
            }
        }
        for (int32_t k = 0; k < count; ++k)
            keys[k].flags |= J3DKF_FINAL;
    }

    // Gives every key that leaves the kind's value out the value on the line, in time along the next
    // keys, from the key before it in the table (p) to the first following key that gives it (n). Both
    // walks are bounded by the key count, so rings of keys cannot hold the load.
    bool fill(J3DKey* keys, int32_t count, FillKind kind) const
    {
        const uint16_t flag = kFillFlags[kind];
        for (int32_t i = 0; i < count; ++i) {
            J3DKey& key = keys[i];
            if (!(key.flags & flag))
                continue;
            const uint16_t form = key.flags;
            int32_t words = 0;
            Fixed* out = fill_words(key, kind, form, &words);
            if (i == 0) {
                // The first key has no key before it to take the value from: it starts from no offset
                // and no rotation.
                for (int32_t w = 0; w < words; ++w)
                    out[w] = 0;
                if (is_slerped(kind, form))
                    out[0] = kFixedOne;
                key.flags = static_cast<uint16_t>(key.flags & ~flag);
                continue;
            }
            const int32_t p = i - 1;
            int64_t t = 0;
            int32_t steps = 0;
            for (int32_t at = p; at != i; at = keys[at].nextKey) {
                if (at < 0 || steps++ >= count)
                    return reject(nullptr,
                        "row %d, key %d: it leaves out its %s, but key %d before it does not lead to it "
                        "through "
                        "the next keys",
                        rowCount, i, kFillNames[kind], p);
                t += keys[at].duration;
            }
            int64_t T = t;
            int32_t n = -1;
            steps = 0;
            for (int32_t at = i; steps < count; ++steps) {
                T += keys[at].duration;
                at = keys[at].nextKey;
                if (at < 0)
                    break;
                if (!(keys[at].flags & flag)) {
                    n = at;
                    break;
                }
            }
            int32_t unused = 0;
            const Fixed* from = fill_words(keys[p], kind, form, &unused);
            if (n < 0) {
                // No later key gives the value: the key keeps the one before it.
                for (int32_t w = 0; w < words; ++w)
                    out[w] = from[w];
            } else {
                const Fixed* to = fill_words(keys[n], kind, form, &unused);
                if (is_slerped(kind, form)) {
                    J3D_Slerp(from, to, blend_fraction(t, T), out);
                } else {
                    for (int32_t w = 0; w < words; ++w)
                        out[w] = interpolate(from[w], to[w], t, T);
                }
            }
            key.flags = static_cast<uint16_t>(key.flags & ~flag);
        }
        return true;
    }

    bool finish_keys(J3DKey* keys, int32_t count)
    {
        if (!check_links(keys, count))
            return false;
        accumulate_quaternions(keys, count);
        // A target point is left out only by look-at keys; on others the flag says nothing.
        for (int32_t k = 0; k < count; ++k)
            if (!(keys[k].flags & J3DKF_LOOKAT))
                keys[k].flags = static_cast<uint16_t>(keys[k].flags & ~J3DKF_NO_TARGET);
        return fill(keys, count, FILL_POSITION) && fill(keys, count, FILL_EXTRA)
            && fill(keys, count, FILL_ORIENTATION) && fill(keys, count, FILL_TARGET);
    }

    // One row, after its 'P'.
    bool read_row(const char** p)
    {
        J3DRow& row = gRowScratch[rowCount];
        row = {};
        keyCount = 0;
        const char* at = *p;
        if (!(*p = B3D_ReadCheckedShort(at, &row.rowId16)))
            return reject(at, "row %d: its 16-bit id after 'P' is not a 16-bit integer", rowCount);
        int32_t found = 0;
        *p = B3D_ReadOptionalChar(*p, 'B', &found);
        if (!found)
            return reject(*p, "row %d: 'B' and the 32-bit row id must follow the 16-bit id", rowCount);
        at = *p;
        if (!(*p = B3D_ReadCheckedInt(at, &row.rowId32)))
            return reject(at, "row %d: its 32-bit id after 'B' is not a 32-bit integer", rowCount);
        *p = B3D_ReadOptionalChar(*p, 'M', &found);
        if (found) {
            // The matrix is read and not used.
            for (int i = 0; i < 9; ++i) {
                Fixed dropped = 0;
                at = *p;
                if (!(*p = B3D_ReadDecimal(at, &dropped)))
                    return reject(at, "row %d: matrix decimal %d is not a decimal below %d in size", rowCount,
                        i + 1, kMaxDecimalMagnitude);
            }
        }
        for (;;) {
            *p = B3D_ReadOptionalChar(*p, '{', &found);
            if (!found)
                break;
            if (keyCount == kCutMaxKeys)
                return reject(*p, "row %d: a row holds at most %d keys", rowCount, kCutMaxKeys);
            if (!read_key(p, &gKeyScratch[keyCount], keyCount == 0))
                return false;
            ++keyCount;
        }
        if (!finish_keys(gKeyScratch, keyCount))
            return false;
        if (keyCount > 0) {
            row.keys = static_cast<J3DKey*>(B3D_AllocCutMem(key_table_bytes(keyCount), 0));
            if (!row.keys)
                return reject(nullptr, "row %d: no memory for its key table (%d keys)", rowCount, keyCount);
            std::memcpy(row.keys, gKeyScratch, key_table_bytes(keyCount));
        }
        row.keyCount = static_cast<int16_t>(keyCount);
        ++rowCount;
        return true;
    }

    bool read_cut(const char* start)
    {
        const char* p = SYS_SkipBlanks(start);
        if (std::strncmp(p, "VER:", 4) != 0)
            return reject(p, "a cut file begins with \"VER:\" and its version");
        p += 4;
        const char* at = p;
        if (!(p = B3D_ReadCheckedInt(at, &version)))
            return reject(at, "the version after \"VER:\" is not a 32-bit integer");
        for (;;) {
            int32_t found = 0;
            p = B3D_ReadOptionalChar(p, 'P', &found);
            if (!found)
                return true; // whatever follows is not read
            if (rowCount == kCutRowScratch)
                return reject(p, "a cut holds at most %d rows", kCutRowScratch);
            if (!read_row(&p))
                return false;
        }
    }
};

// The text of cut n, the packed form first while packed data files are on; its last byte (normally the
// final line end) becomes the terminator. Null when neither form gives a text.
char* load_cut_text(int32_t cutNumber, char* name, size_t nameSize, uint32_t* size)
{
    const SystemDescription* description
        = gSystemBase && gSystemBase->description ? gSystemBase->description : &gSystemDescription;
    void* block = nullptr;
    if (gSystemBase && (gSystemBase->runFlags & RUNF_PACKED)) {
        std::snprintf(name, nameSize, description->packedCutPattern, cutNumber);
        block = SYS_LoadPackedFile(name);
        if (block && gLastFileSize == 0) {
            // An empty text has no last byte to end it; the text form may still have one.
            SYS_FreeMem(block, 0);
            block = nullptr;
        }
    }
    if (!block) {
        std::snprintf(name, nameSize, description->cutPattern, cutNumber);
        block = SYS_LoadFile(name, 0); // never an empty one
        if (!block) {
            std::snprintf(gFailure, kFailureLength, "%s cannot be read: %s", name, SYS_LoadFileFailure());
            return nullptr;
        }
    }
    *size = gLastFileSize;
    auto* text = static_cast<char*>(block);
    text[*size - 1] = '\0';
    return text;
}
} // namespace

J3DCut* J3D_FindCut(int32_t cutNumber)
{
    if (!gB3DBase || !gB3DBase->cuts)
        return nullptr;
    return SYS_IdTableFindRecord<J3DCut>(gB3DBase->cuts, cutNumber);
}

J3DCut* J3D_LoadCut(int32_t cutNumber)
{
    gFailure[0] = '\0';
    if (J3DCut* cut = J3D_FindCut(cutNumber))
        return cut;
    if (!gB3DBase || !gB3DBase->cuts) {
        std::snprintf(gFailure, kFailureLength, "cut %d: the 3-D base is not open", cutNumber);
        return nullptr;
    }
    char name[64];
    uint32_t size = 0;
    char* text = load_cut_text(cutNumber, name, sizeof name, &size);
    if (!text)
        return nullptr;
    Loader loader {text, name, 0, nullptr, 0, 0};
    loader.cut = static_cast<J3DCut*>(B3D_AllocCutMem(sizeof(J3DCut), MEMF_CLEAR));
    bool ok = loader.cut ? loader.read_cut(text) : loader.reject(nullptr, "no memory for the cut");
    J3DCut* cut = loader.cut;
    if (ok && loader.rowCount > 0) {
        cut->rows = static_cast<J3DRow*>(B3D_AllocCutMem(row_table_bytes(loader.rowCount), 0));
        if (cut->rows)
            std::memcpy(cut->rows, gRowScratch, row_table_bytes(loader.rowCount));
        else
            ok = loader.reject(nullptr, "no memory for the row table (%d rows)", loader.rowCount);
    }
    if (ok) {
        cut->cutNumber = cutNumber;
        cut->rowCount = static_cast<int16_t>(loader.rowCount);
        if (SYS_IdTableAdd(gB3DBase->cuts, cutNumber, reinterpret_cast<intptr_t>(cut)) < 0)
            ok = loader.reject(nullptr, "no memory to enter it in the cut table");
    }
    SYS_FreeMem(text, size);
    if (!ok) {
        // Nothing of a failed load stays: the rows read so far, their keys and the record go back.
        // Once the row table holds the rows, the records free them; before, the scratch rows do.
        if (!cut || !cut->rows)
            free_rows(gRowScratch, loader.rowCount);
        free_cut_records(cut);
        return nullptr;
    }
    return cut;
}

const char* J3D_CutLoadFailure()
{
    return gFailure;
}

void J3D_FreeCut(J3DCut* cut)
{
    if (!cut)
        return;
    if (J3D_FindCut(cut->cutNumber) == cut)
        SYS_IdTableRemove(gB3DBase->cuts, cut->cutNumber);
    free_cut_records(cut);
}

void J3D_FreeAllCuts()
{
    IdTable* table = gB3DBase ? gB3DBase->cuts : nullptr;
    if (!table || !table->buckets)
        return;
    // The buckets are walked directly: cut 0 is a key of its own, which the key iteration (where 0
    // starts and ends) would pass over. Each node goes by its own key, whatever cut it holds.
    for (uint32_t b = 0; b < table->size; ++b)
        while (IdTableNode* node = table->buckets[b])
            free_cut_records(reinterpret_cast<J3DCut*>(SYS_IdTableRemove(table, node->key)));
}

int32_t J3D_FindRow(const J3DCut* cut, int32_t rowId32)
{
    if (!cut)
        return -1;
    for (int32_t r = cut->rowCount - 1; r >= 0; --r)
        if (cut->rows[r].rowId32 == rowId32)
            return r;
    return -1;
}

int32_t J3D_FindRowS(const J3DCut* cut, int16_t rowId16)
{
    if (!cut)
        return -1;
    for (int32_t r = cut->rowCount - 1; r >= 0; --r)
        if (cut->rows[r].rowId16 == rowId16)
            return r;
    return -1;
}

J3DRowActor J3D_RowActor(int32_t rowId32)
{
    if (rowId32 < 0)
        return J3DRA_CAMERA;
    if (rowId32 >= 1000 && rowId32 <= 3999)
        return J3DRA_LIGHT;
    return J3DRA_BODY;
}

J3DLightCode J3D_DecodeLightCode(int32_t rowId32)
{
    J3DLightCode light {};
    if (J3D_RowActor(rowId32) != J3DRA_LIGHT)
        return light;
    if (rowId32 >= 3000) {
        light.code = rowId32 - 3000;
        light.spot = true;
    } else if (rowId32 >= 2000) {
        light.code = rowId32 - 2000;
        light.flares = true;
    } else {
        light.code = rowId32 - 1000;
    }
    light.red = light.code / 100 * 255 / 9;
    light.green = light.code / 10 % 10 * 255 / 9;
    light.blue = light.code % 10 * 255 / 9;
    return light;
}

void J3D_SetCutOrigin(J3DCut* cut, const Fixed position[3])
{
    if (!cut || !position)
        return;
    if (!(cut->placementFlags & J3DCF_PLACED)) {
        std::fill_n(cut->placementRotation, 9, 0);
        cut->placementRotation[0] = cut->placementRotation[4] = cut->placementRotation[8] = kFixedOne;
        cut->placementFlags |= J3DCF_PLACED;
    }
    std::copy_n(position, 3, cut->placementOffset);
}

void J3D_SetCutRotation(J3DCut* cut, const Fixed rotation[9])
{
    if (!cut || !rotation)
        return;
    if (!(cut->placementFlags & J3DCF_PLACED)) {
        std::fill_n(cut->placementOffset, 3, 0);
        cut->placementFlags |= J3DCF_PLACED;
    }
    std::copy_n(rotation, 9, cut->placementRotation);
}
