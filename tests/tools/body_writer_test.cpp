/*
 * Checks the way of a 3-D body from a description to the engine's loaded form. Descriptions are
 * built in code, parsed from a small source language or made from a font glyph, then written as
 * text or packed data into a temporary folder, from which the engine's loader reads them back. The
 * loaded body is compared field by field with the description, or its geometry is measured. Tests
 * that load bodies share a fixture that opens and closes the engine's base around each of them;
 * the tests of text and parsing alone need no engine. The last test loads the sample data tree
 * itself and checks what particular bodies must contain.
 */
#include "tools/bodies/body_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine3d/services.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "tools/bodies/body_source.h"
#include "world/world_constants.h"

namespace {
constexpr Fixed kOne = kFixedOne;

// Binary mode keeps line ends as they are in the file. A file that cannot be opened gives an empty
// string and no error, so the caller has to notice it by what follows.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A body of every kind of line: a name, a sound line, two materials of the kind, and two groups with
// offsets, a vertex base, a centre vertex and polygons of every flag. The largest coordinate of each
// group is 1.0, so the loader's scaling keeps every vertex as written.
bodies::Body every_kind(int kind)
{
    bodies::Body body;
    // The line break inside the comment matters: the second line must be written as a comment too,
    // or the loader would take its words for data.
    body.comment = "Every kind of line.\nTwo lines of comment.";
    body.name = "Every kind, with blanks";
    bodies::Sound sound;
    sound.sample = 12;
    sound.flags = 0x4001;
    sound.outsideAngle = 90;
    sound.insideAngle = 45;
    // The three components differ in size and sign, so a swapped component or a lost sign shows up
    // in the comparison.
    sound.cone[0] = kOne / 2;
    sound.cone[1] = -kOne / 4;
    sound.cone[2] = 3 * kOne + 5;
    sound.word1 = -7;
    sound.word2 = 300;
    sound.minDistance = 10;
    sound.maxDistance = 1000;
    body.sound = sound;
    body.materialKind = kind;
    // The two materials take opposite sides of most conditions: the first has no transparency and
    // sets flag10, the second has transparency 20 and sets additive and flag8. All fields are
    // filled whatever the kind, so a lower kind also shows that the fields it lacks are left out.
    for (int16_t m = 0; m < 2; ++m) {
        bodies::Material material;
        material.number = static_cast<int16_t>(5 + m);
        material.texture = static_cast<int16_t>(m == 0 ? 0 : 40);
        for (int c = 0; c < 3; ++c) {
            material.ambient[c] = static_cast<int16_t>(10 + c + m);
            material.diffuse[c] = static_cast<int16_t>(100 + c + m);
            material.specular[c] = static_cast<int16_t>(200 + c + m);
        }
        material.transparency = static_cast<int16_t>(20 * m);
        material.emissive = 30;
        material.power = 40;
        material.word15 = -50;
        material.additive = m == 1;
        material.flag10 = m == 0;
        material.flag8 = m == 1;
        material.word17 = 70;
        material.reference1 = static_cast<int16_t>(m == 1 ? 41 : 0);
        material.reference1Parameter = 80;
        material.reference2 = 42;
        material.reference2Parameter = -90;
        material.flag40 = true;
        body.materials.push_back(material);
    }
    bodies::Group first;
    first.leading = 3 * kOne;
    // The offset given with the fifth vertex stays in force for those after it, so the sixth,
    // written as 5, 6, 7, loads as 6, 8, 10. The fifth itself loads as 1, 2, 3 - 1.0, still within
    // 1.0 as the scaling requires.
    first.vertices = {{0, 0, 0, {}}, {kOne, 0, 0, {}}, {0, kOne, 0, {}}, {kOne, kOne, 0, {}},
        {0, 0, -kOne, std::vector<int32_t> {1, 2, 3}}, {5, 6, 7, {}}};
    bodies::Polygon triangle {5, {0, 1, 2}, 0, 0, {}};
    // The texture coordinates are u, v pairs in corner order, so four corners need eight numbers.
    bodies::Polygon textured {6, {0, 2, 3, 1}, 0x18, 0x21, {0, 0, 0, kOne, kOne, kOne, kOne, 0}};
    bodies::Polygon line {5, {3, 4}, 0x18, 99, {}}; // fewer than three corners: neither is written
    bodies::Polygon changeable {-3, {2, 1, 0}, 0x20, 0, {}};
    bodies::Part a;
    a.polygons = {triangle, textured};
    a.flags = 0x4 | 0x200;
    a.centreVertex = 3;
    bodies::Part b;
    // The base is added to the corner indices of the part: the line's corners 3 and 4 become
    // vertices 4 and 5, and the changeable polygon's 2, 1, 0 become 3, 2, 1.
    b.base = 1;
    b.polygons = {line, changeable};
    b.flags = 0x4000;
    first.parts = {a, b};
    first.flags = 0x30;
    bodies::Group second;
    // Only the first group's leading number is the size of the body; this one comes back as the
    // second group's detail threshold.
    second.leading = 777;
    second.vertices = {{-kOne, 0, 0, {}}, {0, kOne, 0, {}}, {0, 0, kOne, {}}};
    second.parts = {{{}, {triangle}, 0, 0}};
    second.flags = 0;
    body.groups = {first, second};
    return body;
}

// Gives each test an open engine base and a folder of its own. GoogleTest runs TearDown before it
// destroys the members, so the base is closed while the folder and the system object still exist.
// If the base does not open, the fatal check in SetUp keeps the test body from running.
struct BodyWriter : ::testing::Test {
    TempFolder folder {true};
    TestSystemBase system {0};

