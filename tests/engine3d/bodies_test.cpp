/*
 * Checks the reader of body files: the text format, the values worked out from it, the table
 * limits, the failure messages and the return of memory. Most tests put a text together with the
 * group helpers, write it into a temporary folder, load it with B3D_TryLoadBody and then look at
 * the body or at the failure. The trig tables are built and the base opened before a load, by the
 * fixture or by the test itself. A failed load leaves a message and an exit code: B3D_TryLoadBody
 * only records them, while B3D_LoadBody ends the program when the code is not 0.
 */
#include "engine3d/bodies.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "engine3d/b3d_base.h"
#include "platform/os/scripted_os.h"
#include "tests/support/fast_memory.h"
#include "tests/support/limited_heap.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"

namespace {
// 1.0 in 16.16 fixed point, so 0x8000 is a half and 0x4000 a quarter in the expected values.
// Corner angles use another scale, where 0x4000 is a right angle.
constexpr Fixed kOne = kFixedOne;
using Triple = std::array<Fixed, 3>;

// Gives the name of the text form, so that a test writes its file exactly where the loader will
// look for it.
std::string body_name(int32_t n)
{
    char name[32];
    B3D_BodyFileName(n, false, name, sizeof name);
    return name;
}

// Makes an array of the three values, which can be compared in one step and is printed whole when
// a check fails.
Triple triple(const Fixed* v)
{
    return {v[0], v[1], v[2]};
}

// A detail group of one triangle (0, 0, 0), (1000, 0, 0), (0, 1000, 0) with the material, after the
// leading number.
std::string triangle_group(const std::string& leading = "65536", const std::string& material = "1")
{
    // Each level has its own end mark. The vertex -1;-1;-1 ends the vertices, the negative number
    // after the corners ends the polygon, the first -99 ends the part and comes before the part
    // flags, and the second -99 ends the group and comes before the group flags.
    return leading + ";\n0;0;0; 1000;0;0; 0;1000;0; -1;-1;-1;\n" + material
        + "; 0;1;2; -1; -99; 0;\n-99; 0;\n";
}

// A group of the given vertex lines and part lines (each part with its "-99; flags;").
std::string group(const std::string& leading, const std::string& vertices, const std::string& parts,
    const std::string& flags = "0")
{
    // The end vertex and the end of the group are added here. The end of each part is not, because
    // a text may hold several parts, each with flags of its own.
    return leading + ";\n" + vertices + "\n-1;-1;-1;\n" + parts + "\n-99; " + flags + ";\n";
}

std::vector<Triple> vertices_of(const B3DDetailGroup* g)
{
    std::vector<Triple> v;
    for (int32_t k = 0; k < g->vertexCount; ++k)
        v.push_back(triple(g->vertices[k]));
    return v;
}

std::vector<int16_t> corners_of(const B3DPolygon& p)
{
    return std::vector<int16_t>(p.cornerIndices, p.cornerIndices + p.cornerCount);
}

// Gives each test an empty folder and an open base. TearDown runs before the members are
// destroyed, so the base closes while the folder and the system base still exist.
struct Bodies : ::testing::Test {
    TempFolder folder {true};
    TestSystemBase system {0};

    void SetUp() override
    {
        SYS_BuildTrigTables();
        // A failed assertion here keeps the test body from running, so no test works on a base
        // that did not open.
        ASSERT_TRUE(B3D_OpenBase());
    }
    void TearDown() override { B3D_CloseBase(); }

    // Writes the text as body n and loads it afresh, never ending the program.
    B3DBody* load(const std::string& text, int32_t n = 1)
    {
        // A loaded body is answered from the table without reading its file, so an earlier body n
        // has to go first. On the first load the lookup gives null, which B3D_FreeBody accepts.
        B3D_FreeBody(B3D_FindLoadedBody(n));
        folder.write(body_name(n), text);
        return B3D_TryLoadBody(n);
    }
    // The first polygon of the first part of the first group.
    const B3DPolygon& first_polygon(const B3DBody* body) { return body->groups[0]->parts[0]->polygons[0]; }
};
} // namespace

TEST_F(Bodies, ReadsATexturedSquare)
{
    // The polygon names its corners in the order 0, 3, 2, 1. Its end mark -9 says that one u;v
    // pair for each corner follows, so eight numbers stand before the -99.
    const std::string text = "NAME:Test square;\n"
                             "MATERIAL:1;23;16;16;16;255;255;255;76;76;76;\n"
                             "65536;\n"
                             "-100;-100;0; 100;-100;0; 100;100;0; -100;100;0;\n"
                             "-1;-1;-1;\n"
                             "1; 0;3;2;1; -9; 0;1; 0;0; 1;0; 1;1;\n"
                             "-99;\n"
                             "1;\n"
                             "-99;\n"
                             "0;\n";
    B3DBody* body = load(text, 7);
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_STREQ(B3D_BodyLoadFailure(), "");
    EXPECT_EQ(B3D_BodyLoadExitCode(), 0);
    EXPECT_EQ(B3D_FindLoadedBody(7), body);
    EXPECT_EQ(body->number, 7);
    EXPECT_STREQ(body->name, "Test square");
    ASSERT_EQ(body->materialCount, 1);
    EXPECT_EQ(body->materials[0].words[kMaterialNumberWord], 1);
    EXPECT_EQ(body->materials[0].words[kMaterialTextureWord], 23);
    // The index word comes from the texture field, here 23. Polygons receive this index in place
    // of the material number 1 that the file gives them.
    EXPECT_EQ(body->materials[0].words[kMaterialIndexWord], 23);
    EXPECT_EQ(body->flags, 0u);
    EXPECT_EQ(body->lastVariant, 0);
    EXPECT_EQ(body->laserMountCount + body->engineGlowCount + body->glowCount + body->pointCount, 0);
    EXPECT_EQ(body->collisionModel, nullptr);

    ASSERT_EQ(body->groupCount, 1);
    const B3DDetailGroup* g = body->groups[0];
    EXPECT_EQ(g->size, 65536);
    // The leading number of the first group is the size of the body. This group therefore gets a
    // fixed threshold of 100000, while a later group's leading number becomes its threshold.
    EXPECT_EQ(g->lodThreshold, 100000);
    EXPECT_EQ(g->useCount, 1);
    EXPECT_EQ(g->flags, 0u);
    EXPECT_EQ(g->matrix, nullptr);
    EXPECT_EQ(g->renderList.head, nullptr);
    // The largest coordinate of the group is 100, and all vertices are divided by it, so 100
    // becomes 1.0.
    EXPECT_EQ(vertices_of(g),
        (std::vector<Triple> {{-kOne, -kOne, 0}, {kOne, -kOne, 0}, {kOne, kOne, 0}, {-kOne, kOne, 0}}));
    EXPECT_EQ(triple(g->extents), (Triple {kOne, kOne, 0}));
    ASSERT_EQ(g->partCount, 1);
    const B3DPart* part = g->parts[0];
    EXPECT_EQ(part->flags, 1u);
    EXPECT_EQ(part->useCount, 1);
    EXPECT_EQ(triple(part->centre), (Triple {0, 0, 0}));
    // The radius is the largest distance along a single axis and not the straight distance. The
    // corners lie about 1.41 from the centre, yet the radius is 1.0.
    EXPECT_EQ(part->radius, kOne);
    EXPECT_EQ(triple(part->boxCentre), (Triple {0, 0, 0}));
    EXPECT_EQ(triple(part->boxHalfExtents), (Triple {kOne, kOne, 0}));
    EXPECT_EQ(part->mesh, nullptr);
    ASSERT_EQ(part->polygonCount, 1);
    const B3DPolygon& square = part->polygons[0];
    EXPECT_EQ(corners_of(square), (std::vector<int16_t> {0, 3, 2, 1}));
    // The end mark -9 is negated and its lowest bit cleared, which gives 8, the flag for texture
    // coordinates.
    EXPECT_EQ(square.flags, 8);
    EXPECT_EQ(square.material, 23);
    EXPECT_EQ(square.textureValue, 0);
    // The direction follows from the corner order. Running 0, 3, 2, 1 turns the face away from +z,
    // where the order 0, 1, 2, 3 would point it.
    EXPECT_EQ(triple(square.normal), (Triple {0, 0, -kOne})); // it faces -z
    // The pairs belong to the corners in polygon order and not to the vertex numbers: the second
    // pair goes to corner 1, which is vertex 3. All four angles are right angles.
    const B3DCorner want[] = {{0, kOne, 0x4000}, {0, 0, 0x4000}, {kOne, 0, 0x4000}, {kOne, kOne, 0x4000}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(square.corners[i].u, want[i].u) << i;
        EXPECT_EQ(square.corners[i].v, want[i].v) << i;
        EXPECT_EQ(square.corners[i].angle, want[i].angle) << i;
    }
}

