/*
 * Turns the text of a body file into a B3DBody record and keeps the loaded bodies in the 3-D
 * base's list and number table. A load first looks in the table, then fetches the text, lets a
 * Loader parse it, frees the text and lists the result. The Loader reads name, sound, material
 * lines and detail groups in that order through shared scratch arrays, then copies each table to
 * its exact size. Because the scratch arrays and the failure message are global, one load must
 * finish before the next begins. When a step fails, its message and exit code are recorded and the
 * Loader gives back what it had taken.
 */
#include "engine3d/bodies.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine3d/b3d_base.h"
#include "engine3d/body_geometry.h"
#include "engine3d/collision.h"
#include "engine3d/materials.h"
#include "engine3d/text_fields.h"

namespace {
constexpr size_t kFailureLength = 256;
// Holds the reason of the latest failed load. load_body and B3D_ReadBodyText empty it first, so an
// empty text means that the last of these calls recorded no failure.
char gFailure[kFailureLength];
// Set together with the message by Loader::reject. 0 marks a failure that merely yields no body;
// another value is what load_body hands to P_Leave when its caller allows that.
int32_t gFailureExit;

constexpr int32_t kExitBadData = 1; // the message of a body file the program cannot go on with
constexpr int32_t kEndOfList = -99; // stands where the next part's or polygon's material would
constexpr int32_t kNameBuffer = 50; // a name keeps at most 49 characters

// The body table's key of a body number: the number plus one keeps body 0 away from the key 0. The sum
// wraps like the 32-bit word it is.
int32_t body_key(int32_t n)
{
    // Adding in unsigned arithmetic keeps the largest number from overflowing a signed integer.
    // Body 0 gets key 1, body 41 gets key 42, and -1 is the one number that would land on key 0.
    return static_cast<int32_t>(static_cast<uint32_t>(n) + 1u);
}

// Allocation and release both take their sizes from here, so a table must be freed with the same
// element type and count it was allocated with.
template<typename T> uint32_t bytes_of_table(int32_t count)
{
    return static_cast<uint32_t>(count) * static_cast<uint32_t>(sizeof(T));
}

// Takes the pointer by reference so that the owner's field ends up null and a second call does
// nothing. The count stays as it was, so a reader must not rely on it once the table is gone.
template<typename T> void free_table(T*& table, int32_t count)
{
    if (table && count > 0)
        SYS_FreeMem(table, bytes_of_table<T>(count));
    table = nullptr;
}

// Either table may be null: a polygon without corners has neither, and a load that ran out of
// memory between the two allocations leaves just the indices. cornerCount sizes both, so it must
// not change while they exist.
void free_polygon_tables(B3DPolygon& polygon)
{
    if (polygon.cornerIndices)
        SYS_FreeMem(polygon.cornerIndices, bytes_of_table<int16_t>(polygon.cornerCount));
    if (polygon.corners)
        SYS_FreeMem(polygon.corners, bytes_of_table<B3DCorner>(polygon.cornerCount));
    polygon.cornerIndices = nullptr;
    polygon.corners = nullptr;
}

// The polygons of a part and their corner tables; the part record stays.
void free_part_polygons(B3DPart* part)
{
    // A scratch part whose polygons have moved to an allocated record has a null table here, which
    // keeps the moved polygons from being freed twice.
    if (!part->polygons)
        return;
    for (int32_t k = 0; k < part->polygonCount; ++k)
        free_polygon_tables(part->polygons[k]);
    free_table(part->polygons, part->polygonCount);
}

// Frees the group whatever its own use count says; free_body_records checks that count before it
// calls. Parts can be shared as well, so each is judged by its own count.
void free_group(B3DDetailGroup* group)
{
    free_table(group->vertices, group->vertexCount);
    if (group->parts) {
        for (int32_t p = 0; p < group->partCount; ++p) {
            B3DPart* part = group->parts[p];
            if (!part)
                continue; // a load that failed before every part had its record
            // A count of 2 drops to 1 and the part stays for its other holder; at 1 or less this
            // group is the last holder and the part goes with its polygons.
            if (part->useCount >= 2) {
                --part->useCount;
            } else {
                free_part_polygons(part);
                SYS_FreeMem(part, sizeof(B3DPart));
            }
        }
        free_table(group->parts, group->partCount);
    }
    SYS_FreeMem(group, sizeof(B3DDetailGroup));
}

// Everything a body holds but its place in the base's list and table, and the record itself.
void free_body_records(B3DBody* body)
{
    // Groups are counted like parts: a shared one loses one use and stays, the last holder frees
    // it. The pointer table belongs to this body alone and goes in either case.
    if (body->groups) {
        for (int32_t g = 0; g < body->groupCount; ++g) {
            B3DDetailGroup* group = body->groups[g];
            if (group->useCount >= 2)
                --group->useCount;
            else
                free_group(group);
        }
        free_table(body->groups, body->groupCount);
    }
    free_table(body->laserMounts, body->laserMountCount);
    free_table(body->engineGlows, body->engineGlowCount);
    free_table(body->glows, body->glowCount);
    free_table(body->points, body->pointCount);
    // After this the material indexes are lost, which is why B3D_FreeBody releases the materials
    // before it calls this function.
    free_table(body->materials, body->materialCount);
    SYS_FreeText(&body->name);
    if (body->collisionModel)
        B3D_FreeCollisionModel(body->collisionModel);
    SYS_FreeMem(body, sizeof(B3DBody));
}

// One load reads into these and then allocates every table at its exact size.
BodyMaterialDesc gMaterialScratch[kBodyMaxMaterials];
// The Loader's counters say how many entries of each scratch array are valid. Entries beyond a
// counter may hold stale pointers from earlier work and must not be read or freed.
B3DDetailGroup* gGroupScratch[kBodyMaxGroups];
B3DPart gPartScratch[kBodyMaxParts];
B3DPolygon gPolygonScratch[kBodyMaxPolygons];
Fixed gVertexScratch[kBodyMaxVertices][3];
int16_t gCornerIndexScratch[kBodyMaxCorners];
B3DCorner gCornerScratch[kBodyMaxCorners];

// The material lines' keywords by kind, and the fields of each kind.
constexpr const char* kMaterialKeywords[] = {"MATERIAL:", "MATERIAL2:", "MATERIAL3:", "MATERIAL4:"};
// Each kind reads a leading run of the same field table: 11 fields end after word 10, 16 add the
// additive flag, 23 reach word 21 and 24 add the last flag.
constexpr int kMaterialFields[] = {11, 16, 23, 24};

// State of one load. The counters also record ownership: when records move from scratch to an
// allocated owner, the counter or the scratch pointer is cleared, so discard can run after a
// failure at any step and free each block once.
struct Loader {
    const char* text; // the start, for line numbers
    const char* name; // the file the text came from
    int32_t number;
    B3DBody* body = nullptr;
    int32_t materialCount = 0;
    int32_t groupCount = 0; // finished groups, in gGroupScratch
    B3DDetailGroup* group = nullptr; // the group being read
    int32_t partCount = 0; // finished parts of the group, in gPartScratch
    int32_t polygonCount = 0; // polygons of the part being read, in gPolygonScratch
    int32_t meshVertices = 0; // of the part being read
    int32_t atPart = -1; // the part and polygon being read, for the messages
    int32_t atPolygon = -1;
    // Set by a material line whose first reference word is not 0; finish_body turns it into
    // B3DBF_SECOND_MESH.
    bool secondMesh = false;
    // Set when a group has a changeable part; finish_body turns it into B3DBF_PRIVATE_COPIES.
    bool privateCopies = false;