    void SetUp() override
    {
        SYS_BuildTrigTables();
        ASSERT_TRUE(B3D_OpenBase());
    }
    void TearDown() override { B3D_CloseBase(); }

    // Drops the body loaded under this number before loading it again, so that the file just
    // written is read and not an earlier result. A pointer from an earlier load of the same number
    // must not be used afterwards.
    B3DBody* reload(int32_t n)
    {
        B3D_FreeBody(B3D_FindLoadedBody(n));
        return B3D_TryLoadBody(n);
    }
    // Writes the text form under the file name of the number and loads it. Bodies that a test
    // needs at the same time must have different numbers, since a second load under one number
    // replaces the first.
    B3DBody* load_text(const std::string& text, int32_t n = 1)
    {
        folder.write(bodies::file_name(n, false), text);
        return reload(n);
    }
    // Takes the whole way from source through the parser and the writer to the loader. A fault in
    // the source throws from the parser, so a null result points to the loading.
    B3DBody* load_source(const std::string& source, int32_t n = 1)
    {
        return load_text(bodies::write_text(bodies::ParseSource(source)), n);
    }

    // Compares a loaded body with its description, working out what the loader derives: flags,
    // carried offsets and bases, and centres. The description must have a name and a sound,
    // because both are dereferenced unchecked. A failed ASSERT leaves only this function, so a
    // caller that goes on to use the body has to test the pointer itself.
    void expect_loads_as_written(const bodies::Body& description, const B3DBody* body)
    {
        ASSERT_TRUE(body) << B3D_BodyLoadFailure();
        EXPECT_STREQ(body->name, description.name->c_str());
        const bodies::Sound& sound = *description.sound;
        EXPECT_EQ(body->soundNumber, sound.sample);
        EXPECT_EQ(body->soundFlags, sound.flags);
        EXPECT_EQ(body->outsideConeAngle, sound.outsideAngle);
        EXPECT_EQ(body->insideConeAngle, sound.insideAngle);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(body->coneOrientation[c], sound.cone[c]);
        EXPECT_EQ(body->soundWord1, sound.word1);
        EXPECT_EQ(body->soundWord2, sound.word2);
        EXPECT_EQ(body->minDistance, sound.minDistance);
        EXPECT_EQ(body->maxDistance, sound.maxDistance);

        // The counts are checked with ASSERT here and below because the loops index the
        // description by the loaded count.
        ASSERT_EQ(body->materialCount, static_cast<int32_t>(description.materials.size()));
        const int kind = description.materialKind;
        for (int32_t m = 0; m < body->materialCount; ++m) {
            SCOPED_TRACE(m);
            const bodies::Material& d = description.materials[m];
            const int16_t* w = body->materials[m].words;
            EXPECT_EQ(w[0], d.number);
            EXPECT_EQ(w[1], d.texture);
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(w[2 + c], d.ambient[c]);
                EXPECT_EQ(w[5 + c], d.diffuse[c]);
                EXPECT_EQ(w[8 + c], d.specular[c]);
            }
            // Builds the flag word a material should get for its kind. For the second material of
            // every_kind, kind 1 expects 0, kind 2 additive and transparent, kind 3 adds flag8,
            // and kind 4 adds flag40. Transparent is no field of its own but follows from a
            // transparency other than 0.
            int16_t flags = 0;
            if (kind >= 2) {
                EXPECT_EQ(w[12], d.transparency);
                EXPECT_EQ(w[13], d.emissive);
                EXPECT_EQ(w[14], d.power);
                EXPECT_EQ(w[15], d.word15);
                flags |= d.additive ? BMDF_ADDITIVE : 0;
                flags |= d.transparency != 0 ? BMDF_TRANSPARENT : 0;
            }
            if (kind >= 3) {
                flags |= (d.flag10 ? BMDF_FLAG10 : 0) | (d.flag8 ? BMDF_FLAG8 : 0);
                EXPECT_EQ(w[17], d.word17);
                EXPECT_EQ(w[18], d.reference1);
                EXPECT_EQ(w[19], d.reference1Parameter);
                EXPECT_EQ(w[20], d.reference2);
                EXPECT_EQ(w[21], d.reference2Parameter);
            } else {
                // The description has values for these words, but kinds 1 and 2 do not carry them,
                // so they must load as 0.
                for (int k = 17; k < 22; ++k)
                    EXPECT_EQ(w[k], 0) << k;
            }
            if (kind >= 4)
                flags |= d.flag40 ? BMDF_FLAG40 : 0;
            EXPECT_EQ(w[kMaterialFlagsWord], flags);
        }