TEST_F(Bodies, ReadsNumbersSplitByBlanksAndComments)
{
    struct Case {
        const char* leading;
        int32_t size;
    };
    // Blanks and comments are dropped even in the middle of a number, so "1 2" is 12, and a minus
    // sign still counts for a digit on the next line. Repeated minus signs do not cancel out:
    // "--4" is -4. The last two cases are the ends of the 32-bit range.
    const Case cases[] = {
        {"1 2", 12},
        {"-1 / a comment to the end of its line\n", -1},
        {"-\n1/\n", -1},
        {"6 5\t5\r3 6", 65536},
        {"--4", -4},
        {"- - 4", -4},
        {"/ only a comment before\n7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
    };
    for (const Case& c : cases) {
        B3DBody* body = load(triangle_group(c.leading));
        ASSERT_TRUE(body) << c.leading << ": " << B3D_BodyLoadFailure();
        EXPECT_EQ(body->groups[0]->size, c.size) << c.leading;
    }
}

TEST_F(Bodies, ReadsDecimalsSplitByBlanksAndComments)
{
    struct Case {
        const char* u;
        Fixed value;
    };
    // The value is scaled by 65536 and its fraction cut off. 32767.99998 gives 2147483646.7 and so
    // 0x7ffffffe, close to the largest value that fits. -0.00001 gives about -0.66, which becomes
    // 0 and not -1.
    const Case cases[] = {
        {".5", 0x8000},
        {"0 .2 5", 0x4000},
        {"- 1 / minus one\n.0", -kOne},
        {"32767.99998", 0x7ffffffe},
        {"1.00001", kOne}, // 16.16 truncates toward zero
        {"-0.00001", 0},
    };
    for (const Case& c : cases) {
        // The end mark -9 asks for texture coordinates, so the number under test is read as the u
        // of the first corner.
        B3DBody* body = load("65536;\n0;0;0; 1;0;0; 0;1;0; -1;-1;-1;\n1; 0;1;2; -9; " + std::string(c.u)
            + ";0; 0;0; 0;0;\n"
              "-99; 0;\n-99; 0;\n");
        ASSERT_TRUE(body) << c.u << ": " << B3D_BodyLoadFailure();
        EXPECT_EQ(first_polygon(body).corners[0].u, c.value) << c.u;
    }
}

TEST_F(Bodies, NeverReadsTheFilesLastByte)
{
    // The flags are written in binary digits, so 10 means 2, and 1 if the last digit is lost. The
    // value therefore shows whether the last byte was read.
    const std::string flagsTen = group("65536", "0;0;0; 1;0;0; 0;1;0;", "1; 0;1;2; -1; -99; 0;", "10");
    const std::string withoutEnd = flagsTen.substr(0, flagsTen.size() - 2); // "...-99; 10"
    B3DBody* body = load(withoutEnd);
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_EQ(body->groups[0]->flags, 1u); // the '0' was the last byte
    // The added newline is now the last byte, which is skipped, and the 0 before it counts.
    body = load(withoutEnd + "\n");
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_EQ(body->groups[0]->flags, 2u);
    // A last ';' may go: the field then ends at the end of the text.
    EXPECT_TRUE(load(withoutEnd + ";")) << B3D_BodyLoadFailure();
    // A file that ends with the end vertex still reads its last -1; what is missing is the parts.
    EXPECT_FALSE(load("65536;\n0;0;0; 1;0;0; 0;1;0; -1;-1;-1;"));
    EXPECT_NE(std::string(B3D_BodyLoadFailure()).find("a part's first material number"), std::string::npos)
        << B3D_BodyLoadFailure();
}

TEST_F(Bodies, TakesThePolygonFlagsFromTheTerminator)
{
    struct Case {
        int32_t terminator;
        uint16_t flags;
    };
    // The flags are the negated end mark with its lowest bit cleared, so -2 and -3 both give 2,
    // and -9 gives 8. -65537 gives 0x10000, which has no bit left in 16 bits.
    const Case cases[] = {
        {-1, 0},
        {-2, 2},
        {-3, 2},
        {-8, 8},
        {-9, 8},
        {-10, 10},
        {-17, 16},
        {-25, 24},
        {-33, 32},
        {-65535, 0xfffe},
        {-65537, 0}, // the flags keep 16 bits
        {INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        std::string polygon = "1; 0;1;2; " + std::to_string(c.terminator) + ";";
        // The flags decide which numbers must follow, and the order is fixed: first the texture
        // value, then the u;v pairs. A mark such as -25 gives 24, which is 16 + 8, and needs both.
        if (c.flags & B3DPOLYF_TEXTURE_VALUE)
            polygon += " 7;";
        if (c.flags & B3DPOLYF_TEXCOORDS)
            polygon += " 0.25;0.5; 0.75;1; 0;0;";
        B3DBody* body = load(group("65536", "0;0;0; 1;0;0; 0;1;0;", polygon + " -99; 0;"));
        ASSERT_TRUE(body) << c.terminator << ": " << B3D_BodyLoadFailure();
        const B3DPolygon& p = first_polygon(body);
        EXPECT_EQ(p.flags, c.flags) << c.terminator;
        // Without its flag the texture value stays 0, so the field alone does not tell whether the
        // file gave one.
        EXPECT_EQ(p.textureValue, (c.flags & B3DPOLYF_TEXTURE_VALUE) ? 7 : 0) << c.terminator;
        if (c.flags & B3DPOLYF_TEXCOORDS) {
            EXPECT_EQ(p.corners[0].u, kOne / 4) << c.terminator;
            EXPECT_EQ(p.corners[0].v, kOne / 2) << c.terminator;
            EXPECT_EQ(p.corners[1].u, 3 * kOne / 4) << c.terminator;
            EXPECT_EQ(p.corners[1].v, kOne) << c.terminator;
        } else {
            // The planar coordinates of the right triangle.
            EXPECT_EQ(p.corners[1].u, kOne) << c.terminator;
            EXPECT_EQ(p.corners[2].v, kOne) << c.terminator;
        }
    }
}

TEST_F(Bodies, ReadsNoTextureFieldsForPolygonsOfFewerThanThreeCorners)
{
    // The numbers after each short polygon's terminator are the next polygon's material and corners.
    B3DBody* body = load(
        group("65536", "0;0;0; 1;0;0; 0;1;0;", "4; 0;1; -25; 5; 2; -25; 6; -25; 2; 0;1;2; -1; -99; 0;"));
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    const B3DPart* part = body->groups[0]->parts[0];
    ASSERT_EQ(part->polygonCount, 4);
    // The numbers split into material 4 with corners 0 and 1, material 5 with corner 2, material 6
    // with no corner, and material 2 with a full triangle. Reading texture fields for the first
    // three would swallow the numbers of the next polygon.
    const int32_t corners[] = {2, 1, 0, 3};
    const int16_t materials[] = {4, 5, 6, 2};
    for (int k = 0; k < 4; ++k) {
        const B3DPolygon& p = part->polygons[k];
        EXPECT_EQ(p.cornerCount, corners[k]) << k;
        EXPECT_EQ(p.material, materials[k]) << k;
        // The short polygons keep the flags 24 although no such fields were read. Code that uses
        // the flags has to look at the corner count as well.
        EXPECT_EQ(p.flags, k < 3 ? 24 : 0) << k;
        EXPECT_EQ(p.textureValue, 0) << k;
    }
    const B3DPolygon& line = part->polygons[0];
    // Two corners span no plane, so the normal stays zero.
    EXPECT_EQ(triple(line.normal), (Triple {0, 0, 0}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(line.corners[i].u, 0) << "no planar coordinates";
        EXPECT_EQ(line.corners[i].v, 0);
        EXPECT_EQ(line.corners[i].angle, 0) << "no corner angles";
    }
    EXPECT_EQ(part->polygons[2].cornerIndices, nullptr); // no tables for no corners
    EXPECT_EQ(part->polygons[2].corners, nullptr);
}

TEST_F(Bodies, GivesPolygonsTheTableIndexOfTheFirstLineOfTheirNumber)
{
    // Material 5 stands on two lines with the textures 23 and 24. A lookup takes the first match,
    // so the second line can never be reached by its number.
    const std::string materials = "MATERIAL:5;23;0;0;0;0;0;0;0;0;0;\n"
                                  "MATERIAL:5;24;0;0;0;0;0;0;0;0;0;\n"
                                  "MATERIAL:6;40;0;0;0;0;0;0;0;0;0;\n";
    B3DBody* body = load(materials
        + group("65536", "0;0;0; 1;0;0; 0;1;0;", "5; 0;1;2; -1; 6; 0;1;2; -1; -7; 0;1;2; -1; -99; 0;"));
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    const B3DPart* part = body->groups[0]->parts[0];
    EXPECT_EQ(part->polygons[0].material, 23);
    EXPECT_EQ(part->polygons[1].material, 40);
    EXPECT_EQ(part->polygons[2].material, -7); // negative numbers are kept as they are
    // The single negative material -7 is enough to mark the whole part.
    EXPECT_EQ(part->flags, B3DPF_CHANGEABLE);
    ASSERT_EQ(body->materialCount, 3);
    EXPECT_EQ(body->materials[1].words[kMaterialIndexWord], 24); // every line is mapped and kept
}

TEST_F(Bodies, KeepsMaterialNumbersWithoutMaterialLines)
{
    // Without any material line there is nothing to look up, so 300 and 0 are kept as they are.
    // Once a body has material lines, a number that stands on none of them is an error.
    B3DBody* body = load(group("65536", "0;0;0; 1;0;0; 0;1;0;", "300; 0;1;2; -1; 0; 0;1;2; -1; -99; 0;"));
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_EQ(first_polygon(body).material, 300);
    EXPECT_EQ(body->groups[0]->parts[0]->polygons[1].material, 0);
    EXPECT_EQ(body->groups[0]->parts[0]->flags, 0u);
    EXPECT_EQ(body->groups[0]->flags, 0u);
    EXPECT_EQ(body->flags, 0u);
}

TEST_F(Bodies, MarksThePartGroupAndBodyOfANegativeMaterialChangeable)
{
    B3DBody* body = load(group("65536", "0;0;0; 1;0;0; 0;1;0;",
                             "3; 0;1;2; -1; -99; 10000;\n"
                             "-32768; 0;1;2; -1; -99; 0;\n"
                             "3; 0;1;2; -1; -99; 1000000000000000000;",
                             "100")
        + triangle_group("5000", "4"));
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    // The file sets no changeable flag on the first part, sets it through the mask on the third,
    // and leaves it to the negative material on the second. Both ways have to end in the same bit.
    const B3DDetailGroup* g = body->groups[0];
    // Part flags are binary digits too: 10000 is 0x10.
    EXPECT_EQ(g->parts[0]->flags, 0x10u);
    EXPECT_EQ(g->parts[1]->flags, B3DPF_CHANGEABLE);
    EXPECT_EQ(g->parts[1]->polygons[0].material, -32768);
    EXPECT_EQ(g->parts[2]->flags, B3DPF_CHANGEABLE); // set in the file
    // The group has 100, which is 4, from the file, and the changeable bit is added because of its
    // parts. The second group has no such part and stays at 0, yet one marked group is enough for
    // the body's flag.
    EXPECT_EQ(g->flags, 4u | B3DGF_CHANGEABLE);
    EXPECT_EQ(body->groups[1]->flags, 0u);
    EXPECT_EQ(body->flags, B3DBF_PRIVATE_COPIES);
}

TEST_F(Bodies, EndsTheMaterialsAtALineOfAnotherKeyword)
{
    // The first material line sets the keyword for the whole list. A line with another keyword
    // ends the list, even if it would be a good material line by itself.
    const std::string line3 = "MATERIAL3:1;23;0;0;0;0;0;0;0;0;0; 0;0;0;0;0; 0;0;0;0;0;0;0;\n";
    const std::string line2 = "MATERIAL2:2;24;0;0;0;0;0;0;0;0;0; 0;0;0;0;0;\n";
    B3DBody* body = load(line3 + line3 + triangle_group());
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_EQ(body->materialCount, 2);
    // After a MATERIAL3 line, a MATERIAL2 line is where the geometry starts, and no group begins there.
    EXPECT_FALSE(load(line3 + line2 + triangle_group()));
    EXPECT_STREQ(B3D_BodyLoadFailure(), "V/00001.bod, line 2: a body needs a detail group");
    EXPECT_FALSE(load("MATERIAL:1;23;0;0;0;0;0;0;0;0;0;\n" + line2 + triangle_group()));
    EXPECT_STREQ(B3D_BodyLoadFailure(), "V/00001.bod, line 2: a body needs a detail group");
    // The keywords are compared case by case.
    EXPECT_FALSE(load("material:1;23;0;0;0;0;0;0;0;0;0;\n" + triangle_group()));
    EXPECT_STREQ(B3D_BodyLoadFailure(), "V/00001.bod, line 1: a body needs a detail group");
}

TEST_F(Bodies, FillsTheDescriptionWordsOfEachMaterialKind)
{
    struct Case {
        std::string line;
        std::vector<int16_t> words; // the 22 words after loading
        uint32_t bodyFlags;
    };
    // The first 11 fields go unchanged into words 0 to 10, and 65535 becomes -1 in 16 bits. Word
    // 11 is the index worked out from the texture field: 30 stays 30 but 2 gives 0. On/off fields
    // get no word of their own and end as bits in word 16, where -1 and 2 count as set just like 1
    // and 1. The last field of a MATERIAL4 line sets 0x40 there, be it 5 or 1.
    const Case cases[] = {
        {"MATERIAL:1;2;3;4;5;6;7;8;9;10;11;",
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"MATERIAL2:1;30;3;4;5;6;7;8;9;10;11; 12;13;14;15;1;",
            {1, 30, 3, 4, 5, 6, 7, 8, 9, 10, 11, 30, 12, 13, 14, 15, 0x2 | 0x4, 0, 0, 0, 0, 0}, 0},
        {"MATERIAL2:1;30;3;4;5;6;7;8;9;10;11; 0;13;14;15;0;",
            {1, 30, 3, 4, 5, 6, 7, 8, 9, 10, 11, 30, 0, 13, 14, 15, 0, 0, 0, 0, 0, 0}, 0},
        {"MATERIAL3:1;2;3;4;5;6;7;8;9;10;11; 0;13;14;15;0; -1;2;17;18;19;20;21;",
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 0, 13, 14, 15, 0x10 | 0x8, 17, 18, 19, 20, 21},
            B3DBF_SECOND_MESH},
        {"MATERIAL3:1;2;3;4;5;6;7;8;9;10;11; 0;13;14;15;0; 0;0;17;0;19;20;21;",
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 0, 13, 14, 15, 0, 17, 0, 19, 20, 21}, 0},
        {"MATERIAL4:1;2;3;4;5;6;7;8;9;10;11; 0;13;14;15;0; 0;0;17;0;19;20;21; 5;",
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 0, 13, 14, 15, 0x40, 17, 0, 19, 20, 21}, 0},
        {"MATERIAL4:-1;65535;3;4;5;6;7;8;9;10;11; 100;13;14;15;7; 1;1;17;99;19;20;21; 1;",
            {-1, -1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 100, 13, 14, 15, 0x2 | 0x4 | 0x8 | 0x10 | 0x40, 17, 99,
                19, 20, 21},
            B3DBF_SECOND_MESH},
    };
    for (const Case& c : cases) {
        // The polygon uses material -5, because negative numbers are not looked up. The triangle
        // then loads with every one of these lines, even the one numbered -1.
        B3DBody* body = load(c.line + "\n" + triangle_group("65536", "-5"));
        ASSERT_TRUE(body) << c.line << ": " << B3D_BodyLoadFailure();
        ASSERT_EQ(body->materialCount, 1) << c.line;
        EXPECT_EQ(std::vector<int16_t>(body->materials[0].words, body->materials[0].words + 22), c.words)
            << c.line;
        // Only this one bit is compared, since the negative material also sets the flag for
        // private copies.
        EXPECT_EQ(body->flags & B3DBF_SECOND_MESH, c.bodyFlags) << c.line;
    }
}

