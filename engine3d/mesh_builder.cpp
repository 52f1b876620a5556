// One part's mesh: the counting pass over its polygons, the emission of vertices and indices material by
// material, normal smoothing, vertex merging, the vertex buffer and the render program.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/body_records.h"
#include "engine3d/meshes.h"
#include "engine3d/texture_slots.h"
#include "system/services.h"

// A slot is free while bit 0x1 of its flags is clear, so the zeroed table starts out empty.
// count_polygons claims the first free slot; a failed build or the release of the mesh zeroes it
// again.
TextureAnimState gTextureAnimations[kTextureAnimations] = {};

namespace {

// The 3-D settings word, none without a system base (tools and tests that build meshes alone).
uint32_t d3d_flags()
{
    return gSystemBase ? gSystemBase->d3dFlags : 0;
}

int32_t game_time()
{
    return gSystemBase ? static_cast<int32_t>(gSystemBase->gameTime) : 0;
}

constexpr int32_t kLastMaterial = kTextureSlots - 1;
constexpr int32_t kSkipped = -1; // a polygon the mesh leaves out

// What one material of the list gets: its polygons' vertices, triangles and lines.
struct Run {
    int32_t material;
    int32_t polygons; // counted
    // The run's range in Work::vertices. emit fills it without gaps, and merge_vertices moves it
    // down as vertices drop out.
    int32_t firstVertex, vertexCount;
    // Indices count from the start of the whole vertex list, not from firstVertex; with 16 bits
    // they reach 65536 vertices at most.
    std::vector<uint16_t> triangles, lines;
};

// vertices, weights and masks run in parallel, one entry per emitted vertex. merge_vertices
// shortens vertices alone, so smooth, which reads all three, has to come first.
struct Work {
    std::vector<R3DVertex> vertices;
    std::vector<float> weights;
    std::vector<int32_t> masks;
    std::vector<Run> runs;
};

bool single_texture()
{
    // Such a device cannot lay a companion texture over the base in one draw, so the companion
    // gets a run of its own and the polygons are emitted twice.
    return gD3DCaps.maxSimultaneousTextures < 2;
}

// Finds the material's run or appends one, which keeps the list in order of first use. The pointer
// holds only until the next append, which may move the vector, so callers use it at once.
Run* run_of(std::vector<Run>& runs, int32_t material)
{
    for (Run& r : runs)
        if (r.material == material)
            return &r;
    runs.push_back({material, 0, 0, 0, {}, {}});
    return &runs.back();
}

// The effective material of every polygon (kSkipped for those left out), the list of materials in first
// use and the vertex capacity. The body's polygons stay as they are.
int32_t count_polygons(const B3DPart* part, R3DMesh* mesh, int32_t variant, std::vector<int32_t>* materials,
    std::vector<Run>* runs)
{
    int32_t capacity = 0;
    bool animated = false;
    for (int32_t p = 0; p < part->polygonCount; ++p) {
        const B3DPolygon& poly = part->polygons[p];
        int32_t m = poly.material > kLastMaterial ? 3 : poly.material;
        int32_t n = poly.cornerCount;
        int32_t vertices = n < 3 ? 2 : 3 * (n - 2);
        if (m < 0) {
            // An animated texture: the first such polygon starts it; the others are counted, not drawn.
            if (animated) {
                (*materials)[p] = kSkipped;
                capacity += vertices;
                continue;
            }
            bool movie = false;
            int32_t frame = gR3DMaterials.firstFrame(-m, &movie);
            TextureAnimState* state = nullptr;
            for (TextureAnimState& s : gTextureAnimations)
                if (!(s.flags & 0x1)) {
                    state = &s;
                    break;
                }
            // With no frame or no free slot the polygon takes material 0. animated stays false, so
            // the next polygon with a negative material tries again.
            if (frame < 0 || !state) {
                m = 0;
            } else {
                // The state stores the game time less the part's offset: at time 1000 an offset of
                // 100 gives 900.
                animated = true;
                *state = {static_cast<int16_t>(-m), static_cast<int16_t>(runs->size()),
                    game_time() - part->animationTimeOffset, frame, 0x1, 0};
                // A movie plays into the animation's frame slot; the state remembers its number.
                if (movie)
                    state->movie = gR3DMaterials.startMovie(-m, frame);
                mesh->animation = state;
                m = frame;
            }
        }
        // The second variant draws with reference1, so a polygon whose material has none is left
        // out and adds no capacity.
        if (variant == 1 && gR3DMaterials.describe(m).reference1 <= 0) {
            (*materials)[p] = kSkipped;
            continue;
        }
        (*materials)[p] = m;
        ++run_of(*runs, m)->polygons;
        capacity += vertices;
        int32_t companion = gR3DMaterials.describe(m).companion;
        if (companion > 0) {
            gR3DMaterials.markCompanion(companion);
            // The same polygons are emitted again for the companion, so they count twice: a quad
            // takes 6 + 6 = 12. A new run lands behind the material's own, where emit searches for
            // it.
            if (single_texture()) {
                ++run_of(*runs, companion)->polygons;
                capacity += vertices;
            }
        }
    }
    return capacity;
}

// Converts one corner from 16.16 fixed point to floats: 98304 at scale 1 becomes 1.5. Each corner
// starts with the normal of its polygon, which smooth may replace later.
R3DVertex corner_vertex(
    const B3DDetailGroup* group, const B3DPolygon& poly, int32_t corner, int32_t material, float scale)
{
    R3DVertex v = {};
    int32_t index = poly.cornerIndices[corner];
    // An index outside the group's vertices gives the origin instead of a read past the array.
    const Fixed* p = index >= 0 && index < group->vertexCount ? group->vertices[index] : nullptr;
    for (int k = 0; k < 3; ++k) {
        v.position[k] = p ? static_cast<float>(p[k]) * scale / 65536.0f : 0.0f;
        v.normal[k] = static_cast<float>(poly.normal[k]) / 65536.0f;
    }
    if (poly.flags & B3DPOLYF_TEXCOORDS) {
        v.uv[0] = static_cast<float>(poly.corners[corner].u) / 65536.0f;
        v.uv[1] = static_cast<float>(poly.corners[corner].v) / 65536.0f;
    } else {
        v.uv[0] = v.uv[1] = static_cast<float>(material);
    }
    return v;
}

void add_vertex(Work& w, const R3DVertex& v, float weight, int32_t mask)
{
    w.vertices.push_back(v);
    w.weights.push_back(weight);
    w.masks.push_back(mask);
}

// Splits a polygon of at least three corners into a fan around corner 0. A quad with shared fans
// gives 4 vertices and the triangles 0, 1, 2 and 0, 2, 3; without them it gives 6 vertices and the
// triangles 0, 1, 2 and 3, 4, 5.
void emit_polygon(
    Work& w, Run& run, const B3DDetailGroup* group, const B3DPolygon& poly, int32_t material, float scale)
{
    const bool reversed = d3d_flags() & D3DF_REVERSEWINDING;
    const bool shared = d3d_flags() & D3DF_SHAREFANS;
    auto vertex = [&](int32_t corner) {
        // The corner angle becomes the smoothing weight and textureValue the smoothing mask, both
        // read by smooth.
        add_vertex(w, corner_vertex(group, poly, corner, material, scale),
            static_cast<float>(poly.corners[corner].angle), poly.textureValue);
        return static_cast<uint16_t>(w.vertices.size() - 1);
    };
    auto triangle = [&](uint16_t a, uint16_t b, uint16_t c) {
        // Swapping the outer indices turns the winding round: 0, 1, 2 becomes 2, 1, 0.
        if (reversed)
            std::swap(a, c);
        run.triangles.insert(run.triangles.end(), {a, b, c});
    };
    uint16_t first = vertex(0);
    uint16_t b1 = vertex(1);
    uint16_t b2 = vertex(2);
    triangle(first, b1, b2);
    uint16_t last = b2;
    for (int32_t k = 3; k < poly.cornerCount; ++k) {
        if (shared) {
            uint16_t b = vertex(k);
            triangle(first, last, b);
            last = b;
        } else {
            // The declarators are evaluated from left to right, so the three new vertices get
            // consecutive indices in fan order.
            uint16_t a = vertex(0), b = vertex(k - 1), c = vertex(k);
            triangle(a, b, c);
        }
    }
}

void emit_line(
    Work& w, Run& run, const B3DDetailGroup* group, const B3DPolygon& poly, int32_t material, float scale)
{
    if (poly.cornerCount < 2)
        return;
    for (int32_t c = 0; c < 2; ++c)
        add_vertex(w, corner_vertex(group, poly, c, material, scale), -1.0f, 0);
    auto a = static_cast<uint16_t>(w.vertices.size() - 2);
    run.lines.insert(run.lines.end(), {a, static_cast<uint16_t>(a + 1)});
}

// Every material in list order: its polygons, then its lines; on a single-texture device a material with
// a companion a second time under the companion's entry.
void emit(Work& w, const B3DDetailGroup* group, const B3DPart* part, const std::vector<int32_t>& materials,
    float scale)
{
    // Marks the runs already filled, so that a companion's run emitted together with its base is
    // not filled again when the loop reaches it.
    std::vector<bool> emitted(w.runs.size(), false);
    for (size_t r = 0; r < w.runs.size(); ++r) {
        if (emitted[r])
            continue;
        int32_t m = w.runs[r].material;
        std::vector<size_t> targets = {r};
        int32_t companion = gR3DMaterials.describe(m).companion;
        if (companion > 0 && single_texture())
            for (size_t c = r + 1; c < w.runs.size(); ++c)
                if (w.runs[c].material == companion && !emitted[c]) {
                    targets.push_back(c);
                    break;
                }
        for (size_t t : targets) {
            Run& run = w.runs[t];
            emitted[t] = true;
            run.firstVertex = static_cast<int32_t>(w.vertices.size());
            // The test is on the base material m even when the run is the companion's, which is
            // how the companion gets its own copy of the base's polygons.
            for (int32_t p = 0; p < part->polygonCount; ++p)
                if (materials[p] == m && part->polygons[p].cornerCount >= 3)
                    emit_polygon(w, run, group, part->polygons[p], m, scale);
            for (int32_t p = 0; p < part->polygonCount; ++p)
                if (materials[p] == m && part->polygons[p].cornerCount < 3)
                    emit_line(w, run, group, part->polygons[p], m, scale);
            run.vertexCount = static_cast<int32_t>(w.vertices.size()) - run.firstVertex;
        }
    }
}

bool same_position(const R3DVertex& a, const R3DVertex& b)
{
    // Exact comparison is enough, because corners with equal fixed-point coordinates go through
    // the same conversion and give equal floats.
    return a.position[0] == b.position[0] && a.position[1] == b.position[1] && a.position[2] == b.position[2];
}

bool is_zero(const float n[3])
{
    return n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f;
}

bool negated(const float a[3], const float b[3])
{
    // Zero equals its own negation, so two zero normals pass as back to back; smooth therefore
    // asks is_zero as well.
    return a[0] == -b[0] && a[1] == -b[1] && a[2] == -b[2];
}

// Averages, weighted by corner angle, the normals of coincident vertices that share a smoothing mask,
// never across back-to-back faces. Line vertices (weight -1) take no part. The back-to-back test compares
// with the vertex's own normal as given: the running sum is scaled by the weights, so that its exact
// negation would never match and back faces would be merged in.
void smooth(Work& w)
{
    const size_t n = w.vertices.size();
    for (size_t i = 0; i < n; ++i) {
        if (w.weights[i] <= 0.0f)
            continue;
        float* ni = w.vertices[i].normal;
        float given[3] = {ni[0], ni[1], ni[2]};
        auto joins = [&](size_t j) {
            return w.weights[j] >= 0.0f && same_position(w.vertices[i], w.vertices[j])
                && (!negated(w.vertices[j].normal, given) || is_zero(given));
        };
        // The total takes in every joining vertex, whatever its mask. Vertices the mask later
        // shuts out only shorten the sum, and the normalisation below makes up for that.
        double total = w.weights[i] / 65536.0;
        int32_t k = 1;
        for (size_t j = i + 1; j < n; ++j)
            if (joins(j)) {
                total += w.weights[j] / 65536.0;
                ++k;
            }
        if (k <= 1 || total <= 0.0)
            continue;
        double own = w.weights[i] / 65536.0 / total;
        // ni points into the vertex itself, so its normal changes from here on; joins keeps
        // working because it compares with the copy in given.
        for (int c = 0; c < 3; ++c)
            ni[c] = static_cast<float>(ni[c] * own);
        std::vector<size_t> merged;
        for (size_t j = i + 1; j < n; ++j) {
            // A leading vertex with mask 0 takes all that join; otherwise one common bit is
            // needed: 6 and 2 share a bit, 4 and 2 do not.
            if (!joins(j) || !((w.masks[j] & w.masks[i]) || w.masks[i] == 0))
                continue;
            const float* nj = w.vertices[j].normal;
            double share = w.weights[j] / 65536.0 / total;
            for (int c = 0; c < 3; ++c)
                ni[c] = static_cast<float>(ni[c] + nj[c] * share);
            merged.push_back(j);
        }
        // Normals that cancel out leave a zero sum, which must not be divided by its length.
        if (!is_zero(ni)) {
            double length = std::sqrt(double(ni[0]) * ni[0] + double(ni[1]) * ni[1] + double(ni[2]) * ni[2]);
            for (int c = 0; c < 3; ++c)
                ni[c] = static_cast<float>(ni[c] / length);
        }
        // The shared normal is final only now. Weight 0 keeps the merged vertices from leading a
        // group of their own later.
        for (size_t j : merged) {
            std::memcpy(w.vertices[j].normal, ni, sizeof w.vertices[j].normal);
            w.weights[j] = 0.0f;
        }
    }
}

bool duplicate(const R3DVertex& a, const R3DVertex& b)
{
    // Positions and texture coordinates must match exactly, while normals are compared as
    // truncated 16.16 values, so that rounding in smooth does not keep vertices apart: 0.5 and
    // 0.500001 both give 32768.
    if (!same_position(a, b) || std::memcmp(a.uv, b.uv, sizeof a.uv) != 0)
        return false;
    for (int c = 0; c < 3; ++c)
        if (static_cast<int32_t>(a.normal[c] * 65536.0f) != static_cast<int32_t>(b.normal[c] * 65536.0f))
            return false;
    return true;
}

// Within each material's run, removes the vertices equal to an earlier one; answers how many went.
int32_t merge_vertices(Work& w)
{
    std::vector<int32_t> newIndex(w.vertices.size());
    std::vector<R3DVertex> kept;
    for (Run& run : w.runs) {
        // The search starts at the run's own first kept vertex, so materials share no vertices and
        // each run stays one contiguous range. A flat quad emitted as 6 vertices keeps 4, and its
        // indices 0 to 5 become 0, 1, 2, 0, 2, 3.
        int32_t first = static_cast<int32_t>(kept.size());
        for (int32_t i = run.firstVertex; i < run.firstVertex + run.vertexCount; ++i) {
            int32_t found = -1;
            for (int32_t k = first; k < static_cast<int32_t>(kept.size()); ++k)
                if (duplicate(kept[k], w.vertices[i])) {
                    found = k;
                    break;
                }
            if (found < 0) {
                found = static_cast<int32_t>(kept.size());
                kept.push_back(w.vertices[i]);
            }
            newIndex[i] = found;
        }
        run.firstVertex = first;
        run.vertexCount = static_cast<int32_t>(kept.size()) - first;
        for (uint16_t& i : run.triangles)
            i = static_cast<uint16_t>(newIndex[i]);
        for (uint16_t& i : run.lines)
            i = static_cast<uint16_t>(newIndex[i]);
    }
    auto removed = static_cast<int32_t>(w.vertices.size() - kept.size());
    w.vertices = std::move(kept);
    return removed;
}

} // namespace