        ASSERT_EQ(body->groupCount, static_cast<int32_t>(description.groups.size()));
        for (int32_t g = 0; g < body->groupCount; ++g) {
            SCOPED_TRACE("group " + std::to_string(g));
            const bodies::Group& dg = description.groups[g];
            const B3DDetailGroup* group = body->groups[g];
            // Every group carries the size from the first group's leading number, while its
            // threshold is its own leading number, except in the first group, where it is a
            // constant. With every_kind both sizes are 3.0 and the second threshold is 777.
            EXPECT_EQ(group->size, description.groups[0].leading);
            EXPECT_EQ(group->lodThreshold, g == 0 ? kFirstGroupLodThreshold : dg.leading);
            ASSERT_EQ(group->vertexCount, static_cast<int32_t>(dg.vertices.size()));
            // The offset starts at zero in each group and then holds until another vertex brings a
            // new one.
            std::vector<int32_t> offset = {0, 0, 0};
            for (int32_t v = 0; v < group->vertexCount; ++v) {
                if (dg.vertices[v].offset)
                    offset = *dg.vertices[v].offset;
                EXPECT_EQ(group->vertices[v][0], dg.vertices[v].x + offset[0]) << v;
                EXPECT_EQ(group->vertices[v][1], dg.vertices[v].y + offset[1]) << v;
                EXPECT_EQ(group->vertices[v][2], dg.vertices[v].z + offset[2]) << v;
            }
            ASSERT_EQ(group->partCount, static_cast<int32_t>(dg.parts.size()));
            // Like the offset, the base carries over from part to part and starts again at 0 with
            // each group.
            int32_t base = 0;
            for (int32_t p = 0; p < group->partCount; ++p) {
                SCOPED_TRACE("part " + std::to_string(p));
                const bodies::Part& dp = dg.parts[p];
                const B3DPart* part = group->parts[p];
                if (dp.base)
                    base = *dp.base;
                bool changeable = false;
                ASSERT_EQ(part->polygonCount, static_cast<int32_t>(dp.polygons.size()));
                for (int32_t k = 0; k < part->polygonCount; ++k) {
                    SCOPED_TRACE("polygon " + std::to_string(k));
                    const bodies::Polygon& dq = dp.polygons[k];
                    const B3DPolygon& polygon = part->polygons[k];
                    // One negative material number is enough to make the whole part changeable.
                    changeable = changeable || dq.material < 0;
                    EXPECT_EQ(polygon.flags, dq.flags);
                    ASSERT_EQ(polygon.cornerCount, static_cast<int32_t>(dq.corners.size()));
                    for (int32_t c = 0; c < polygon.cornerCount; ++c)
                        EXPECT_EQ(polygon.cornerIndices[c], dq.corners[c] + base);
                    // A polygon of fewer than three corners has no texture fields in the file even
                    // if its flags ask for them. The line in every_kind keeps its flags 0x18, but
                    // its texture value 99 must load as 0.
                    const bool fields = dq.corners.size() >= 3;
                    EXPECT_EQ(polygon.textureValue,
                        fields && (dq.flags & B3DPOLYF_TEXTURE_VALUE) ? dq.textureValue : 0);
                    if (fields && (dq.flags & B3DPOLYF_TEXCOORDS))
                        for (int32_t c = 0; c < polygon.cornerCount; ++c) {
                            EXPECT_EQ(polygon.corners[c].u, dq.uv[2 * c]);
                            EXPECT_EQ(polygon.corners[c].v, dq.uv[2 * c + 1]);
                        }
                }
                // The loader adds the changeable flag by itself, so it is expected on top of the
                // flags that were written.
                EXPECT_EQ(part->flags, dp.flags | (changeable ? B3DPF_CHANGEABLE : 0u));
                // The centre is compared with the loaded vertex, which has its offset already
                // applied. The index counts from the start of the group; the part's base is not
                // added.
                if (dp.flags & B3DPF_CENTRE_VERTEX) {
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ(part->centre[c], group->vertices[dp.centreVertex][c]);
                }
            }
        }
    }
};