TEST_F(Bodies, RestartsOffsetsAndTheVertexBaseInEveryGroup)
{
    // An offset applies to the vertices after it, and a new one replaces the old one and is not
    // added to it. The largest coordinate is then 100, so 10 becomes 655360 / 100 = 6553 with the
    // fraction cut off.
    const std::string first = group("65536", "@10;20;30; 0;0;0; 1;0;0; @0;0;100; 0;1;0;",
        "@1; 1; 0;1; -1; -99; 0;\n"
        "2; 0;1; -1; -99; 0;\n"
        "@0; 3; 0;1; -1; -99; 0;");
    const std::string second = group("2000", "0;0;0; 2;0;0; 0;4;0;", "1; 1;2; -1; -99; 0;");
    B3DBody* body = load(first + second);
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    ASSERT_EQ(body->groupCount, 2);
    // (10, 20, 30), (11, 20, 30) and (0, 1, 100), scaled by 100.
    EXPECT_EQ(vertices_of(body->groups[0]),
        (std::vector<Triple> {{6553, 13107, 19660}, {7208, 13107, 19660}, {0, 655, kOne}}));
    const B3DDetailGroup* g = body->groups[0];
    // The base is added to every corner: with @1 the corners 0 and 1 are the vertices 1 and 2.
    EXPECT_EQ(corners_of(g->parts[0]->polygons[0]), (std::vector<int16_t> {1, 2}));
    EXPECT_EQ(corners_of(g->parts[1]->polygons[0]), (std::vector<int16_t> {1, 2})); // the base carries over
    // The last part sets the base to 0 in the file, since a base stays until it is changed.
    EXPECT_EQ(corners_of(g->parts[2]->polygons[0]), (std::vector<int16_t> {0, 1}));
    // Neither the offset nor the base reach the second group.
    EXPECT_EQ(vertices_of(body->groups[1]), (std::vector<Triple> {{0, 0, 0}, {0x8000, 0, 0}, {0, kOne, 0}}));
    // If the group before had left its offset behind, these vertices would be moved, and if it had
    // left a base other than 0, so would the corners.
    EXPECT_EQ(corners_of(body->groups[1]->parts[0]->polygons[0]), (std::vector<int16_t> {1, 2}));
    EXPECT_EQ(body->groups[1]->size, 65536); // every group keeps the body's size
    EXPECT_EQ(body->groups[1]->lodThreshold, 2000);
}