    int32_t line_of(const char* at) const
    {
        int32_t line = 1;
        for (const char* c = text; c < at && *c; ++c)
            line += *c == '\n';
        return line;
    }

    // Records why the load fails, at a place of the text (or none), with the exit code that ends the
    // program for it (0: the load only answers none); answers false for the caller.
    __attribute__((format(printf, 4, 5))) bool reject(
        const char* at, int32_t exitCode, const char* format, ...)
    {
        // Stored before the message is built, so the exit code holds even when the prefix fills
        // the buffer and the function returns early.
        gFailureExit = exitCode;
        int used = at ? std::snprintf(gFailure, kFailureLength, "%s, line %d: ", name, line_of(at))
                      : std::snprintf(gFailure, kFailureLength, "%s: ", name);
        // A prefix that failed or filled the buffer leaves no room; going on would make the
        // remaining size wrap to a huge unsigned number.
        if (used < 0 || static_cast<size_t>(used) >= kFailureLength)
            return false;
        va_list args;
        va_start(args, format);
        std::vsnprintf(gFailure + used, kFailureLength - static_cast<size_t>(used), format, args);
        va_end(args);
        return false;
    }
    // Returns false like reject, so a caller can return it directly or put it behind an or, as
    // read_name does.
    bool out_of_memory(const char* what)
    {
        return reject(nullptr, kExitOutOfMemory, "no memory for %s", what);
    }

    // Callers pass MEMF_CLEAR for records that discard may meet half filled, namely the body, a
    // group and a group's part table, and 0 for blocks they fill at once.
    void* allocate(uint32_t size, uint32_t flags) { return B3D_AllocBodyMem(size, flags); }

    // Where the reading stands, for the messages of the geometry.
    const char* place(char* out, size_t size) const
    {
        // Indexes count from 0, and groupCount, the number of finished groups, is also the index
        // of the one being read. The sixth polygon of the first group's third part gives "group 0,
        // part 2, polygon 5: ".
        if (!group)
            out[0] = '\0';
        else if (atPart < 0)
            std::snprintf(out, size, "group %d: ", groupCount);
        else if (atPolygon < 0)
            std::snprintf(out, size, "group %d, part %d: ", groupCount, atPart);
        else
            std::snprintf(out, size, "group %d, part %d, polygon %d: ", groupCount, atPart, atPolygon);
        return out;
    }