TEST_F(BodyWriter, RoundTripsEveryMaterialKindThroughTheTextForm)
{
    // The kind also serves as the body number, so the four bodies are loaded as numbers 1 to 4 and
    // do not replace each other.
    for (int kind = 1; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        const bodies::Body description = every_kind(kind);
        const B3DBody* body = load_text(bodies::write_text(description), kind);
        expect_loads_as_written(description, body);
        // The comparison above returns on a null body without ending this test, so the pointer is
        // tested again before it is used.
        ASSERT_TRUE(body);
        // The negative material makes the second part, the first group and the body changeable; a
        // reference-1 texture (kind 3 and up) gives the body its second mesh.
        EXPECT_EQ(body->groups[0]->flags, 0x30u | B3DGF_CHANGEABLE);
        EXPECT_EQ(body->groups[1]->flags, 0u);
        EXPECT_EQ(body->flags, B3DBF_PRIVATE_COPIES | (kind >= 3 ? B3DBF_SECOND_MESH : 0u));
    }
}

// Loads one description from both forms, the packed one as body 5 and the text as body 6, and
// compares the results in full through their printed descriptions.
TEST_F(BodyWriter, RoundTripsThroughThePackedForm)
{
    const bodies::Body description = every_kind(4);
    std::string packed;
    ASSERT_TRUE(bodies::write_packed(description, &packed));
    folder.write(bodies::file_name(5, true), packed);
    // The run flag makes the loader look for packed files. Body 5 exists only in that form, and
    // the flag has to be cleared again before body 6, which exists only as text, is loaded.
    system.base().runFlags = RUNF_PACKED;
    B3DBody* fromPacked = reload(5);
    expect_loads_as_written(description, fromPacked);
    system.base().runFlags = 0;
    B3DBody* fromText = load_text(bodies::write_text(description), 6);
    ASSERT_TRUE(fromPacked && fromText);
    const std::string a = bodies::describe(*fromPacked), b = bodies::describe(*fromText);
    // The comparison begins at the first blank at or after index 5, so what stands before it may
    // differ between bodies 5 and 6. Without such a blank, substr would throw.
    EXPECT_EQ(a.substr(a.find(' ', 5)), b.substr(b.find(' ', 5)));
}

// Masks are written without leading zeros, and 0 as a single digit. Each text is also read back by
// the engine's own reader, which shifts digits into the value it is given, so that value must
// start at 0.
TEST(BodyText, WritesBitMasksInBinary)
{
    const std::pair<uint32_t, const char*> cases[] = {{0, "0"}, {1, "1"}, {2, "10"}, {3, "11"},
        {0x3fff, "11111111111111"}, {0x4000, "100000000000000"}, {0x4001, "100000000000001"},
        {0x80000000u, "10000000000000000000000000000000"}, {0xffffffffu, "11111111111111111111111111111111"}};
    for (auto [mask, text] : cases) {
        EXPECT_EQ(bodies::mask_text(mask), text);
        uint32_t read = 0;
        const std::string field = bodies::mask_text(mask) + ";";
        ASSERT_TRUE(SYS_ReadBitMask(field.c_str(), &read)) << text;
        EXPECT_EQ(read, mask);
    }
}

TEST(BodyText, RefusesWhatNoFileCanHold)
{
    // Each case changes one thing in a body that can otherwise be written, so the exception can
    // only come from that change.
    auto throws
        = [](const bodies::Body& body) { EXPECT_THROW(bodies::write_text(body), std::invalid_argument); };
    // The text reader ends a field at a semicolon, starts a comment at a slash, and drops tabs and
    // line ends, so a name with one of these could not be read back unchanged.
    for (const char* name : {"a;b", "a/b", "a\tb", "a\nb", "a\rb"}) {
        bodies::Body body = every_kind(1);
        body.name = name;
        throws(body);
    }
    // The kinds just below and just above the valid range of 1 to 4.
    for (int kind : {0, 5}) {
        bodies::Body body = every_kind(1);
        body.materialKind = kind;
        throws(body);
    }
    bodies::Body offset = every_kind(1);
    // An offset needs three numbers, one for each axis.
    offset.groups[0].vertices[4].offset = std::vector<int32_t> {1, 2};
    throws(offset);
    bodies::Body uv = every_kind(1);
    // The second polygon has four corners, so taking one number away leaves seven where eight are
    // needed.
    uv.groups[0].parts[0].polygons[1].uv.pop_back();
    throws(uv);
    // A name of every other character, and one at the loader's limit, are written.
    bodies::Body fine = every_kind(1);
    // The # sign starts a comment in the source language but is an ordinary character in the text
    // form.
    fine.name = std::string(49, 'x') + " #@!";
    EXPECT_NO_THROW(bodies::write_text(fine));
}