TEST_F(Bodies, EndsTheVertexListBeforeTheOffset)
{
    B3DBody* body = load(group("65536", "@1;1;1; 0;0;0; -2;-2;-2;", "1; 0;1; -1; -99; 0;"));
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    // (0, 0, 0) became (1, 1, 1) and (-2, -2, -2) became (-1, -1, -1): the end vertex is compared as read.
    EXPECT_EQ(
        vertices_of(body->groups[0]), (std::vector<Triple> {{kOne, kOne, kOne}, {-kOne, -kOne, -kOne}}));
    // With the offset added, -1;-1;-1 would be 0;0;0 and the list would run on into the parts.
    // Compared as read, it ends the list after the one vertex 5;0;0.
    body = load("65536; 5;0;0; @1;1;1; -1;-1;-1; 1; 0; -1; -99; 0; -99; 0;\n");
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_EQ(body->groups[0]->vertexCount, 1);
}

TEST_F(Bodies, ScalesEachGroupsVerticesIntoTheUnitCube)
{
    // One factor serves all three axes, taken from the largest absolute value, here 1000. So 500
    // becomes 0.5 and -250 becomes -0.25, and the shape is not stretched.
    B3DBody* body = load(group("65536", "1000;0;0; 0;500;0; 0;0;-250;", "1; 0;1;2; -1; -99; 0;"));
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_EQ(vertices_of(body->groups[0]),
        (std::vector<Triple> {{0x10000, 0, 0}, {0, 0x8000, 0}, {0, 0, -0x4000}}));
    // Extents are absolute values: the -0.25 on the z axis counts as 0.25.
    EXPECT_EQ(triple(body->groups[0]->extents), (Triple {kOne, 0x8000, 0x4000}));
}

TEST_F(Bodies, GivesARightTriangleItsNormalAnglesAndCoordinates)
{
    B3DBody* body = load(triangle_group());
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    const B3DPolygon& p = first_polygon(body);
    EXPECT_EQ(triple(p.normal), (Triple {0, 0, kOne}));
    // Without coordinates in the file they are laid flat over the polygon, with u along the first
    // edge and v across it, from 0 to 1.
    const Fixed u[] = {0, kOne, 0};
    const Fixed v[] = {0, 0, kOne};
    // A right angle is 0x4000 and half of it 0x2000, so the three angles add up to 0x8000, half a
    // turn.
    const int32_t angles[] = {0x4000, 0x2000, 0x2000};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.corners[i].u, u[i]) << i;
        EXPECT_EQ(p.corners[i].v, v[i]) << i;
        EXPECT_EQ(p.corners[i].angle, angles[i]) << i;
    }
    const B3DPart* part = body->groups[0]->parts[0];
    // The centre is the mean of the corners, 65536 / 3 = 21845, while the box centre further down
    // is the middle between the smallest and largest values, 32768. The two differ for any
    // lopsided part.
    EXPECT_EQ(triple(part->centre), (Triple {21845, 21845, 0}));
    // The farthest corner along one axis is at 65536, and 65536 - 21845 = 43691.
    EXPECT_EQ(part->radius, 43691);
    EXPECT_EQ(triple(part->boxCentre), (Triple {kOne / 2, kOne / 2, 0}));
    EXPECT_EQ(triple(part->boxHalfExtents), (Triple {kOne / 2, kOne / 2, 0}));
}

TEST_F(Bodies, ReadsTheNameAndTheSoundLine)
{
    B3DBody* body = load("/ a comment first\nNAME: Ship\tof the  line ;\n"
                         "SOUND: 901; 101; 90; 45; 0.5; -.25; 1; -7; 32767; 100; -1;\n"
        + triangle_group());
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_STREQ(body->name, " Shipof the  line "); // blanks stay, tabs go
    EXPECT_EQ(body->soundNumber, 901);
    // The mask 101 is read in binary and gives 5.
    EXPECT_EQ(body->soundFlags, 5u);
    EXPECT_EQ(body->outsideConeAngle, 90);
    EXPECT_EQ(body->insideConeAngle, 45);
    // Three of the eleven sound fields are decimals: 0.5, -.25 and 1 become 0x8000, -0x4000 and
    // 0x10000. The fields around them are whole numbers.
    EXPECT_EQ(triple(body->coneOrientation), (Triple {0x8000, -0x4000, kOne}));
    EXPECT_EQ(body->soundWord1, -7);
    EXPECT_EQ(body->soundWord2, 32767);
    EXPECT_EQ(body->minDistance, 100);
    EXPECT_EQ(body->maxDistance, -1);

    // The name has 52 characters, and 49 of them are kept. The rest is dropped without an error,
    // and the reader still goes on after the semicolon.
    const std::string fifty(50, 'x');
    body = load("NAME:" + fifty + "yz;" + triangle_group());
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_EQ(std::string(body->name), fifty.substr(0, 49));
    // An empty name line gives an empty string, but a body without the line, as below, has a null
    // name. Code that prints the name has to allow for both.
    body = load("NAME:;" + triangle_group());
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_STREQ(body->name, "");
    // The body loaded before this one had a name and an earlier one a sound, so these checks also
    // show that nothing is carried over from one load to the next.
    body = load(triangle_group());
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_EQ(body->name, nullptr);
    EXPECT_EQ(body->soundNumber, 0);
    EXPECT_EQ(body->soundFlags, 0u);
    EXPECT_EQ(body->minDistance, 0);
}

