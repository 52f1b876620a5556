/*
 * Turns a Body description into the text of a body file, and a loaded B3DBody into a readable
 * listing. For writing, write_text checks the description, then appends the comment, name, sound,
 * materials and groups to one string in that order, with one helper for each kind of record. Each
 * helper ends its own line, and each number carries its own semicolon. write_packed hands the same
 * text to the packer, so both forms come from one source. describe goes the other way and shares
 * no formatting with the writer: it prints what the loader stored.
 */
#include "tools/bodies/body_writer.h"

#include <cstdio>
#include <stdexcept>

#include "tools/cuts/cut_writer.h"
#include "tools/mkpack/mkpack.h"

namespace bodies {
namespace {
// Closes two nested lists: the polygons of each part, then the parts of the group. A part without
// polygons would therefore start with the mark that ends the group.
constexpr int32_t kEndOfList = -99;
constexpr const char* kMaterialKeywords[] = {"MATERIAL:", "MATERIAL2:", "MATERIAL3:", "MATERIAL4:"};

std::string integer_text(int64_t value)
{
    return std::to_string(value) + ";";
}

// Puts the space before each number, so calls can be chained on one line: 3 and 4 become " 3; 4;".
void append_integers(std::string* out, std::initializer_list<int64_t> values)
{
    for (int64_t value : values)
        *out += " " + integer_text(value);
}

// Gives every line of the comment its own "/ " prefix. "a\n\nb" becomes three comment lines, the
// middle one blank, while a line end at the very end adds no further line.
void write_comment(std::string* out, const std::string& comment)
{
    size_t start = 0;
    while (start < comment.size()) {
        size_t end = comment.find('\n', start);
        if (end == std::string::npos)
            end = comment.size();
        *out += "/ " + comment.substr(start, end - start) + "\n";
        start = end + 1;
    }
}

void write_sound(std::string* out, const Sound& sound)
{
    *out += "SOUND: " + integer_text(sound.sample) + " " + mask_text(sound.flags) + ";";
    append_integers(out, {sound.outsideAngle, sound.insideAngle});
    // The cone is fixed point and goes out as decimal text, unlike the integers around it. The
    // order of these appends is the order of the fields in the line.
    for (Fixed c : sound.cone)
        *out += " " + cuts::decimal_text(c) + ";";
    append_integers(out, {sound.word1, sound.word2, sound.minDistance, sound.maxDistance});
    *out += "\n";
}

// The kinds are cumulative: each adds its numbers after those of the kind before, giving 11, 16,
// 23 or 24. The kind must be 1 to 4, since it also picks the keyword; write_text checks that
// before calling.
void write_material(std::string* out, const Material& m, int kind)
{
    *out += kMaterialKeywords[kind - 1];
    append_integers(out, {m.number, m.texture});
    for (const int16_t* colour : {m.ambient, m.diffuse, m.specular})
        append_integers(out, {colour[0], colour[1], colour[2]});
    if (kind >= 2)
        append_integers(out, {m.transparency, m.emissive, m.power, m.word15, m.additive ? 1 : 0});
    if (kind >= 3)
        append_integers(out,
            {m.flag10 ? 1 : 0, m.flag8 ? 1 : 0, m.word17, m.reference1, m.reference1Parameter, m.reference2,
                m.reference2Parameter});
    if (kind >= 4)
        append_integers(out, {m.flag40 ? 1 : 0});
    *out += "\n";
}

void write_polygon(std::string* out, const Polygon& polygon)
{
    *out += integer_text(polygon.material);
    for (int32_t corner : polygon.corners)
        *out += " " + integer_text(corner);
    *out += " " + integer_text(-static_cast<int64_t>(polygon.flags | 1u));
    // A polygon of two corners gets neither texture value nor coordinates, even if its flags ask
    // for them; the flags themselves are still written.
    if (polygon.corners.size() >= 3) {
        if (polygon.flags & B3DPOLYF_TEXTURE_VALUE)
            *out += " " + integer_text(polygon.textureValue);
        if (polygon.flags & B3DPOLYF_TEXCOORDS) {
            if (polygon.uv.size() != 2 * polygon.corners.size())
                throw std::invalid_argument(
                    "a polygon with texture coordinates needs u and v for every corner");
            for (Fixed c : polygon.uv)
                *out += " " + cuts::decimal_text(c) + ";";
        }
    }
    *out += "\n";
}

// Writes the leading number, the vertices up to a line of three -1, the parts, and last the
// group's flags behind the end mark. The leading number goes out as a raw integer, not as decimal
// text.
void write_group(std::string* out, const Group& group)
{
    *out += integer_text(group.leading) + "\n";
    for (const Vertex& v : group.vertices) {
        if (v.offset) {
            if (v.offset->size() != 3)
                throw std::invalid_argument("a vertex offset has three values");
            *out += "@";
            append_integers(out, {(*v.offset)[0], (*v.offset)[1], (*v.offset)[2]});
            *out += " ";
        }
        *out += integer_text(v.x) + " " + integer_text(v.y) + " " + integer_text(v.z) + "\n";
    }
    *out += "-1; -1; -1;\n";
    for (const Part& part : group.parts) {
        if (part.base)
            *out += "@ " + integer_text(*part.base) + "\n";
        for (const Polygon& polygon : part.polygons)
            write_polygon(out, polygon);
        *out += integer_text(kEndOfList) + " " + mask_text(part.flags) + ";";
        // The centre vertex follows the flags on the same line, and only when the flag announces
        // it.
        if (part.flags & B3DPF_CENTRE_VERTEX)
            *out += " " + integer_text(part.centreVertex);
        *out += "\n";
    }
    *out += integer_text(kEndOfList) + " " + mask_text(group.flags) + ";\n";
}
} // namespace

// Works from bit 31 down and drops zeros until the first set bit, so 0x10 gives "10000". Zero
// needs its own return, because the loop would leave the text empty.
std::string mask_text(uint32_t mask)
{
    if (mask == 0)
        return "0";
    std::string text;
    for (int bit = 31; bit >= 0; --bit)
        if (!text.empty() || (mask >> bit) & 1u)
            text += (mask >> bit) & 1u ? '1' : '0';
    return text;
}

std::string write_text(const Body& body)
{
    // Checked even when there are no materials, and before anything is built, because
    // write_material uses the kind as an array index.
    if (body.materialKind < 1 || body.materialKind > 4)
        throw std::invalid_argument("a material kind is 1, 2, 3 or 4");
    std::string out;
    write_comment(&out, body.comment);
    if (body.name) {
        if (body.name->find_first_of(";/\t\r\n") != std::string::npos)
            throw std::invalid_argument(
                "a body name holds no ';', '/', tab or line end: \"" + *body.name + "\"");
        out += "NAME:" + *body.name + ";\n";
    }
    if (body.sound)
        write_sound(&out, *body.sound);
    for (const Material& material : body.materials)
        write_material(&out, material, body.materialKind);
    for (const Group& group : body.groups)
        write_group(&out, group);
    return out;
}

// A description that cannot be written still throws here, from write_text; false means only that
// packing failed.
bool write_packed(const Body& body, std::string* packed)
{
    return mkpack::pack(write_text(body), packed);
}

std::string file_name(int32_t number, bool packed)
{
    // The engine's own function builds the name, so the tool and the engine agree on it.
    char name[32];
    B3D_BodyFileName(number, packed, name, sizeof name);
    return name;
}

namespace {
// Formats into a fixed buffer, so one call adds at most 511 characters and cuts off the rest. The
// values pass through C varargs and must match the format's types.
void line(std::string* out, const char* format, auto... values)
{
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    *out += text;
}
} // namespace

// Prints stored numbers as plain integers, fixed point included, and no pointer values, so
// listings of two separate loads can be compared as text.
std::string describe(const B3DBody& body)
{
    std::string out;
    // A null name prints as an empty string, so the listing does not tell an unnamed body from one
    // with an empty name.
    line(&out, "body %d \"%s\": %d groups, flags 0x%x, variant %d\n", body.number, body.name ? body.name : "",
        body.groupCount, body.flags, body.lastVariant);
    line(&out, "sound %d flags 0x%x cone %d %d (%d, %d, %d) words %d %d distances %d %d\n", body.soundNumber,
        body.soundFlags, body.outsideConeAngle, body.insideConeAngle, body.coneOrientation[0],
        body.coneOrientation[1], body.coneOrientation[2], body.soundWord1, body.soundWord2, body.minDistance,
        body.maxDistance);
    for (int32_t m = 0; m < body.materialCount; ++m) {
        out += "material";
        // Prints the whole word array whatever the material's kind.
        for (int16_t word : body.materials[m].words)
            line(&out, " %d", word);
        out += "\n";
    }
    for (int32_t g = 0; g < body.groupCount; ++g) {
        const B3DDetailGroup& group = *body.groups[g];
        line(&out, "group %d: size %d lod %d flags 0x%x uses %d, %d vertices, extents (%d, %d, %d)\n", g,
            group.size, group.lodThreshold, group.flags, group.useCount, group.vertexCount, group.extents[0],
            group.extents[1], group.extents[2]);
        for (int32_t v = 0; v < group.vertexCount; ++v)
            line(&out, "  vertex %d (%d, %d, %d)\n", v, group.vertices[v][0], group.vertices[v][1],
                group.vertices[v][2]);
        for (int32_t p = 0; p < group.partCount; ++p) {
            const B3DPart& part = *group.parts[p];
            line(&out,
                "  part %d: flags 0x%x, %d polygons, centre (%d, %d, %d) radius %d box (%d, %d, %d) +- (%d, "
                "%d, %d)\n",
                p, part.flags, part.polygonCount, part.centre[0], part.centre[1], part.centre[2], part.radius,
                part.boxCentre[0], part.boxCentre[1], part.boxCentre[2], part.boxHalfExtents[0],
                part.boxHalfExtents[1], part.boxHalfExtents[2]);
            for (int32_t k = 0; k < part.polygonCount; ++k) {
                const B3DPolygon& polygon = part.polygons[k];
                line(&out, "    polygon %d: material %d flags 0x%x texture value %d normal (%d, %d, %d)\n", k,
                    polygon.material, polygon.flags, polygon.textureValue, polygon.normal[0],
                    polygon.normal[1], polygon.normal[2]);
                // cornerIndices and corners run in parallel: entry c of both describes the same
                // corner.
                for (int32_t c = 0; c < polygon.cornerCount; ++c)
                    line(&out, "      corner %d: vertex %d uv (%d, %d) angle %d\n", c,
                        polygon.cornerIndices[c], polygon.corners[c].u, polygon.corners[c].v,
                        polygon.corners[c].angle);
            }
        }
    }
    // These lists belong to the whole body, so they follow the groups; an empty one adds no line.
    for (int32_t k = 0; k < body.laserMountCount; ++k) {
        const B3DLaserMount& m = body.laserMounts[k];
        line(&out, "laser mount %d: (%d, %d, %d) direction (%d, %d, %d) flags 0x%x\n", k, m.position[0],
            m.position[1], m.position[2], m.direction[0], m.direction[1], m.direction[2], m.flags);
    }
    for (int32_t k = 0; k < body.engineGlowCount; ++k) {
        const B3DEngineGlow& e = body.engineGlows[k];
        line(&out, "engine glow %d: (%d, %d, %d) size %d\n", k, e.position[0], e.position[1], e.position[2],
            e.size);
    }
    for (int32_t k = 0; k < body.glowCount; ++k)
        line(&out, "glow %d: (%d, %d, %d)\n", k, body.glows[k].position[0], body.glows[k].position[1],
            body.glows[k].position[2]);
    for (int32_t k = 0; k < body.pointCount; ++k)
        line(&out, "point %d: (%d, %d, %d)\n", k, body.points[k].position[0], body.points[k].position[1],
            body.points[k].position[2]);
    return out;
}

} // namespace bodies