// The number is padded to five digits and reduced to 16 bits, so 65543 names the same file as 7.
// The second argument chooses the packed form.
TEST(BodyText, NamesTheFilesOfABody)
{
    EXPECT_EQ(bodies::file_name(7, false), "V/00007.bod");
    EXPECT_EQ(bodies::file_name(7, true), "V/00007.pbd");
    EXPECT_EQ(bodies::file_name(65536 + 7, false), "V/00007.bod");
}

TEST_F(BodyWriter, WritesTheTerminatorOfEveryPolygonFlagWord)
{
    // Flags that are even come back as written; the terminator -(flags | 1) drops bit 0.
    for (uint16_t flags : {0x0, 0x2, 0x8, 0x10, 0x18, 0x20, 0x7ffe, 0x8000, 0xfffe}) {
        // Flags 0x18 are written as -(0x18 | 1) = -25 and must load as 0x18 again. Setting bit 0
        // keeps the terminator negative even for flags 0, which become -1; a plain 0 would look
        // like a corner index.
        SCOPED_TRACE(flags);
        bodies::Body body;
        bodies::Group group;
        group.vertices = {{0, 0, 0, {}}, {100, 0, 0, {}}, {0, 100, 0, {}}};
        // The texture value and the six coordinates are there for all flags, since some of the
        // flag words call for them.
        bodies::Polygon polygon {1, {0, 1, 2}, flags, 5, {0, 0, kOne, 0, 0, kOne}};
        group.parts = {{{}, {polygon}, 0, 0}};
        body.groups = {group};
        B3DBody* loaded = load_text(bodies::write_text(body));
        ASSERT_TRUE(loaded) << B3D_BodyLoadFailure();
        EXPECT_EQ(loaded->groups[0]->parts[0]->polygons[0].flags, flags);
    }
}

// Checks which way the faces look by the sign of a dot product between the face's normal and its
// direction from the centre of the part. This works because the shapes are convex and their centre
// lies inside them. With "inside" the sign must turn round for every face.
TEST_F(BodyWriter, WindsTheFacesOfClosedShapesOutward)
{
    const char* shapes[] = {"box 1 -10 -20 -30 40 50 60", "prism 1 5 30 -10 70", "cone 1 7 30 -10 70",
        "sphere 1 50 4 6", "octahedron 1 20"};
    for (const char* shape : shapes) {
        for (bool inside : {false, true}) {
            SCOPED_TRACE(std::string(shape) + (inside ? " inside" : ""));
            // The shape is moved off the origin, so the faces have to be measured from the centre
            // of the part and not from 0, 0, 0.
            const B3DBody* body = load_source(
                "group 65536\n" + std::string(shape) + (inside ? " inside" : "") + " at 5 5 5\n");
            ASSERT_TRUE(body) << B3D_BodyLoadFailure();
            const B3DDetailGroup* group = body->groups[0];
            const B3DPart* part = group->parts[0];
            for (int32_t k = 0; k < part->polygonCount; ++k) {
                const B3DPolygon& polygon = part->polygons[k];
                // The corners are summed without dividing by their count, because only the sign
                // matters. The sums need 64 bits: a distance of 1.0 times a normal of 1.0 is
                // already 2^32.
                int64_t centre[3] = {0, 0, 0};
                for (int32_t c = 0; c < polygon.cornerCount; ++c)
                    for (int i = 0; i < 3; ++i)
                        centre[i] += group->vertices[polygon.cornerIndices[c]][i] - part->centre[i];
                int64_t outward = 0;
                for (int i = 0; i < 3; ++i)
                    outward += centre[i] * polygon.normal[i];
                EXPECT_EQ(outward > 0, !inside) << "polygon " << k;
            }
        }
    }
}