    // Moves the read position only on success, so that a failure reports the line where the bad
    // field stands. Sound and material fields pass kExitBadData; the geometry passes 0, which
    // makes a bad number there yield no body without ending the program.
    bool read_int(const char** p, int32_t* value, int32_t exitCode, const char* what)
    {
        const char* next = B3D_ReadCheckedInt(*p, value);
        if (!next) {
            char where[96];
            return reject(*p, exitCode, "%s%s is not a 32-bit integer", place(where, sizeof where), what);
        }
        *p = next;
        return true;
    }
    // Names no group or part in its message because it serves the sound and material fields, which
    // are read before the first group exists.
    bool read_short(const char** p, int16_t* value, int32_t exitCode, const char* what)
    {
        const char* next = B3D_ReadCheckedShort(*p, value);
        if (!next)
            return reject(*p, exitCode, "%s is not an integer", what);
        *p = next;
        return true;
    }
    // Reads decimals such as the sound cone's direction and the texture coordinates. Vertex
    // coordinates go through read_int instead and are scaled as a whole group later.
    bool read_fixed(const char** p, Fixed* value, int32_t exitCode, const char* what)
    {
        const char* next = B3D_ReadDecimal(*p, value);
        if (!next) {
            char where[96];
            return reject(*p, exitCode, "%s%s is not a decimal below %d in size", place(where, sizeof where),
                what, kMaxDecimalMagnitude);
        }
        *p = next;
        return true;
    }
    bool read_mask(const char** p, uint32_t* value, int32_t exitCode, const char* what)
    {
        *value = 0;
        const char* next = SYS_ReadBitMask(*p, value);
        if (!next) {
            char where[96];
            return reject(
                *p, exitCode, "%s%s must be a bit mask of 0 and 1", place(where, sizeof where), what);
        }
        *p = next;
        return true;
    }

    // SYS_CopyText makes the body's own copy, so the name outlives both this buffer and the file
    // text. free_body_records gives it back.
    bool read_name(const char** p)
    {
        char name[kNameBuffer];
        *p = SYS_ReadToken(*p, name, kNameBuffer);
        body->name = SYS_CopyText(name);
        return body->name || out_of_memory("the name");
    }

    // The chain stops at the first field that fails, and its order is the order of the file. Once
    // the keyword is present all eleven fields are required; without it they keep the zeros of the
    // cleared body.
    bool read_sound(const char** p)
    {
        constexpr int32_t e = kExitBadData;
        Fixed* cone = body->coneOrientation;
        return read_short(p, &body->soundNumber, e, "sound field 1 (the sample)")
            && read_mask(p, &body->soundFlags, e, "sound field 2 (the flags)")
            && read_int(p, &body->outsideConeAngle, e, "sound field 3 (the outside cone angle)")
            && read_int(p, &body->insideConeAngle, e, "sound field 4 (the inside cone angle)")
            && read_fixed(p, &cone[0], e, "sound field 5 (the cone's x)")
            && read_fixed(p, &cone[1], e, "sound field 6 (the cone's y)")
            && read_fixed(p, &cone[2], e, "sound field 7 (the cone's z)")
            && read_short(p, &body->soundWord1, e, "sound field 8 (the first word)")
            && read_short(p, &body->soundWord2, e, "sound field 9 (the second word)")
            && read_int(p, &body->minDistance, e, "sound field 10 (the least distance)")
            && read_int(p, &body->maxDistance, e, "sound field 11 (the largest distance)");
    }

    // The fields of one material line after its keyword, in file order, into the words they fill.
    bool read_material(const char** p, int kind, BodyMaterialDesc* desc)
    {
        // The word each field fills, in file order, or for a flag field (word -1) the flag that a value
        // other than 0 sets.
        struct Field {
            int word;
            int16_t flag;
        };
        // Field positions and word numbers differ: no field names word 11 or 16, so field 1 fills
        // word 0, field 12 fills word 12 and field 19 fills word 17. Reordering entries changes
        // how existing files are read.
        constexpr Field kFields[24] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0},
            {9, 0}, {10, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {-1, BMDF_ADDITIVE}, {-1, BMDF_FLAG10},
            {-1, BMDF_FLAG8}, {17, 0}, {18, 0}, {19, 0}, {20, 0}, {21, 0}, {-1, BMDF_FLAG40}};
        *desc = {};
        for (int f = 0; f < kMaterialFields[kind - 1]; ++f) {
            char what[64];
            // materialCount does not include the line being read yet, hence the plus one; fields
            // are counted from 1 as well.
            std::snprintf(what, sizeof what, "material line %d, field %d", materialCount + 1, f + 1);
            if (kFields[f].word >= 0) {
                if (!read_short(p, &desc->words[kFields[f].word], kExitBadData, what))
                    return false;
                continue;
            }
            int32_t value = 0;
            if (!read_int(p, &value, kExitBadData, what))
                return false;
            // The flags gather in one word, so each is added by an or and leaves the earlier ones
            // in place. A 0 adds nothing, and 1 and 7 have the same effect.
            if (value != 0)
                desc->words[kMaterialFlagsWord]
                    = static_cast<int16_t>(desc->words[kMaterialFlagsWord] | kFields[f].flag);
        }
        return true;
    }