// Builds everything in a local header and overwrites *mesh only on success, when it answers 1.
// Each failure answers 0, leaves *mesh and the part's pointers alone and gives back a claimed
// animation slot.
int32_t R3D_BuildPartMesh(B3DDetailGroup* group, B3DPart* part, R3DMesh* mesh, float scale, int32_t variant)
{
    if (!group || !part || !mesh || !gD3DDevice)
        return 0;
    R3DMesh header = {};
    header.part = part;
    std::vector<int32_t> materials(static_cast<size_t>(std::max(part->polygonCount, 0)), kSkipped);
    Work w;
    header.vertexCapacity = count_polygons(part, &header, variant, &materials, &w.runs);
    // The limit is checked against the capacity before merging, so a part can be refused even if
    // merging would have brought it below the limit.
    if (header.vertexCapacity == 0 || header.vertexCapacity > kBodyMaxPartMeshVertices) {
        if (header.animation)
            *header.animation = {};
        return 0;
    }
    w.vertices.reserve(header.vertexCapacity);
    emit(w, group, part, materials, scale);
    uint32_t flags = d3d_flags();
    // Bit 0x1 of the part forces smoothing even where bit 0x100 or the settings turn it off.
    // Smoothing precedes merging because corners can only merge once their normals agree.
    bool noSmoothing = (part->flags & 0x100) || !(flags & D3DF_SMOOTHING);
    if ((part->flags & 0x1) || !noSmoothing)
        smooth(w);
    if (flags & D3DF_SMOOTHING)
        merge_vertices(w);
    for (const Run& r : w.runs) {
        header.triangleCount += static_cast<int32_t>(r.triangles.size() / 3);
        header.lineCount += static_cast<int32_t>(r.lines.size() / 2);
    }
    header.vertexCount = static_cast<int32_t>(w.vertices.size());

    auto* buffer = new R3DMeshBuffer {nullptr, static_cast<uint32_t>(header.vertexCount), {}};
    void* bytes = nullptr;
    uint32_t size = 0;
    uint32_t caps = gD3DHardwareDevice ? 0 : D3DVBCAPS_SYSTEMMEMORY;
    // The empty case is tested first, so no buffer of zero vertices is requested. A part can have
    // capacity and still no vertices, since skipped animated polygons are counted too.
    if (header.vertexCount == 0
        || gD3D->createVertexBuffer(gD3DDevice, kR3DVertexFormat, buffer->vertexCount, caps, &buffer->buffer)
            != DD_OK
        || gD3D->lockVertexBuffer(buffer->buffer, &bytes, &size) != DD_OK) {
        if (buffer->buffer)
            gD3D->releaseVertexBuffer(buffer->buffer);
        delete buffer;
        if (header.animation)
            *header.animation = {};
        return 0;
    }
    std::memcpy(bytes, w.vertices.data(), std::min<size_t>(size, w.vertices.size() * sizeof(R3DVertex)));
    gD3D->unlockVertexBuffer(buffer->buffer);
    // The program is stored in the buffer record, so the header needs its buffer before
    // R3D_WriteMeshProgram runs.
    header.buffer = buffer;
    std::vector<int32_t> runMaterials;
    std::vector<const std::vector<uint16_t>*> triangles, lines;
    for (const Run& r : w.runs) {
        runMaterials.push_back(r.material);
        triangles.push_back(&r.triangles);
        lines.push_back(&r.lines);
    }
    R3D_WriteMeshProgram(&header, runMaterials, triangles, lines, variant);
    // This has to follow the copy: Direct3D does not let an optimized vertex buffer be locked
    // again.
    if (variant == 0)
        gD3D->optimizeVertexBuffer(buffer->buffer, gD3DDevice);
    // The count belongs to the caller and would otherwise be lost when the header replaces the
    // whole mesh.
    header.useCount = mesh->useCount;
    *mesh = std::move(header);
    if (variant == 1)
        part->secondMesh = mesh;
    else
        part->mesh = mesh;
    return 1;
}