// The box, quad, triangle and line each become a part, while the point adds a vertex and no part,
// which gives 4 parts and 18 vertices. The numbers after "flags" and "smooth" are read as
// hexadecimal: 6000 is 0x6000 and 2a is 0x2a.
TEST_F(BodyWriter, ReadsTheOptionsOfAShape)
{
    const B3DBody* body = load_source("material 4 0 1 2 3 4 5 6 7 8 9\n"
                                      "group 65536\n"
                                      "box 4 -10 -10 -10 10 10 10 flags 6000 smooth 2a mount\n"
                                      "quad 4 0 0 0 0 100 0 100 100 0 100 0 0 uv\n"
                                      "triangle 4 0 0 0 0 100 0 100 0 0 uv\n"
                                      "line 4 0 0 0 100 100 0\n"
                                      "point -100 -100 -100\n");
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    const B3DDetailGroup* group = body->groups[0];
    ASSERT_EQ(group->partCount, 4);
    EXPECT_EQ(group->vertexCount, 8 + 4 + 3 + 2 + 1);
    const B3DPart* box = group->parts[0];
    EXPECT_EQ(box->flags, 0x6000u);
    int32_t mounts = 0;
    for (int32_t k = 0; k < box->polygonCount; ++k) {
        const B3DPolygon& polygon = box->polygons[k];
        EXPECT_EQ(polygon.textureValue, 0x2a);
        EXPECT_TRUE(polygon.flags & B3DPOLYF_TEXTURE_VALUE);
        // Of the six faces of the box, "mount" marks just the one whose normal points along +z.
        if (polygon.flags & B3DPOLYF_MOUNT_DIRECTION) {
            ++mounts;
            EXPECT_EQ(polygon.normal[2], kOne); // the face toward +z
        }
    }
    EXPECT_EQ(mounts, 1);
    const B3DPolygon& quad = group->parts[1]->polygons[0];
    EXPECT_EQ(quad.flags, B3DPOLYF_TEXCOORDS);
    EXPECT_EQ(quad.normal[2], -kOne); // written clockwise as seen from -z
    // The u coordinate grows with x and v grows against y: the corner at 0, 0 gets u 0 and v 1.0,
    // and the one at 100, 100 gets u 1.0 and v 0. The triangle's third corner, at 100, 0, gets u
    // 1.0 in the same way.
    const Fixed uv[][2] = {{0, kOne}, {0, 0}, {kOne, 0}, {kOne, kOne}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(quad.corners[c].u, uv[c][0]);
        EXPECT_EQ(quad.corners[c].v, uv[c][1]);
    }
    EXPECT_EQ(group->parts[2]->polygons[0].corners[2].u, kOne);
    EXPECT_EQ(group->parts[3]->polygons[0].cornerCount, 2);
}

// Pairs a source with the message it must cause; an empty message means that it must parse.
// Several limits are tried from both sides, such as a prism with 2 and 3 sides or a field of 32768
// and 32767. The missing group is known only at the end of the source, so that message has no line
// number.
TEST(BodySource, NamesTheLineOfItsFirstFault)
{
    const std::pair<const char*, const char*> cases[] = {
        {"box 1 0 0 0 1 1 1\n", "line 1: a shape needs a group line before it"},
        {"group 65536\nbox 1 0 0 0 1 1\n", "line 2: 'box' needs more values"},
        {"group 65536\nbox 1 0 0 0 1 1 x\n", "line 2: not a number: x"},
        {"group 65536\nbox 1 0 0 0 1 1 1 sideways\n", "line 2: unknown option: sideways"},
        {"group 65536\nwedge 1\n", "line 2: unknown item: wedge"},
        {"group 65536\nprism 1 2 10 0 1\n", "line 2: a prism or cone has 3 sides or more"},
        {"group 65536\nprism 1 3 10 0 1\n", ""},
        {"group 65536\nsphere 1 10 1 6\n", "line 2: a sphere has 2 rings or more and 3 segments or more"},
        {"group 65536\nsphere 1 10 2 3\n", ""},
        {"group 65536\nbox 1 0 0 0 1 1 1 uv\n", "line 2: \"uv\" is for quads and triangles"},
        {"group 65536\nline 1 0 0 0 1 1 1 mount\n", "line 2: \"mount\" needs a face that looks toward +z"},
        {"material 1 0 1 1 1 1 1 1 1 1\n", "line 1: a material line has 11, 16, 23 or 24 numbers"},
        {"material 1 0 1 1 1 1 1 1 1 1 1\nmaterial 2 0 1 1 1 1 1 1 1 1 1 0 0 0 0 0\n",
            "line 2: every material line of a body has the same count of numbers"},
        {"material 1 0 1 1 1 1 1 1 1 1 32768\n", "line 1: a material field is a 16-bit number"},
        {"material 1 0 1 1 1 1 1 1 1 1 32767\ngroup 1\n", ""},
        {"group 65536\ngroup 1 1 1\n", "line 2: more values than 'group' takes"},
        {"# nothing\n", "a body needs a group"},
    };
    for (auto [source, fault] : cases) {
        SCOPED_TRACE(source);
        if (!*fault) {
            EXPECT_NO_THROW(bodies::ParseSource(source));
            continue;
        }
        try {
            bodies::ParseSource(source);
            // Reached only if nothing was thrown. An exception of another type is not caught here,
            // and GoogleTest reports it as a failure of the test.
            ADD_FAILURE() << "no fault";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), fault);
        }
    }
}