    // The first line fixes the kind for the whole run of lines. If a MATERIAL3: line follows
    // MATERIAL: lines, the loop ends there, the geometry finds no number, and the load fails for
    // want of a detail group.
    bool read_materials(const char** p)
    {
        int kind = 1;
        // The comparison covers ten characters, the full length of the three numbered keywords.
        // With no match the kind stays 1, and the loop below then reads nothing unless the text
        // has MATERIAL: lines.
        for (int k = 4; k >= 2; --k)
            if (std::strncmp(*p, kMaterialKeywords[k - 1], 10) == 0)
                kind = k;
        const char* keyword = kMaterialKeywords[kind - 1];
        const size_t length = std::strlen(keyword);
        while (std::strncmp(*p, keyword, length) == 0) {
            *p += length;
            BodyMaterialDesc desc;
            if (!read_material(p, kind, &desc))
                return false;
            *p = SYS_SkipBlanks(*p);
            // The index found goes into the description itself. map_material hands it to polygons,
            // and B3D_FreeBody later releases it if it is 0 or more.
            desc.words[kMaterialIndexWord] = static_cast<int16_t>(R3D_FindMaterial(&desc));
            if (desc.words[kMaterialReference1Word] != 0)
                secondMesh = true;
            if (materialCount == kBodyMaxMaterials)
                return reject(
                    *p, kExitBadData, "a body file holds at most %d material lines", kBodyMaxMaterials);
            gMaterialScratch[materialCount++] = desc;
        }
        return true;
    }

    // The material a polygon's number gives it: with material lines, a number of 0 or more names the
    // table index of the first line of that number; every other number is kept as it is.
    bool map_material(const char* at, int32_t number, int16_t* material)
    {
        char where[96];
        // With lines numbered 0 and 5 that found table indexes 12 and 40, a polygon's 5 becomes
        // 40, a 7 fails the load, and -3 stays -3. Without material lines even a 7 is kept.
        if (materialCount > 0 && number >= 0) {
            for (int32_t m = 0; m < materialCount; ++m)
                if (gMaterialScratch[m].words[kMaterialNumberWord] == number) {
                    *material = gMaterialScratch[m].words[kMaterialIndexWord];
                    return true;
                }
            return reject(
                at, kExitBadData, "%smaterial %d is on no material line", place(where, sizeof where), number);
        }
        if (number < INT16_MIN || number > INT16_MAX)
            return reject(at, 0, "%sthe material number %d does not fit in 16 bits",
                place(where, sizeof where), number);
        *material = static_cast<int16_t>(number);
        return true;
    }

    // One polygon whose material number has been read, up to and with its texture coordinates.
    bool read_polygon(const char** p, const char* at, int32_t number, int32_t base, bool* changeable)
    {
        char where[96];
        if (polygonCount == kBodyMaxPolygons)
            return reject(at, kExitBadData, "%sa part holds at most %d polygons", place(where, sizeof where),
                kBodyMaxPolygons);
        // Set once the limit check has passed, so that later messages name this polygon; read_part
        // resets it before it reads the next material number.
        atPolygon = polygonCount;
        B3DPolygon& polygon = gPolygonScratch[polygonCount];
        polygon = {};
        if (!map_material(at, number, &polygon.material))
            return false;
        *changeable = *changeable || polygon.material < 0;
        int32_t corners = 0;
        int32_t terminator = 0;
        for (;;) {
            const char* cornerAt = *p;
            int32_t index = 0;
            if (!read_int(p, &index, 0, "a corner"))
                return false;
            if (index < 0) {
                terminator = index;
                break;
            }
            // The sum is formed in 64 bits, so a large index plus a large base cannot wrap round
            // into the valid range.
            const int64_t vertex = static_cast<int64_t>(index) + base;
            if (vertex >= group->vertexCount || vertex < 0)
                return reject(cornerAt, 0, "%scorner %d is vertex %lld, outside the group's %d vertices",
                    place(where, sizeof where), corners, static_cast<long long>(vertex), group->vertexCount);
            if (corners == kBodyMaxCorners)
                return reject(cornerAt, 0, "%sa polygon has at most %d corners", place(where, sizeof where),
                    kBodyMaxCorners);
            gCornerIndexScratch[corners] = static_cast<int16_t>(vertex);
            gCornerScratch[corners] = {};
            ++corners;
        }
        // The negative number that ends the corner list also carries the flags: its size with bit
        // 0 removed. -1 gives no flags, -3 gives 2 and -7 gives 6. Negating as unsigned also holds
        // for the smallest 32-bit integer.
        polygon.flags = static_cast<uint16_t>((0u - static_cast<uint32_t>(terminator)) & 0xfffeu);
        polygon.cornerCount = corners;
        // A polygon of fewer than three corners has no texture data in the file even if its flags
        // ask for it. For the others the texture value comes first, then one u and v pair per
        // corner.
        if (corners >= 3) {
            if ((polygon.flags & B3DPOLYF_TEXTURE_VALUE)
                && !read_int(p, &polygon.textureValue, 0, "the texture value"))
                return false;
            if (polygon.flags & B3DPOLYF_TEXCOORDS)
                for (int32_t i = 0; i < corners; ++i)
                    if (!read_fixed(p, &gCornerScratch[i].u, 0, "a texture u")
                        || !read_fixed(p, &gCornerScratch[i].v, 0, "a texture v"))
                        return false;
        }
        // Counts corners minus two triangles of three vertices each: 3 corners add 3, 4 add 6 and
        // 5 add 9. Anything smaller adds 2. The sum runs over the whole part.
        meshVertices += corners >= 3 ? 3 * (corners - 2) : 2;
        if (meshVertices > kBodyMaxPartMeshVertices)
            return reject(at, 0, "%sthe part's mesh would need more than %d vertices",
                place(where, sizeof where), kBodyMaxPartMeshVertices);
        if (corners > 0) {
            // If this allocation fails, polygonCount has not been raised, so discard does not
            // touch this entry. Raising it between the two allocations lets discard free the
            // indices when the corner records cannot be had.
            polygon.cornerIndices = static_cast<int16_t*>(allocate(bytes_of_table<int16_t>(corners), 0));
            if (!polygon.cornerIndices)
                return out_of_memory("a polygon's corner indices");
            std::memcpy(polygon.cornerIndices, gCornerIndexScratch, bytes_of_table<int16_t>(corners));
            ++polygonCount; // from here the scratch polygon owns its tables
            polygon.corners = static_cast<B3DCorner*>(allocate(bytes_of_table<B3DCorner>(corners), 0));
            if (!polygon.corners)
                return out_of_memory("a polygon's corner records");
            std::memcpy(polygon.corners, gCornerScratch, bytes_of_table<B3DCorner>(corners));
            // Needs the corner indices copied above and the group's vertices, which read_vertices
            // has already scaled.
            B3D_SetCornerAngles(&polygon, group->vertices);
        } else {
            ++polygonCount;
        }
        return true;
    }