TEST_F(Bodies, CentresAPartOnTheVertexAfterItsFlags)
{
    // The part flag 100 announces one more number, the centre vertex. Here it is 3, the vertex at
    // 0;0;-1000, so the centre moves there from the mean of the corners.
    B3DBody* body = load(group("65536", "0;0;0; 1000;0;0; 0;1000;0; 0;0;-1000;",
        "@1; 1; 0;1;2; -1; -99; 100; 3;\n1; 0;1; -1; -99; 0;"));
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    const B3DDetailGroup* g = body->groups[0];
    // The index is the group's own, without the base.
    EXPECT_EQ(triple(g->parts[0]->centre), (Triple {0, 0, -kOne}));
    EXPECT_EQ(g->parts[0]->radius, kOne);
    // The second part has no such flag and gets the mean of its two corners, (0.5, 0.5, 0).
    EXPECT_EQ(triple(g->parts[1]->centre), (Triple {0x8000, 0x8000, 0})); // vertices 1 and 2: the base stays
}

TEST_F(Bodies, FillsTheAttachmentTablesFromTheFirstGroup)
{
    // A laser mount with a polygon of flag 0x20 facing +z, an engine glow, a glow and a 0x1000 point.
    const std::string parts = "1; 0;1;2; -1; 1; 3;4;5; -33; -99; 1000000000;\n"
                              "1; 6;7; -1; -99; 110000000000000;\n"
                              "1; 6;7; -1; -99; 100000000000000;\n"
                              "1; 6;7; -1; -99; 1000000000000;";
    const std::string vertices
        = "0;0;1000; 0;1000;1000; 1000;0;1000; 0;0;0; 1000;0;0; 0;1000;0; -500;-500;0; "
          "500;500;500;";
    // The second group repeats all the marked parts. Each count still has to be 1, because only
    // the first group fills the tables.
    B3DBody* body = load(group("65536", vertices, parts) + group("9", vertices, parts));
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    ASSERT_EQ(body->laserMountCount, 1);
    // The mount sits at the middle of the part's box. The mean of its six corners would give 1/3
    // for x and y.
    EXPECT_EQ(triple(body->laserMounts[0].position), (Triple {kOne / 2, kOne / 2, kOne / 2}));
    // The first polygon of the part faces -z. The direction comes from the second one, whose end
    // mark -33 gives the flag 0x20.
    EXPECT_EQ(triple(body->laserMounts[0].direction), (Triple {0, 0, kOne}));
    EXPECT_EQ(body->laserMounts[0].flags, B3DLMF_DIRECTION);
    ASSERT_EQ(body->engineGlowCount, 1);
    EXPECT_EQ(triple(body->engineGlows[0].position), (Triple {0, 0, 0}));
    EXPECT_EQ(body->engineGlows[0].size, kOne);
    ASSERT_EQ(body->glowCount, 1);
    EXPECT_EQ(triple(body->glows[0].position), (Triple {0, 0, 0}));
    ASSERT_EQ(body->pointCount, 1);
    EXPECT_EQ(triple(body->points[0].position), (Triple {0, 0, 0}));
}

namespace {
std::string repeat(const std::string& text, int32_t count)
{
    std::string out;
    for (int32_t k = 0; k < count; ++k)
        out += text;
    return out;
}

// The coordinates start at 1, so no vertex is at the origin and none can be taken for the end
// vertex.
std::string vertex_list(int32_t count)
{
    std::string out;
    for (int32_t k = 0; k < count; ++k)
        out += std::to_string(k + 1) + ";0;0;\n";
    return out;
}

// The corners go round the vertices 0, 1 and 2, so a polygon can reach the corner limit in a group
// of only three vertices.
std::string polygon_of(int32_t corners)
{
    std::string out = "1;";
    for (int32_t k = 0; k < corners; ++k)
        out += " " + std::to_string(k % 3) + ";";
    return out + " -1;\n";
}
} // namespace

TEST_F(Bodies, TakesEveryTableUpToItsLimit)
{
    const std::string triangle = group("65536", "0;0;0; 1;0;0; 0;1;0;", "1; 0;1;2; -1; -99; 0;");
    const std::string material = "MATERIAL:1;0;0;0;0;0;0;0;0;0;0;\n";
    const std::string vertices = "0;0;0; 1;0;0; 0;1;0;";
    // 3 polygons of 7283 corners need 3 * 3 * 7281 = 65529 mesh vertices, 3 lines 6 more.
    const std::string bigPart
        = polygon_of(7283) + polygon_of(7283) + polygon_of(7283) + repeat("1; 0;1; -1;\n", 3);
    struct Case {
        const char* what;
        std::string text;
        int32_t exitCode; // -1: it loads
    };
    // The cases come in pairs, the last count that loads and the first that is refused. The limits
    // are not alike: 100 laser mounts load, but only 99 points of the other kinds. The exit codes
    // differ as well, and 0 means that the body is refused without the program having to end.
    const Case cases[] = {
        {"99 material lines", repeat(material, 99) + triangle, -1},
        {"100 material lines", repeat(material, 100) + triangle, 1},
        {"9,999 vertices", group("65536", vertex_list(9999), "1; 9998;0; -1; -99; 0;"), -1},
        {"10,000 vertices", group("65536", vertex_list(10000), "1; 0;1; -1; -99; 0;"), 3},
        {"199 parts", group("65536", vertices, repeat("1; 0;1;2; -1; -99; 0;\n", 199)), -1},
        {"200 parts", group("65536", vertices, repeat("1; 0;1;2; -1; -99; 0;\n", 200)), 3},
        {"1,999 polygons", group("65536", vertices, repeat("1; 0;1;2; -1;\n", 1999) + "-99; 0;"), -1},
        {"2,000 polygons", group("65536", vertices, repeat("1; 0;1;2; -1;\n", 2000) + "-99; 0;"), 1},
        {"10,000 corners", group("65536", vertices, polygon_of(10000) + "-99; 0;"), -1},
        {"10,001 corners", group("65536", vertices, polygon_of(10001) + "-99; 0;"), 0},
        {"20 detail groups", repeat(triangle, 20), -1},
        {"21 detail groups", repeat(triangle, 21), 0},
        {"65,535 mesh vertices in a part", group("65536", vertices, bigPart + "-99; 0;"), -1},
        {"65,536 mesh vertices in a part", group("65536", vertices, bigPart + "1; 0;1; -1;\n-99; 0;"), 0},
        {"100 laser mounts", group("65536", vertices, repeat("1; 0;1;2; -1; -99; 1000000000;\n", 100)), -1},
        {"101 laser mounts", group("65536", vertices, repeat("1; 0;1;2; -1; -99; 1000000000;\n", 101)), 1},
        {"99 glow points", group("65536", vertices, repeat("1; 0;1;2; -1; -99; 100000000000000;\n", 99)), -1},
        {"100 glow points", group("65536", vertices, repeat("1; 0;1;2; -1; -99; 100000000000000;\n", 100)),
            1},
        {"99 engine glow points",
            group("65536", vertices, repeat("1; 0;1;2; -1; -99; 110000000000000;\n", 99)), -1},
        {"100 engine glow points",
            group("65536", vertices, repeat("1; 0;1;2; -1; -99; 110000000000000;\n", 100)), 1},
        {"99 0x1000 points", group("65536", vertices, repeat("1; 0;1;2; -1; -99; 1000000000000;\n", 99)), -1},
        {"100 0x1000 points", group("65536", vertices, repeat("1; 0;1;2; -1; -99; 1000000000000;\n", 100)),
            1},
    };
    for (const Case& c : cases) {
        // Blocks kept in the caches still count as allocated, so they are flushed before each
        // reading of the counter.
        SYS_FlushMemCaches();
        const uint64_t before = gAllocatedBytes;
        B3DBody* body = load(c.text);
        EXPECT_EQ(body != nullptr, c.exitCode < 0) << c.what << ": " << B3D_BodyLoadFailure();
        // Only refused bodies are measured, since they must give back everything they took. A
        // loaded body holds its memory until the free at the end of the loop.
        if (c.exitCode >= 0) {
            EXPECT_EQ(B3D_BodyLoadExitCode(), c.exitCode) << c.what << ": " << B3D_BodyLoadFailure();
            SYS_FlushMemCaches();
            EXPECT_EQ(gAllocatedBytes, before) << c.what;
        }
        // The pointer is null for a refused body, which the free accepts. For a loaded one this
        // keeps the next case from starting with its memory still held.
        B3D_FreeBody(body);
    }
}