TEST(BodySource, KeepsTheNameAsWritten)
{
    // The blanks around the name and the comment after it are removed, while the blank inside and
    // the capital letter stay. Without a material line the kind is 1; a line of 16 numbers makes
    // it 2.
    const bodies::Body body = bodies::ParseSource("name  Player ship  # the hero\ngroup 65536\n");
    EXPECT_EQ(*body.name, "Player ship");
    EXPECT_EQ(body.materialKind, 1);
    EXPECT_EQ(bodies::ParseSource("material 1 0 1 1 1 1 1 1 1 1 1 0 0 0 0 0\ngroup 1\n").materialKind, 2);
}

// A glyph has a width and one byte for each pixel, row by row, so 6 rows of width 3 take 18 bytes.
// Each set pixel becomes a polygon: one for the dot, 30 for the wide glyph. GlyphBody gets one
// glyph at a time, so the common scale cannot come from comparing glyphs.
TEST_F(BodyWriter, GivesEveryGlyphOfAFaceTheSameScale)
{
    fonts::Glyph blank {3, std::vector<uint8_t>(18, 0)};
    fonts::Glyph dot {1, {0, 0, 0, 0, 1, 0}};
    fonts::Glyph wide {5, std::vector<uint8_t>(30, 1)};
    const B3DBody* blankBody = load_text(bodies::write_text(bodies::GlyphBody(blank, 6, "Blank")), 1);
    const B3DBody* dotBody = load_text(bodies::write_text(bodies::GlyphBody(dot, 6, "Dot")), 2);
    const B3DBody* wideBody = load_text(bodies::write_text(bodies::GlyphBody(wide, 6, "Wide")), 3);
    ASSERT_TRUE(blankBody && dotBody && wideBody) << B3D_BodyLoadFailure();
    // The blank glyph has a group but no part, yet the extents checked below are the same as for
    // the others, so they cannot depend on the set pixels.
    EXPECT_EQ(blankBody->groups[0]->partCount, 0);
    ASSERT_EQ(dotBody->groups[0]->partCount, 1);
    EXPECT_EQ(dotBody->groups[0]->parts[0]->polygonCount, 1);
    EXPECT_EQ(wideBody->groups[0]->parts[0]->polygonCount, 30);
    for (const B3DBody* body : {blankBody, dotBody, wideBody}) {
        // The cell: 1.0 wide and 2.0 high about the origin, scaled into the unit cube.
        EXPECT_EQ(body->groups[0]->extents[0], kOne / 2);
        EXPECT_EQ(body->groups[0]->extents[1], kOne);
        EXPECT_EQ(body->groups[0]->extents[2], 0);
        for (int32_t p = 0; p < body->groups[0]->partCount; ++p)
            for (int32_t k = 0; k < body->groups[0]->parts[p]->polygonCount; ++k)
                EXPECT_EQ(body->groups[0]->parts[p]->polygons[k].normal[2], -kOne);
    }
    // The dot's square: column 0 of a glyph 1 wide, row 4 of 6 (one pixel is a fifth of the width).
    const B3DPart* square = dotBody->groups[0]->parts[0];
    EXPECT_EQ(square->boxCentre[0], 0);
    // A pixel is 0.2 wide, so half of it is 0.1, or 6553 of 65536 with the fraction cut. Six rows
    // centred on the origin begin at y 0.6, so row 4, counted from 0, lies between -0.2 and -0.4.
    // Its centre is -0.3, which is -19660.
    EXPECT_EQ(square->boxHalfExtents[0], 6553);
    EXPECT_EQ(square->boxCentre[1], -19660);
}