    // One part whose first material number has been read, up to and with its centre vertex.
    bool read_part(const char** p, const char* at, int32_t number, int32_t base)
    {
        char where[96];
        B3DPart& part = gPartScratch[partCount];
        part = {};
        polygonCount = 0;
        meshVertices = 0;
        bool changeable = false;
        // Runs at least once, since read_group has read the first material number already. The
        // number after each polygon is either the next one's material or kEndOfList, so -99 cannot
        // serve as a material.
        for (;;) {
            if (!read_polygon(p, at, number, base, &changeable))
                return false;
            atPolygon = -1;
            at = *p;
            if (!read_int(p, &number, 0, "the next polygon's material number"))
                return false;
            if (number == kEndOfList)
                break;
        }
        uint32_t flags = 0;
        if (!read_mask(p, &flags, 0, "the part flags"))
            return false;
        // Added to the mask from the file, so a part with a negative material is marked changeable
        // whatever its flags say.
        if (changeable)
            flags |= B3DPF_CHANGEABLE;
        part.flags = flags;
        part.useCount = 1;
        part.polygons = static_cast<B3DPolygon*>(allocate(bytes_of_table<B3DPolygon>(polygonCount), 0));
        if (!part.polygons)
            return out_of_memory("a part's polygon table");
        // The copy takes over the corner tables by their pointers. polygonCount must go to 0
        // afterwards, or discard would free the same tables through both the scratch polygons and
        // the part.
        std::memcpy(
            static_cast<void*>(part.polygons), gPolygonScratch, bytes_of_table<B3DPolygon>(polygonCount));
        part.polygonCount = polygonCount;
        polygonCount = 0;
        ++partCount; // from here the scratch part owns its polygons
        for (int32_t k = 0; k < part.polygonCount; ++k) {
            B3DPolygon& polygon = part.polygons[k];
            B3D_SetPolygonNormal(&polygon, group->vertices);
            // Coordinates are made up only where the file gave none; polygons of one or two
            // corners get none.
            if (polygon.cornerCount >= 3 && !(polygon.flags & B3DPOLYF_TEXCOORDS))
                B3D_SetPlanarTexCoords(&polygon, group);
        }
        // -1 tells B3D_SetPartCentre that the file names no centre vertex. Unlike corner indexes,
        // a given centre is checked as it stands, without the vertex base.
        int32_t centre = -1;
        if (flags & B3DPF_CENTRE_VERTEX) {
            const char* centreAt = *p;
            if (!read_int(p, &centre, 0, "the centre vertex"))
                return false;
            if (centre < 0 || centre >= group->vertexCount)
                return reject(centreAt, 0, "%sthe centre vertex %d is outside the group's %d vertices",
                    place(where, sizeof where), centre, group->vertexCount);
        }
        B3D_SetPartCentre(&part, group->vertices, centre);
        atPart = -1;
        return true;
    }

    bool read_vertices(const char** p)
    {
        // An '@' with three numbers replaces the offset, which then applies to the following
        // vertices until the next '@'. After "@ 100 0 0" the vertex 5 6 7 is stored as 105 6 7.
        // Each group starts again from zero.
        Fixed offset[3] = {0, 0, 0};
        int32_t count = 0;
        for (;;) {
            int32_t found = 0;
            *p = B3D_ReadOptionalChar(*p, '@', &found);
            if (found)
                for (int i = 0; i < 3; ++i)
                    if (!read_int(p, &offset[i], 0, "a vertex offset"))
                        return false;
            const char* at = *p;
            Fixed v[3];
            for (int i = 0; i < 3; ++i)
                if (!read_int(p, &v[i], 0, "a vertex coordinate"))
                    return false;
            // Tested before the offset is added, so the end mark works under any offset. A vertex
            // at -1 -1 -1 can still be written as 0 0 0 under an offset of -1 -1 -1.
            if (v[0] == -1 && v[1] == -1 && v[2] == -1)
                break;
            if (count == kBodyMaxVertices)
                return reject(at, kExitOutOfMemory, "group %d: a group holds at most %d vertices", groupCount,
                    kBodyMaxVertices);
            for (int i = 0; i < 3; ++i)
                gVertexScratch[count][i]
                    = static_cast<Fixed>(static_cast<uint32_t>(v[i]) + static_cast<uint32_t>(offset[i]));
            ++count;
        }
        // Scaling happens in the scratch array and fills the group's extents, so the allocated
        // table receives the final coordinates.
        if (!B3D_ScaleVertices(gVertexScratch, count, group->extents))
            return reject(*p, 0, "group %d has no vertex off the origin", groupCount);
        group->vertices = static_cast<Fixed(*)[3]>(allocate(bytes_of_table<Fixed[3]>(count), 0));
        if (!group->vertices)
            return out_of_memory("a vertex table");
        std::memcpy(group->vertices, gVertexScratch, bytes_of_table<Fixed[3]>(count));
        group->vertexCount = count;
        return true;
    }

