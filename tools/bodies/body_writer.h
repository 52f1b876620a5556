#pragma once
// Writes body files: the text form ("V/%05d.bod") from a description of its lines, and the packed form
// ("V/%05d.pbd") of that text through the pack tool. The description holds the values as the file gives
// them, before the loader scales the vertices, adds the vertex base to the corners and maps the materials.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine3d/services.h"

namespace bodies {

// The eleven fields of the sound line.
struct Sound {
    int16_t sample = 0;
    uint32_t flags = 0;
    int32_t outsideAngle = 0; // degrees
    int32_t insideAngle = 0;
    Fixed cone[3] = {};
    int16_t word1 = 0;
    int16_t word2 = 0;
    int32_t minDistance = 0; // whole units
    int32_t maxDistance = 0;
};

// One material line. The kind of the file's lines (1 .. 4) decides which fields are written: kind 1 the
// first eleven, kind 2 up to the additive flag, kind 3 up to reference 2, kind 4 all.
struct Material {
    int16_t number = 0;
    int16_t texture = 0; // 0: untextured
    int16_t ambient[3] = {};
    int16_t diffuse[3] = {};
    int16_t specular[3] = {};
    int16_t transparency = 0; // percent
    int16_t emissive = 0;
    int16_t power = 0;
    int16_t word15 = 0;
    bool additive = false;
    bool flag10 = false;
    bool flag8 = false;
    int16_t word17 = 0;
    int16_t reference1 = 0; // texture number, 0: none
    int16_t reference1Parameter = 0;
    int16_t reference2 = 0;
    int16_t reference2Parameter = 0;
    bool flag40 = false;
};

struct Vertex {
    int32_t x = 0, y = 0, z = 0;
    std::optional<std::vector<int32_t>> offset; // "@ ox; oy; oz;" before the vertex (three values)
};

struct Polygon {
    int32_t material = 0;
    std::vector<int32_t> corners; // as written: the loader adds the vertex base in force
    uint16_t flags = 0; // written as the terminator -(flags | 1); bit 0 is dropped
    int32_t textureValue = 0; // written with flag 0x10 and three or more corners
    std::vector<Fixed> uv; // u, v per corner, written with flag 0x8 and three or more corners
};

struct Part {
    std::optional<int32_t> base; // "@ base;" before the part
    std::vector<Polygon> polygons; // at least one
    uint32_t flags = 0;
    int32_t centreVertex = 0; // written with part flag 0x4
};

struct Group {
    int32_t leading = kFixedOne; // the body's size in the first group, the LOD threshold in later ones
    std::vector<Vertex> vertices;
    std::vector<Part> parts;
    uint32_t flags = 0;
};

struct Body {
    std::string comment; // written first, each of its lines as a comment line
    std::optional<std::string> name;
    std::optional<Sound> sound;
    int materialKind = 1; // the keyword of every material line: MATERIAL:, MATERIAL2:, 3 or 4
    std::vector<Material> materials;
    std::vector<Group> groups;
};

// The text form, ending with a line end (the loader drops the file's last byte). The writer writes any
// description, also one the loader refuses, so that such files can be made on purpose; what no file can
// hold throws std::invalid_argument: a name with ';', '/', a tab or a line end (the loader would read it
// otherwise), an offset of other than three values, texture coordinates of other than two a corner on a
// polygon that writes them, or a material kind outside 1 .. 4.
std::string write_text(const Body& body);
// The packed form of the text form. False when packing fails.
bool write_packed(const Body& body, std::string* packed);
// The binary text of a bit mask, most significant digit first ("0" for none).
std::string mask_text(uint32_t mask);
// The data file name of body n: "V/00007.bod", or with `packed` "V/00007.pbd".
std::string file_name(int32_t number, bool packed);

// A listing of a loaded body, every record and field a loader fills, for the command's output, the
// comparison of the two forms, and test messages.
std::string describe(const B3DBody& body);

} // namespace bodies