// The bodies that the sample tree must hold, and what the engine and the world need of some of them.
TEST_F(BodyWriter, TheSampleTreeHoldsEveryBodyTheGameAsksFor)
{
    // A body that is looked up further down must be in this list or in the font's range, because
    // the later checks use the loaded body without testing for null.
    const int32_t numbers[] = {0, 8, 10, 22, 24, 29, 30, 31, 50, 60, 63, 68, 89, 90, 91, 92, 94, 96, 97, 98,
        100, 107, 109, 116, 132, 144, 195, 200, 214, 224, 258, 260, 264, 265, 337, 338, 339, 340, 389, 458,
        459, 460, 480, 481, 482, 485, 523,
        // The bodies of the world's own numbers and of its types.
        kSunBody, kCameraObjectBody, kPreLaunchMissileBody, kShotBody, kPlanetBody, kStationBody,
        kStation2Body, kCarrierBody, kFighterBody, kCockpitBody, kLaserBody, kShieldBody, kMissileBody,
        kWareBody, kStaticBody, kGateBody, kBeaconBody};
    std::vector<int32_t> all(std::begin(numbers), std::end(numbers));
    for (int32_t n = 600; n <= 702; ++n)
        all.push_back(n);
    for (int32_t n : all) {
        SCOPED_TRACE(n);
        const std::string name = bodies::file_name(n, false);
        // The file is copied under its own name into the test's folder, where the loader looks for
        // it. The ASSERT below ends the test at the first body that does not load.
        folder.write(name, read_file(std::string(CORVANE_DATA_ROOT) + "/" + name));
        ASSERT_TRUE(reload(n)) << B3D_BodyLoadFailure();
    }
    // The built-in 3-D font: codes 32 to 126 from body 600, the German letters from 696, and body 695 for
    // every other code, a blank like the space.
    const std::pair<int32_t, const char*> glyphs[] = {{600, "Glyph 0x20"}, {601, "Glyph !"}, {633, "Glyph A"},
        {694, "Glyph ~"}, {695, "Glyph 0x00"}, {696, "Glyph 0xC4"}, {701, "Glyph 0xFC"}, {702, "Glyph 0xDF"}};
    for (auto [n, name] : glyphs)
        EXPECT_STREQ(B3D_FindLoadedBody(n)->name, name);
    EXPECT_EQ(B3D_FindLoadedBody(600)->groups[0]->partCount, 0);
    EXPECT_EQ(B3D_FindLoadedBody(695)->groups[0]->partCount, 0);
    EXPECT_EQ(B3D_FindLoadedBody(633)->groups[0]->partCount, 1);
    // Cursors, triangles, arrows and menu items have a detail group for each colour.
    for (int32_t n : {10, 22, 92, 389, 458, 459, 460, 480, 485, 523})
        EXPECT_EQ(B3D_FindLoadedBody(n)->groupCount, 2) << n;
    // The flare probe runs along +z from 0 to 1.0.
    const B3DDetailGroup* probe = B3D_FindLoadedBody(195)->groups[0];
    // The two limits start at the opposite ends of the range, so the first vertices replace them.
    Fixed lowest = kOne, highest = -kOne;
    for (int32_t v = 0; v < probe->vertexCount; ++v) {
        lowest = std::min(lowest, probe->vertices[v][2]);
        highest = std::max(highest, probe->vertices[v][2]);
        // The probe must stay thin: x may be at most a fiftieth of 1.0 away from the axis.
        EXPECT_LT(std::abs(probe->vertices[v][0]), kOne / 50);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, kOne);
    // The cockpit shows the instrument slots; the ships have laser mounts and engine glows, the
    // station a docking point.
    std::vector<int16_t> textures;
    const B3DBody* cockpit = B3D_FindLoadedBody(kCockpitBody);
    for (int32_t m = 0; m < cockpit->materialCount; ++m)
        textures.push_back(cockpit->materials[m].words[kMaterialTextureWord]);
    // The order counts as well, so moving a material within the cockpit body fails the test even
    // if the set of textures stays the same.
    EXPECT_EQ(textures, (std::vector<int16_t> {0, 56, 61, 65, 66}));
    for (int32_t n : {kCarrierBody, kFighterBody, kMissileBody}) {
        // The missile needs exactly one engine glow and is not asked for laser mounts; the two
        // ships need at least one of each.
        if (n == kMissileBody) {
            EXPECT_EQ(B3D_FindLoadedBody(n)->engineGlowCount, 1);
            continue;
        }
        EXPECT_GE(B3D_FindLoadedBody(n)->laserMountCount, 1) << n;
        EXPECT_GE(B3D_FindLoadedBody(n)->engineGlowCount, 1) << n;
        // Every laser mount has to point straight along +z, since a direction of length 1.0 with z
        // equal to 1.0 leaves nothing for x and y.
        for (int32_t k = 0; k < B3D_FindLoadedBody(n)->laserMountCount; ++k)
            EXPECT_EQ(B3D_FindLoadedBody(n)->laserMounts[k].direction[2], kOne) << n;
    }
    for (int32_t n : {kStationBody, kStation2Body})
        EXPECT_EQ(B3D_FindLoadedBody(n)->pointCount, 1) << n;
}

} // namespace