    bool finish_group()
    {
        // Set before the records exist. The part table is cleared when allocated, so free_group
        // can walk the full count and skip the entries not reached.
        group->partCount = partCount;
        if (partCount > 0) {
            group->parts = static_cast<B3DPart**>(allocate(bytes_of_table<B3DPart*>(partCount), MEMF_CLEAR));
            if (!group->parts)
                return out_of_memory("a part table");
        }
        // If memory runs out at part k, the earlier parts belong to the group and have null
        // scratch tables, while k and the later ones still own theirs. discard then frees both
        // halves without overlap.
        for (int32_t k = 0; k < partCount; ++k) {
            auto* part = static_cast<B3DPart*>(allocate(sizeof(B3DPart), 0));
            if (!part)
                return out_of_memory("a part");
            *part = gPartScratch[k];
            gPartScratch[k].polygons = nullptr; // the record owns them now
            gPartScratch[k].polygonCount = 0;
            group->parts[k] = part;
        }
        partCount = 0;
        group->useCount = 1;
        // The finished group moves to the scratch list and the current pointer is cleared, so
        // discard finds it in one place only.
        gGroupScratch[groupCount++] = group;
        group = nullptr;
        return true;
    }

    bool read_group(const char** p, int32_t leading)
    {
        group = static_cast<B3DDetailGroup*>(allocate(sizeof(B3DDetailGroup), MEMF_CLEAR));
        if (!group)
            return out_of_memory("a detail group");
        // The leading number has two meanings. With 500 before the first group and 40 before the
        // second, both get size 500; the first takes the fixed threshold and the second the
        // threshold 40.
        group->size = groupCount == 0 ? leading : gGroupScratch[0]->size;
        group->lodThreshold = groupCount == 0 ? kFirstGroupLodThreshold : leading;
        if (!read_vertices(p))
            return false;
        // An '@' before a part sets the number added to its corner indexes, and the base holds for
        // later parts of this group until changed. With base 8, corner 3 means vertex 11.
        int32_t base = 0;
        for (;;) {
            int32_t found = 0;
            *p = B3D_ReadOptionalChar(*p, '@', &found);
            if (found && !read_int(p, &base, 0, "the vertex base"))
                return false;
            const char* at = *p;
            int32_t number = 0;
            if (!read_int(p, &number, 0, "a part's first material number"))
                return false;
            if (number == kEndOfList)
                break;
            if (partCount == kBodyMaxParts)
                return reject(at, kExitOutOfMemory, "group %d: a group holds at most %d parts", groupCount,
                    kBodyMaxParts);
            atPart = partCount;
            if (!read_part(p, at, number, base))
                return false;
        }
        polygonCount = 0;
        if (!read_mask(p, &group->flags, 0, "the group flags"))
            return false;
        // Carries the changeable mark from the parts up to the group and, through privateCopies,
        // to the body. It follows the reading of the mask because that sets the whole flags word.
        for (int32_t k = 0; k < partCount; ++k)
            if (gPartScratch[k].flags & B3DPF_CHANGEABLE) {
                group->flags |= B3DGF_CHANGEABLE;
                privateCopies = true;
            }
        return finish_group();
    }

    // Each group must open with an integer. The first place that has none ends the geometry
    // without an error, so trailing text is ignored, but at least one group must have been read.
    bool read_geometry(const char** p)
    {
        while (**p) {
            int32_t leading = 0;
            const char* next = B3D_ReadCheckedInt(*p, &leading);
            if (!next)
                break; // whatever follows is not read
            if (groupCount == kBodyMaxGroups)
                return reject(*p, 0, "a body holds at most %d detail groups", kBodyMaxGroups);
            *p = next;
            if (!read_group(p, leading))
                return false;
        }
        if (groupCount == 0)
            return reject(*p, 0, "a body needs a detail group");
        return true;
    }