TEST_F(Bodies, KeepsTheCountsOfALargeBody)
{
    const std::string vertices = "0;0;0; 1;0;0; 0;1;0;";
    // Each group has 10 * 1999 = 19990 polygons, far above the limit of 1999, which shows that the
    // limit holds for one part and not for the group or the body.
    B3DBody* body = load(
        repeat(group("65536", vertices, repeat(repeat("1; 0;1;2; -1;\n", 1999) + "-99; 0;\n", 10)), 2));
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_EQ(body->groupCount, 2);
    EXPECT_EQ(body->groups[1]->partCount, 10);
    EXPECT_EQ(body->groups[1]->parts[9]->polygonCount, 1999);
    body = load(group("65536", vertices, polygon_of(10000) + "-99; 0;"));
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_EQ(first_polygon(body).cornerCount, 10000);
}

// A load with B3D_TryLoadBody would only record these codes. B3D_LoadBody acts on them, so it has
// to run in a process that may end.
TEST(BodiesDeathTest, EndsTheProgramWhereTheFileAsksIt)
{
    struct Case {
        const char* what;
        std::string text;
        int code;
    };
    const std::string triangle = triangle_group();
    const Case cases[] = {
        {"an unreadable sound field", "SOUND:1;1;1;1;1;1;x;1;1;1;1;\n" + triangle, 1},
        {"an unknown material", "MATERIAL:1;0;0;0;0;0;0;0;0;0;0;\n" + triangle_group("65536", "2"), 1},
        {"a 10,000th vertex", group("65536", vertex_list(10000), "1; 0;1; -1; -99; 0;"), 3},
    };
    for (const Case& c : cases) {
        // The statement runs in a child process. The folder, tables and base are set up inside it,
        // so the test process itself opens nothing that it would have to close.
        EXPECT_EXIT(
            {
                TempFolder folder(true);
                gSystemBase = nullptr; // the exit routine frees a settings record of its own
                SYS_BuildTrigTables();
                B3D_OpenBase();
                folder.write(body_name(1), c.text);
                B3D_LoadBody(1);
            },
            testing::ExitedWithCode(c.code), "")
            << c.what;
    }
}

TEST_F(Bodies, AnswersNoneForAFileItCannotRead)
{
    // Each case gives the whole file and a piece of the expected message. A piece is enough,
    // because the place in the file, which comes before it, is checked in a test of its own.
    struct Case {
        const char* what;
        std::string file;
        int32_t exitCode; // what B3D_LoadBody ends the program with, 0 for none
        const char* reason; // a part of B3D_BodyLoadFailure()
    };
    const std::string t = triangle_group();
    const std::string v = "0;0;0; 1;0;0; 0;1;0;";
    // t.substr(5) cuts off the leading 65536, so that another number can take its place. A file of
    // one newline is the same as an empty text, because its last byte is not read. With the base
    // 2147483647, corner 1 is vertex 2147483648, so the sum has to be formed in more than 32 bits
    // or it would turn negative.
    const Case cases[] = {
        {"an empty file", "", 0, "cannot be read"},
        {"only the last byte", "\n", 0, "needs a detail group"},
        {"only a name", "NAME:x;\n", 0, "needs a detail group"},
        {"a leading number that is no number", "x" + t, 0, "needs a detail group"},
        {"a leading number past 32 bits", "2147483648" + t.substr(5), 0, "needs a detail group"},
        {"no vertex off the origin", group("65536", "0;0;0;", "1; 0; -1; -99; 0;"), 0, "off the origin"},
        {"no vertex at all", group("65536", "", "1; -1; -99; 0;"), 0, "off the origin"},
        {"a later group at the origin", t + group("5", "@0;0;0; 0;0;0;", "1; 0; -1; -99; 0;"), 0,
            "group 1 has no vertex off the origin"},
        {"an unreadable vertex coordinate", "65536; 0;0;x;\n", 0, "a vertex coordinate"},
        {"a vertex coordinate past 32 bits", "65536; 0;0;2147483648;\n", 0, "a vertex coordinate"},
        {"a decimal vertex coordinate", "65536; 0;0;1.5;\n", 0, "a vertex coordinate"},
        {"a text that ends in the vertices", "65536; 0;0;1; 0;\n", 0, "a vertex coordinate"},
        {"an unreadable offset", "65536; @1;-;1; 0;0;1;\n", 0, "a vertex offset"},
        {"an unreadable vertex base", group("65536", v, "@x; 1; 0;1;2; -1; -99; 0;"), 0, "the vertex base"},
        {"an unreadable material number", group("65536", v, "m; 0;1;2; -1; -99; 0;"), 0,
            "a part's first material number"},
        {"a material number past 16 bits", group("65536", v, "32768; 0;1;2; -1; -99; 0;"), 0, "16 bits"},
        {"a negative material number past 16 bits", group("65536", v, "-32769; 0;1;2; -1; -99; 0;"), 0,
            "16 bits"},
        {"an unreadable corner", group("65536", v, "1; 0;1;2-; -1; -99; 0;"), 0, "a corner"},
        {"a corner past the vertices", group("65536", v, "1; 0;1;3; -1; -99; 0;"), 0,
            "corner 2 is vertex 3, outside the group's 3 vertices"},
        {"a corner past the vertices by its base", group("65536", v, "@1; 1; 0;1;2; -1; -99; 0;"), 0,
            "corner 2 is vertex 3"},
        {"a corner before the vertices by its base", group("65536", v, "@-1; 1; 0;1;2; -1; -99; 0;"), 0,
            "corner 0 is vertex -1"},
        {"a corner past 16 bits by its base", group("65536", v, "@2147483647; 1; 1; -1; -99; 0;"), 0,
            "corner 0 is vertex 2147483648"},
        {"no terminator", group("65536", v, "1; 0;1;2;"), 0, "a corner"},
        {"an unreadable texture value", group("65536", v, "1; 0;1;2; -17; x; -99; 0;"), 0,
            "the texture value"},
        {"an unreadable texture coordinate", group("65536", v, "1; 0;1;2; -9; 0;0; 1;0; 1;x; -99; 0;"), 0,
            "a texture v"},
        {"a texture coordinate of 32768", group("65536", v, "1; 0;1;2; -9; 0;0; 32768;0; 1;1; -99; 0;"), 0,
            "a texture u is not a decimal below 32768"},
        {"too few texture coordinates", "65536; " + v + " -1;-1;-1; 1; 0;1;2; -9; 0;0; 1;0;\n", 0,
            "a texture u"},
        {"an unreadable next material number", group("65536", v, "1; 0;1;2; -1; y; -99; 0;"), 0,
            "the next polygon's material number"},
        {"unreadable part flags", group("65536", v, "1; 0;1;2; -1; -99; 2;"), 0, "the part flags"},
        {"part flags with a sign", group("65536", v, "1; 0;1;2; -1; -99; -1;"), 0, "the part flags"},
        {"no part flags", group("65536", v, "1; 0;1;2; -1; -99; ;"), 0, "the part flags"},
        {"an unreadable centre vertex", group("65536", v, "1; 0;1;2; -1; -99; 100; c;"), 0,
            "the centre vertex"},
        {"a centre vertex past the vertices", group("65536", v, "1; 0;1;2; -1; -99; 100; 3;"), 0,
            "the centre vertex 3 is outside the group's 3 vertices"},
        {"a negative centre vertex", group("65536", v, "1; 0;1;2; -1; -99; 100; -1;"), 0,
            "the centre vertex -1"},
        {"unreadable group flags", group("65536", v, "1; 0;1;2; -1; -99; 0;", "3"), 0, "the group flags"},
        {"a body that ends in a part", "65536; 0;0;1; -1;-1;-1; 1; 0;0;0; -1;\n", 0,
            "the next polygon's material number"},
        {"an unreadable sound field", "SOUND:1;1;1;1;1;1;x;1;1;1;1;\n" + t, 1, "sound field 7"},
        {"a sound decimal of 32768", "SOUND:1;1;1;1;32768;1;1;1;1;1;1;\n" + t, 1, "sound field 5"},
        {"a sound mask with a 2", "SOUND:1;12;1;1;1;1;1;1;1;1;1;\n" + t, 1, "sound field 2"},
        {"a sound number past 32 bits", "SOUND:99999999999;0;1;1;1;1;1;1;1;1;1;\n" + t, 1, "sound field 1"},
        {"a short sound line", "SOUND:1;1;1;\n", 1, "sound field 4"},
        {"an unreadable material field", "MATERIAL:1;0;0;0;0;0;0;0;0;0;q;\n" + t, 1,
            "material line 1, field 11"},
        {"a short material line", "MATERIAL2:1;0;0;0;0;0;0;0;0;0;0;\n", 1, "material line 1, field 12"},
        {"an unknown material", "MATERIAL:1;0;0;0;0;0;0;0;0;0;0;\n" + triangle_group("65536", "2"), 1,
            "material 2 is on no material line"},
    };
    // A body already in the table stays as it is.
    B3DBody* other = load(t, 2);
    ASSERT_TRUE(other);
    for (const Case& c : cases) {
        folder.write(body_name(1), c.file);
        SYS_FlushMemCaches(); // cached blocks still count as held
        const uint64_t before = gAllocatedBytes;
        EXPECT_EQ(B3D_TryLoadBody(1), nullptr) << c.what;
        const std::string reason = B3D_BodyLoadFailure();
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        // Searching backwards from position 0 finds the file name only at the very start, so each
        // message has to begin with it.
        EXPECT_EQ(reason.rfind("V/00001.bod", 0), 0u) << c.what << ": " << reason;
        EXPECT_EQ(B3D_BodyLoadExitCode(), c.exitCode) << c.what << ": " << reason;
        EXPECT_EQ(B3D_FindLoadedBody(1), nullptr) << c.what;
        // With any other code B3D_LoadBody would end the test program here, so those cases are
        // left to the death test.
        if (c.exitCode == 0) {
            // Without a reason to end the program the game's own load answers none too.
            EXPECT_EQ(B3D_LoadBody(1), nullptr) << c.what;
            // The second load fails in the same way and must give the same reason.
            EXPECT_EQ(B3D_BodyLoadFailure(), reason) << c.what;
        }
        SYS_FlushMemCaches();
        // However far the reader got before the error, all of it has to be given back.
        EXPECT_EQ(gAllocatedBytes, before) << c.what;
    }
    EXPECT_EQ(B3D_FindLoadedBody(2), other);
    // The one entry is body 2. No failed load may leave an entry behind.
    EXPECT_EQ(gB3DBase->bodyTable->count, 1u);
}

TEST_F(Bodies, SaysWhereTheFileGoesWrong)
{
    EXPECT_FALSE(load("NAME:x;\n65536;\n0;0;0; 1;0;0;\n0;1;0; -1;-1;-1;\n1; 0;1;2; -1; 1; 0;1;4; -1;\n"));
    EXPECT_STREQ(B3D_BodyLoadFailure(),
        "V/00001.bod, line 5: group 0, part 0, polygon 1: corner 2 is vertex 4, outside the group's 3 "
        "vertices");
    EXPECT_FALSE(load(triangle_group() + group("5", "0;0;0; 1;0;0;", "1; 0;1; -1; -99; 7;")));
    EXPECT_STREQ(B3D_BodyLoadFailure(),
        "V/00001.bod, line 8: group 1, part 0: the part flags must be a bit mask of 0 and 1");
    EXPECT_EQ(B3D_TryLoadBody(9), nullptr);
    // Only the start of the message is compared, so more detail may follow it.
    EXPECT_EQ(std::string(B3D_BodyLoadFailure()).rfind("V/00009.bod cannot be read: it does not open", 0), 0u)
        << B3D_BodyLoadFailure();
    EXPECT_EQ(B3D_BodyLoadExitCode(), 0);
}

TEST_F(Bodies, ReadsThePrivateCopysNumberFromItsSourcesFile)
{
    folder.write(body_name(3), triangle_group());
    // The number is 327683. Its low 16 bits are 3, which names the file, while the whole number
    // goes into the body and the table.
    const int32_t copy = 3 + 65536 * 5;
    B3DBody* body = B3D_LoadBody(copy);
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_EQ(body->number, copy);
    EXPECT_EQ(B3D_FindLoadedBody(copy), body);
    // Loading the copy must not enter its source: body 3 is still not loaded.
    EXPECT_EQ(B3D_FindLoadedBody(3), nullptr);
    EXPECT_EQ(SYS_IdTableFindRecord<B3DBody>(gB3DBase->bodyTable, copy + 1), body);
}

TEST_F(Bodies, NamesTheFileByTheLow16BitsOfTheNumber)
{
    struct Case {
        int32_t n;
        bool packed;
        const char* name;
    };
    // Only the low 16 bits count: 70000 - 65536 = 4464, and -1 has all 16 bits set, which gives
    // 65535. Different numbers can therefore share a file, as 0 and 65536 do.
    const Case cases[] = {
        {0, false, "V/00000.bod"},
        {7, true, "V/00007.pbd"},
        {65535, false, "V/65535.bod"},
        {65536, false, "V/00000.bod"},
        {70000, true, "V/04464.pbd"},
        {-1, false, "V/65535.bod"},
        {INT32_MIN, false, "V/00000.bod"},
    };
    for (const Case& c : cases) {
        char name[32];
        B3D_BodyFileName(c.n, c.packed, name, sizeof name);
        EXPECT_STREQ(name, c.name) << c.n;
    }
}

TEST_F(Bodies, AnswersALoadedBodyWithoutReadingItsFileAgain)
{
    B3DBody* body = load(triangle_group(), 4);
    ASSERT_TRUE(body);
    // With the file gone, the answer can come only from the table.
    std::remove(folder.file(body_name(4)).c_str());
    EXPECT_EQ(B3D_LoadBody(4), body);
    EXPECT_EQ(B3D_TryLoadBody(4), body);
    // A successful answer from the table has to leave the failure text empty.
    EXPECT_STREQ(B3D_BodyLoadFailure(), "");
    EXPECT_EQ(gB3DBase->bodyTable->count, 1u);
}

TEST_F(Bodies, ReadsTheTextFormWhenThePackedOneDoesNotRead)
{
    system.base().runFlags |= RUNF_PACKED;
    // The size 111 marks the text form, so the checks can tell where the body came from.
    folder.write(body_name(1), triangle_group("111"));
    B3DBody* body = B3D_LoadBody(1); // no packed form
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_EQ(body->groups[0]->size, 111);
    B3D_FreeBody(body);
    char packed[32];
    B3D_BodyFileName(1, true, packed, sizeof packed);
    // Now a packed file exists but cannot be unpacked. That has to lead to the text form just as a
    // missing file does.
    folder.write(packed, "not a packed file");
    body = B3D_LoadBody(1);
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_EQ(body->groups[0]->size, 111);
    B3D_FreeBody(body);
    // With the text gone as well, both ways fail. The message names the text form, which is the
    // one tried last.
    std::remove(folder.file(body_name(1)).c_str());
    EXPECT_EQ(B3D_LoadBody(1), nullptr);
    EXPECT_NE(std::string(B3D_BodyLoadFailure()).find("V/00001.bod cannot be read"), std::string::npos)
        << B3D_BodyLoadFailure();
}

TEST_F(Bodies, ReadsOnlyTheTextFormWithoutPackedDataFiles)
{
    char packed[32];
    B3D_BodyFileName(1, true, packed, sizeof packed);
    // The run flag for packed files is not set in this test, so the packed file lying there makes
    // no difference.
    folder.write(packed, "not a packed file");
    EXPECT_EQ(B3D_LoadBody(1), nullptr);
    EXPECT_NE(std::string(B3D_BodyLoadFailure()).find("V/00001.bod cannot be read"), std::string::npos);
}