    bool finish_body()
    {
        body->groups
            = static_cast<B3DDetailGroup**>(allocate(bytes_of_table<B3DDetailGroup*>(groupCount), 0));
        if (!body->groups)
            return out_of_memory("the detail group table");
        // From here the body owns the groups, and groupCount goes to 0 so that discard frees them
        // through the body alone.
        std::memcpy(body->groups, gGroupScratch, bytes_of_table<B3DDetailGroup*>(groupCount));
        body->groupCount = groupCount;
        groupCount = 0; // the body owns them now
        body->number = number;
        for (int32_t g = 0; g < body->groupCount; ++g) {
            const B3DDetailGroup* detail = body->groups[g];
            for (int32_t k = 0; k < detail->partCount; ++k)
                B3D_SetPartBox(detail->parts[k], detail->vertices);
        }
        // Works on the body's own group table, so it must come after the groups are handed over. A
        // table over its limit fails the load as bad data.
        switch (B3D_FillAttachmentTables(body)) {
        case B3DAF_NONE:
            break;
        case B3DAF_LASER_MOUNTS:
            return reject(nullptr, kExitBadData, "a body has at most %d laser mounts", kBodyMaxLaserMounts);
        case B3DAF_ENGINE_GLOWS:
            return reject(
                nullptr, kExitBadData, "a body has at most %d engine glow points", kBodyMaxEngineGlows);
        case B3DAF_GLOWS:
            return reject(nullptr, kExitBadData, "a body has at most %d glow points", kBodyMaxGlows);
        case B3DAF_POINTS:
            return reject(nullptr, kExitBadData, "a body has at most %d 0x1000 points", kBodyMaxPoints);
        case B3DAF_MEMORY:
            return out_of_memory("the attachment tables");
        }
        if (materialCount > 0) {
            body->materials = static_cast<BodyMaterialDesc*>(
                allocate(bytes_of_table<BodyMaterialDesc>(materialCount), 0));
            if (!body->materials)
                return out_of_memory("the material descriptions");
            std::memcpy(body->materials, gMaterialScratch, bytes_of_table<BodyMaterialDesc>(materialCount));
            body->materialCount = materialCount;
        }
        if (privateCopies)
            body->flags |= B3DBF_PRIVATE_COPIES;
        if (secondMesh)
            body->flags |= B3DBF_SECOND_MESH;
        body->lastVariant = 0;
        return true;
    }

    // NAME: and SOUND: are optional but are looked for once and in this order. The body starts
    // cleared, so a section left out leaves its fields at zero.
    bool read_body()
    {
        body = static_cast<B3DBody*>(allocate(sizeof(B3DBody), MEMF_CLEAR));
        if (!body)
            return out_of_memory("the body");
        const char* p = SYS_SkipBlanks(text);
        if (std::strncmp(p, "NAME:", 5) == 0) {
            p += 5;
            if (!read_name(&p))
                return false;
        }
        p = SYS_SkipBlanks(p);
        if (std::strncmp(p, "SOUND:", 6) == 0) {
            p += 6;
            if (!read_sound(&p))
                return false;
        }
        p = SYS_SkipBlanks(p);
        return read_materials(&p) && read_geometry(&p) && finish_body();
    }

    // Gives back what a failed load took: the polygons of the part being read, the parts of the group
    // being read, the finished groups and the body with what it holds.
    void discard()
    {
        // Walks from the smallest pieces to the largest; each counter covers just those records
        // not yet handed to a larger owner.
        for (int32_t k = 0; k < polygonCount; ++k)
            free_polygon_tables(gPolygonScratch[k]);
        polygonCount = 0;
        for (int32_t k = 0; k < partCount; ++k)
            free_part_polygons(&gPartScratch[k]);
        partCount = 0;
        if (group)
            free_group(group);
        group = nullptr;
        for (int32_t g = 0; g < groupCount; ++g)
            free_group(gGroupScratch[g]);
        groupCount = 0;
        if (body)
            free_body_records(body);
        body = nullptr;
    }
};

// Falls back to the built-in description, so body file names can be formed even before the system
// base exists.
const SystemDescription* system_description()
{
    return gSystemBase && gSystemBase->description ? gSystemBase->description : &gSystemDescription;
}

// The text of body n, the packed form first while packed data files are on; its last byte (normally the
// final line end) becomes the terminator. Null when neither form gives a text; an empty one gives none,
// since it has no last byte.
char* load_body_text(int32_t n, char* name, uint32_t nameSize, uint32_t* size)
{
    void* block = nullptr;
    if (gSystemBase && (gSystemBase->runFlags & RUNF_PACKED)) {
        B3D_BodyFileName(n, true, name, nameSize);
        block = SYS_LoadPackedFile(name); // never an empty one either
    }
    if (!block) {
        B3D_BodyFileName(n, false, name, nameSize);
        block = SYS_LoadFile(name, 0); // never an empty one
        if (!block) {
            // Written without touching the exit code, which load_body has set to 0, so an
            // unreadable file gives no body but does not end the program.
            std::snprintf(gFailure, kFailureLength, "%s cannot be read: %s", name, SYS_LoadFileFailure());
            return nullptr;
        }
    }
    *size = gLastFileSize;
    auto* text = static_cast<char*>(block);
    // For a text of 120 bytes, byte 119 becomes the terminator. A file that lacks a final line end
    // therefore loses its last character. The size stays 120 because the block must be freed with
    // it.
    text[*size - 1] = '\0';
    return text;
}

// Returns a body that is in neither the list nor the table; entering it is left to load_body or
// B3D_AddBody. On failure all the Loader holds is given back first.
B3DBody* read_body_text(const char* text, int32_t n, const char* name)
{
    Loader loader {text, name, n};
    if (loader.read_body())
        return loader.body;
    loader.discard();
    return nullptr;
}

B3DBody* load_body(int32_t n, bool leave)
{
    gFailure[0] = '\0';
    gFailureExit = 0;
    // A number already in the table returns the same record, so repeated loads neither read the
    // file again nor create a second body.
    if (B3DBody* body = B3D_FindLoadedBody(n))
        return body;
    if (!gB3DBase) {
        std::snprintf(gFailure, kFailureLength, "body %d: the 3-D base is not open", n);
        return nullptr;
    }
    char name[64];
    uint32_t size = 0;
    char* text = load_body_text(n, name, sizeof name, &size);
    if (!text)
        return nullptr;
    B3DBody* body = read_body_text(text, n, name);
    // The body keeps no pointer into the text, and a failure message has been formatted by now, so
    // the block can go on both outcomes.
    SYS_FreeMem(text, size);
    if (body) {
        SYS_AddTail(&gB3DBase->bodies, &body->node);
        // A negative answer means the table could not take the entry. The body is then unlinked
        // and freed, so the list never keeps a body that a lookup by number cannot find.
        if (SYS_IdTableAdd(gB3DBase->bodyTable, body_key(n), reinterpret_cast<intptr_t>(body)) < 0) {
            SYS_Remove(&body->node);
            free_body_records(body);
            body = nullptr;
            std::snprintf(gFailure, kFailureLength, "%s: no memory to enter it in the body table", name);
            gFailureExit = kExitOutOfMemory;
        }
    }
    // Leaves only after the text and partial records are freed, and only for failures with an exit
    // code. The others return null even to B3D_LoadBody.
    if (!body && leave && gFailureExit != 0)
        P_Leave(gFailureExit);
    return body;
}
} // namespace

// Only the low 16 bits of the number reach the file name: 65537 names the same file as 1, and -1
// names 65535. The table key uses the full number, so such bodies are still separate records.
void B3D_BodyFileName(int32_t n, bool packed, char* name, uint32_t size)
{
    const char* pattern = system_description()->patterns[packed ? PAT_PACKED_BODY : PAT_BODY];
    std::snprintf(name, size, pattern, static_cast<int>(static_cast<uint32_t>(n) & 0xffffu));
}

// Looks in the table without loading; null means that the body is not loaded or the 3-D base is
// not open.
B3DBody* B3D_FindLoadedBody(int32_t n)
{
    if (!gB3DBase)
        return nullptr;
    return SYS_IdTableFindRecord<B3DBody>(gB3DBase->bodyTable, body_key(n));
}

// Can end the program, for instance when memory runs out or a material line is bad. It still
// returns null for an unreadable file and many geometry errors, so callers must check.
B3DBody* B3D_LoadBody(int32_t n)
{
    return load_body(n, true);
}

// Same path as B3D_LoadBody, but the exit code is only recorded. After a null the caller can ask
// B3D_BodyLoadFailure and B3D_BodyLoadExitCode for the cause.
B3DBody* B3D_TryLoadBody(int32_t n)
{
    return load_body(n, false);
}

// Reads a text already in memory, which must end with a zero byte. The file name serves only the
// messages. The table is not consulted, and the caller owns the result until it passes it to
// B3D_AddBody or B3D_FreeBody.
B3DBody* B3D_ReadBodyText(const char* text, int32_t n)
{
    gFailure[0] = '\0';
    gFailureExit = 0;
    char name[64];
    B3D_BodyFileName(n, false, name, sizeof name);
    return read_body_text(text, n, name);
}

// Points to the shared buffer, whose content the next load replaces; copy the text to keep it.
const char* B3D_BodyLoadFailure()
{
    return gFailure;
}

// 0 does not prove success, since failures that only yield no body also have it; the returned body
// or the message tells them apart.
int32_t B3D_BodyLoadExitCode()
{
    return gFailureExit;
}

// Enters a body made by B3D_ReadBodyText under its own number. It does not look for a body already
// listed with that number, so the caller has to.
void B3D_AddBody(B3DBody* body)
{
    if (!gB3DBase || !body)
        return;
    SYS_AddTail(&gB3DBase->bodies, &body->node);
    if (SYS_IdTableAdd(gB3DBase->bodyTable, body_key(body->number), reinterpret_cast<intptr_t>(body)) < 0)
        P_Leave(kExitOutOfMemory);
}

void B3D_FreeBody(B3DBody* body)
{
    if (!body)
        return;
    // Gives back the material references taken in read_materials, one for each line with a valid
    // index. This must come before free_body_records, which frees the table holding the indexes.
    for (int32_t m = 0; m < body->materialCount; ++m)
        if (body->materials[m].words[kMaterialIndexWord] >= 0)
            R3D_ReleaseMaterial(body->materials[m].words[kMaterialIndexWord]);
    // Compares the record and not just the number, so freeing an unlisted body leaves the table
    // entry of another body with the same number alone.
    if (gB3DBase && B3D_FindLoadedBody(body->number) == body)
        SYS_IdTableRemove(gB3DBase->bodyTable, body_key(body->number));
    if (body->node.next) // a body read from memory may never have been listed
        SYS_Remove(&body->node);
    free_body_records(body);
}