TEST_F(Bodies, GivesBackEveryBlockItTook)
{
    ASSERT_TRUE(load(triangle_group(), 5)); // makes the table's buckets
    B3D_FreeBody(B3D_FindLoadedBody(5));
    SYS_FlushMemCaches();
    const uint64_t before = gAllocatedBytes;
    // The text brings in many optional things at once: a name, a sound, a material, a texture
    // value with coordinates, polygons of two and of no corners, marked points, a centre vertex
    // and a second group. Each may take blocks of its own, so forgetting one would show in the
    // count below.
    B3DBody* body = load("NAME:all;\nSOUND:1;1;1;1;1;1;1;1;1;1;1;\nMATERIAL:1;23;0;0;0;0;0;0;0;0;0;\n"
        + group("65536", "@1;1;1; 0;0;0; 1;0;0; 0;1;0; 0;0;1;",
            "1; 0;1;2; -25; 3; 0;0; 1;0; 0;1; 1; 0;1; -1; 1; -1; -99; 1001000000000; @1; 1; 0;1;2; -1; -99; "
            "110000000000100; 3;")
        + triangle_group("9"));
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    // Shows that the load did raise the counter, without which the equal values at the end would
    // prove nothing.
    EXPECT_GT(gAllocatedBytes, before);
    B3D_FreeBody(body);
    EXPECT_EQ(B3D_FindLoadedBody(1), nullptr);
    EXPECT_EQ(gB3DBase->bodyTable->count, 0u);
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, before);
    // Freeing null has to do nothing, and the other tests depend on that.
    B3D_FreeBody(nullptr);
}

TEST(BodyMemory, AnswersNoneWhenMemoryRunsOut)
{
    TempFolder folder(true);
    TestSystemBase system(0);
    SYS_BuildTrigTables();
    // The name, the material line and the laser mount are there so that each of their allocations
    // takes place and can be refused.
    const std::string text = "NAME:n;\nMATERIAL:1;0;0;0;0;0;0;0;0;0;0;\n"
        + group("65536", "0;0;0; 1;0;0; 0;1;0;", "1; 0;1;2; -1; -99; 1000000000;");
    folder.write(body_name(1), text);
    const std::string name = "V/00001.bod: no memory for ";
    struct Case {
        int allowed; // allocations that succeed before the heap refuses
        std::string failure;
    };
    // Each case lets one more allocation succeed, so the table also fixes the order in which the
    // loader takes its blocks. A new allocation in the loader moves all the cases after it.
    const Case cases[] = {
        {0, "V/00001.bod cannot be read: it does not open"}, // the file's handle
        {1, "V/00001.bod cannot be read: out of memory for its " + std::to_string(text.size()) + " bytes"},
        {2, name + "the body"},
        {3, name + "the name"},
        {4, name + "a detail group"},
        {5, name + "a vertex table"},
        {6, name + "a polygon's corner indices"},
        {7, name + "a polygon's corner records"},
        {8, name + "a part's polygon table"},
        {9, name + "a part table"},
        {10, name + "a part"},
        {11, name + "the detail group table"},
        {12, name + "the attachment tables"},
        {13, name + "the material descriptions"},
        {14, "V/00001.bod: no memory to enter it in the body table"}, // the table's buckets
        {15, ""},
    };
    for (const Case& c : cases) {
        FastMemoryMode mode(false); // every block comes from the heap, which refuses when told
        scripted_os_reset();
        // A refused block can bring up a message box. The scripted answer lets the allocation fail
        // and the run go on.
        scripted_os().abortRetryIgnoreAnswer = BoxAnswer::Ignore;
        // The base is opened anew for each case, so the body table has no buckets yet and has to
        // allocate them. A base shared by the cases would make case 14 disappear.
        ASSERT_TRUE(B3D_OpenBase());
        const uint64_t before = gAllocatedBytes;
        B3DBody* body = load_with_blocks(c.allowed, [] { return B3D_TryLoadBody(1); });
        EXPECT_EQ(body != nullptr, c.failure.empty()) << c.allowed;
        EXPECT_EQ(B3D_BodyLoadFailure(), c.failure) << c.allowed;
        // The code is 3 once the text has been read. The first two cases fail on the file itself
        // and give 0, like any file that cannot be read.
        EXPECT_EQ(B3D_BodyLoadExitCode(), c.failure.empty() || c.allowed < 2 ? 0 : 3) << c.allowed;
        EXPECT_EQ(B3D_FindLoadedBody(1), body) << c.allowed;
        // A refusal at any step must give back the blocks taken before it.
        if (!body) {
            SYS_FlushMemCaches();
            EXPECT_EQ(gAllocatedBytes, before) << c.allowed;
        }
        B3D_CloseBase();
        scripted_os_reset();
    }
}

TEST(BodiesDeathTest, EndsTheProgramWhenMemoryRunsOut)
{
    // The counter is static because the replacement allocator captures nothing, and a static can
    // be used without a capture. The third allocation is refused: the handle and the text come
    // first, then the body record.
    EXPECT_EXIT(
        {
            FastMemoryMode mode(false); // first, so that every block of the exit routine is a heap block
            TempFolder folder(true);
            gSystemBase = nullptr;
            SYS_BuildTrigTables();
            B3D_OpenBase();
            folder.write(body_name(1), triangle_group());
            scripted_os_reset();
            scripted_os().abortRetryIgnoreAnswer = BoxAnswer::Ignore;
            // The heap refuses only the block after the file's handle and text, the body record, so that
            // the exit routine finds memory.
            static int calls;
            calls = 0;
            gHeap.allocate
                = [](size_t size) -> void* { return ++calls == 3 ? nullptr : kStandardHeap.allocate(size); };
            B3D_LoadBody(1);
        },
        testing::ExitedWithCode(3), "");
}

TEST_F(Bodies, AnswersNoneWithoutTheBase)
{
    B3D_CloseBase();
    folder.write(body_name(1), triangle_group());
    // Without a base there is no table to search, and the lookup has to answer null.
    EXPECT_EQ(B3D_FindLoadedBody(1), nullptr);
    EXPECT_EQ(B3D_LoadBody(1), nullptr);
    // The message gives the body number and no file name, because the load stops before it looks
    // for a file.
    EXPECT_STREQ(B3D_BodyLoadFailure(), "body 1: the 3-D base is not open");
    // TearDown closes the base, so it is opened again for it.
    ASSERT_TRUE(B3D_OpenBase());
}

TEST_F(Bodies, ReadsABodyTextHeldInMemory)
{
    const std::string text = triangle_group("42");
    // This only builds the body. Entering it in the table is a second step, done with B3D_AddBody,
    // and until then the caller holds the only pointer to it.
    B3DBody* body = B3D_ReadBodyText(text.c_str(), 12);
    ASSERT_TRUE(body) << B3D_BodyLoadFailure();
    EXPECT_EQ(body->number, 12);
    EXPECT_EQ(body->groups[0]->size, 42);
    EXPECT_EQ(B3D_FindLoadedBody(12), nullptr); // in no table
    B3D_AddBody(body);
    EXPECT_EQ(B3D_FindLoadedBody(12), body);
    // The text never was a file, yet the message uses the file name that belongs to number 13.
    EXPECT_EQ(B3D_ReadBodyText("NAME:x;", 13), nullptr);
    EXPECT_STREQ(B3D_BodyLoadFailure(), "V/00013.bod, line 1: a body needs a detail group");
}

TEST_F(Bodies, FreesABodyReadFromMemoryThatWasNeverListed)
{
    const std::string text = triangle_group("42");
    B3DBody* listed = B3D_ReadBodyText(text.c_str(), 14);
    ASSERT_TRUE(listed) << B3D_BodyLoadFailure();
    B3D_AddBody(listed);
    B3DBody* unlisted = B3D_ReadBodyText(text.c_str(), 15);
    ASSERT_TRUE(unlisted) << B3D_BodyLoadFailure();
    // This body is in no list, so the free must not try to unlink it. The checks below show that
    // the listed body is still there and is still the only node.
    B3D_FreeBody(unlisted);
    EXPECT_EQ(B3D_FindLoadedBody(14), listed);
    EXPECT_EQ(SYS_FirstNode(&gB3DBase->bodies), &listed->node);
    EXPECT_EQ(SYS_NextNode(&listed->node), nullptr);
    // The listed body has to be unlinked as it is freed, which leaves the list empty.
    B3D_FreeBody(listed);
    EXPECT_TRUE(SYS_IsListEmpty(&gB3DBase->bodies));
}
