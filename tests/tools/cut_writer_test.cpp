/*
 * Checks the cut writer by sending cuts through it and reading the result back with the game's own
 * loader. A test builds a cuts::Cut, turns it into text or the packed form, writes that into the
 * temporary folder under the name the loader looks for, and loads it by number. Loaded keys are
 * compared as lines of text with lines worked out from the description, so a mismatch shows the
 * whole key. Loaded cuts are shared state found by number, so a cut must be freed before its
 * changed file is read again. The run flags decide whether the packed form is looked for.
 */
#include "tools/cuts/cut_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine3d/services.h"
#include "system/scramble.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "tools/mkpack/mkpack.h"

namespace {
constexpr Fixed kOne = kFixedOne;

// Keys are compared through this text rather than field by field, so a failed comparison prints
// both keys in full. Ten 32-bit numbers at most 11 characters long and the fixed words stay well
// below the 256 bytes.
std::string key_text(const J3DKey& key)
{
    char text[256];
    std::snprintf(text, sizeof text,
        "flags 0x%x position (%d, %d, %d) orientation (%d, %d, %d, %d) extra %d duration %d next %d",
        key.flags, key.position[0], key.position[1], key.position[2], key.orientation[0], key.orientation[1],
        key.orientation[2], key.orientation[3], key.extra, key.duration, key.nextKey);
    return text;
}

// The loaded key a key of the description becomes when it leaves nothing out: flags with the spline bit
// (version 2 and later) and the final bit, the roll and the axis negated, and quaternion keys turned from
// the quaternion key before them (acc).
std::string expected_key(const cuts::Key& key, int32_t version, Fixed acc[4])
{
    J3DKey loaded {};
    loaded.flags
        = static_cast<uint16_t>((version >= 2 ? key.flags | J3DKF_SPLINE : J3DKF_VERSION1) | J3DKF_FINAL);
    for (int i = 0; i < 3; ++i)
        loaded.position[i] = key.position[i];
    // The text of a version 1 key holds no flags, so whatever the description says, such a key is
    // expected to load as an angle key.
    const uint16_t flags = version >= 2 ? key.flags : 0;
    if (flags & J3DKF_LOOKAT) {
        for (int i = 0; i < 3; ++i)
            loaded.orientation[i] = key.target[i];
        loaded.orientation[3] = -key.roll;
    } else if (flags & J3DKF_QUATERNION) {
        const Fixed axisAngle[4] = {key.angle, -key.axis[0], -key.axis[1], -key.axis[2]};
        Fixed q[4];
        J3D_QuatFromAxisAngle(axisAngle, q);
        // The product is written back into acc, which the caller keeps for the whole row. Look-at
        // and angle keys leave acc alone, so a quaternion key after them still turns from the last
        // quaternion key.
        J3D_QuatMultiply(acc, q, acc);
        for (int i = 0; i < 4; ++i)
            loaded.orientation[i] = acc[i];
    } else {
        for (int i = 0; i < 3; ++i)
            loaded.orientation[i] = key.angles[i];
    }
    // Only version 3 text has a field for extra; in older versions a value set in the description
    // is expected to come back as 0.
    loaded.extra = version >= 3 ? key.extra : 0;
    loaded.duration = key.duration;
    loaded.nextKey = key.next;
    return key_text(loaded);
}

// The accumulated quaternion starts as no turn (1, 0, 0, 0) for each row, so turns never carry
// over from one row to the next. The keys must be visited in order, as each quaternion key depends
// on those before it.
std::vector<std::string> expected_keys(const cuts::Row& row, int32_t version)
{
    std::vector<std::string> keys;
    Fixed acc[4] = {kOne, 0, 0, 0};
    for (const cuts::Key& key : row.keys)
        keys.push_back(expected_key(key, version, acc));
    return keys;
}

std::vector<std::string> loaded_keys(const J3DRow& row)
{
    std::vector<std::string> keys;
    for (int32_t k = 0; k < row.keyCount; ++k)
        keys.push_back(key_text(row.keys[k]));
    return keys;
}

// Fields not given here keep the defaults of cuts::Key, and the tests count on these being zero.
cuts::Key key(uint16_t flags, int32_t duration, int16_t next)
{
    cuts::Key k;
    k.flags = flags;
    k.duration = duration;
    k.next = next;
    return k;
}

// Rows with every kind of key that gives all its values, and the extremes of every field.
cuts::Cut every_kind(int32_t version)
{
    cuts::Cut cut;
    cut.version = version;
    cut.comment = "every kind of key";
    cuts::Row camera;
    camera.id16 = -32768;
    camera.id32 = INT32_MIN;
    camera.comment = "look-at and quaternion keys";
    cuts::Key lookAt = key(J3DKF_LOOKAT, 1500, 1);
    lookAt.position[0] = INT32_MIN;
    lookAt.position[1] = INT32_MAX;
    lookAt.position[2] = -1;
    lookAt.target[0] = 65536 * 7;
    lookAt.target[2] = INT32_MIN;
    lookAt.roll = -INT32_MAX; // the largest roll the loader can negate back
    lookAt.extra = INT32_MIN;
    lookAt.comment = "the first key";
    cuts::Key turn = key(J3DKF_QUATERNION, INT32_MAX, 2);
    turn.angle = kOne / 4;
    turn.axis[1] = kOne;
    turn.extra = INT32_MAX;
    cuts::Key turnAgain = key(J3DKF_QUATERNION, 0, 3);
    turnAgain.angle = kOne / 3;
    turnAgain.axis[0] = 3 * kOne;
    turnAgain.axis[2] = -kOne / 2;
    // The last key names key 0 as its successor, so next is also tried with a value that points
    // backwards.
    cuts::Key angles = key(0, INT32_MIN, 0);
    angles.angles[0] = INT32_MAX;
    angles.angles[1] = -kOne / 8;
    angles.angles[2] = 12345;
    camera.keys = {lookAt, turn, turnAgain, angles};
    if (version < 2) // version 1 keys are all angle keys
        for (cuts::Key& k : camera.keys)
            k.flags = 0;
    cuts::Row actor;
    actor.id16 = 32767;
    actor.id32 = INT32_MAX;
    // A matrix stands between the ids and the keys of its row, so the loader has to get past it
    // for the keys to match. Its lowest entry is -INT32_MAX because INT32_MIN has no decimal the
    // game reads.
    actor.hasMatrix = true;
    actor.matrix[0] = actor.matrix[4] = actor.matrix[8] = kOne;
    actor.matrix[1] = INT32_MAX;
    actor.matrix[2] = -INT32_MAX;
    actor.keys = {key(0, 0, -1)};
    // A row without keys must survive as well: both lists of key texts are then empty, and the row
    // still counts in rowCount.
    cuts::Row empty;
    empty.id16 = 3;
    empty.id32 = 3520;
    cut.rows = {camera, actor, empty};
    return cut;
}

// The fixture is built anew for each test, so run flags set in one test do not reach the next. The
// loaded cuts are not part of it and are freed by hand in TearDown.
struct CutWriter : ::testing::Test {
    TempFolder folder {true};
    TestSystemBase system {0};

    void SetUp() override
    {
        SYS_BuildTrigTables();
        ASSERT_TRUE(B3D_OpenBase());
    }
    // Runs even when SetUp or the test has failed. Several tests use the same cut numbers, so a
    // cut left loaded here could be found by a later one.
    void TearDown() override
    {
        J3D_FreeAllCuts();
        B3D_CloseBase();
    }

    // Frees the cut of this number before loading, so that the file just written is what gets
    // read. A pointer from an earlier reload of the same number must not be used afterwards.
    J3DCut* reload(int32_t n)
    {
        J3D_FreeCut(J3D_FindCut(n));
        return J3D_LoadCut(n);
    }
    // A failed ASSERT leaves only this helper, not the test that called it. A test that goes on to
    // use the cut has to check the pointer itself.
    void expect_loads_as_written(const cuts::Cut& description, const J3DCut* cut)
    {
        ASSERT_TRUE(cut) << J3D_CutLoadFailure();
        ASSERT_EQ(cut->rowCount, static_cast<int16_t>(description.rows.size()));
        for (int32_t r = 0; r < cut->rowCount; ++r) {
            const cuts::Row& row = description.rows[r];
            EXPECT_EQ(cut->rows[r].rowId16, row.id16) << "row " << r;
            EXPECT_EQ(cut->rows[r].rowId32, row.id32) << "row " << r;
            EXPECT_EQ(loaded_keys(cut->rows[r]), expected_keys(row, description.version)) << "row " << r;
        }
    }
};

// Reads in binary so that line ends and packed bytes stay as they are. A file that cannot be
// opened gives an empty string and no error, which callers have to check where it matters.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST(CutDecimals, WritesTheShortestTextThatReadsBack)
{
    struct Case {
        Fixed value;
        const char* text;
    };
    // The texts fit a reader that drops what is left below one unit of 1/65536. For the value 1,
    // 0.00001 * 65536 is 0.66 and would read as 0, while 0.00002 * 65536 is 1.31 and reads as 1.
    // In the same way .99998 gives 65534.69, one unit short, and .99999 gives 65535.34, so
    // INT32_MAX needs the latter.
    const Case cases[] = {
        {0, "0"},
        {kOne, "1"},
        {-kOne, "-1"},
        {kOne / 2, "0.5"},
        {kOne / 4, "0.25"},
        {-3 * kOne / 2, "-1.5"},
        {kOne / 8, "0.125"},
        {1, "0.00002"},
        {-1, "-0.00002"},
        {100 * kOne, "100"},
        {INT32_MAX, "32767.99999"},
        {-INT32_MAX, "-32767.99999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cuts::decimal_text(c.value), c.text) << c.value;
}

TEST(CutDecimals, EveryValueReadsBackExactly)
{
    std::vector<Fixed> values = {INT32_MAX, INT32_MAX - 1, -INT32_MAX, INT32_MIN + 1, 2, 3, -2, 65535, 65537};
    // A fixed seed gives the same values in every run, so a failure can be repeated. The low bits
    // of such a generator repeat after few steps; folding the high half into them spreads the
    // fractions of the values too.
    uint32_t state = 12345;
    for (int i = 0; i < 100000; ++i) {
        state = state * 1103515245u + 12345u;
        values.push_back(static_cast<Fixed>(state ^ (state >> 16)));
    }
    for (Fixed v : values) {
        if (v == INT32_MIN)
            continue; // -32768.0: no decimal the game reads
        // In a cut each number ends with a semicolon, so the reader is given the text in that
        // form.
        const std::string text = cuts::decimal_text(v) + ";";
        Fixed read = 0;
        ASSERT_TRUE(B3D_ReadDecimal(text.c_str(), &read)) << v << ": " << text;
        ASSERT_EQ(read, v) << text;
    }
    // Although it is left out of the round trip, the writer must still cope with this value, whose
    // magnitude does not fit an int32_t: negating it would overflow.
    EXPECT_EQ(cuts::decimal_text(INT32_MIN), "-32768");
}

TEST(CutText, WritesTheFieldsTheFlagsSay)
{
    cuts::Cut cut;
    cut.version = 3;
    cut.comment = "a test";
    cuts::Row row;
    row.id16 = 4;
    row.id32 = -1;
    row.comment = "the camera";
    row.hasMatrix = true;
    row.matrix[0] = row.matrix[4] = row.matrix[8] = kOne;
    // A full look-at key has eleven fields: flags, three of position, three of target, roll,
    // extra, duration and next. Positions are written as plain integers (-655360), the roll as a
    // decimal (0.25).
    cuts::Key lookAt = key(J3DKF_LOOKAT, 1000, 1);
    lookAt.position[2] = -655360;
    lookAt.roll = kOne / 4;
    lookAt.comment = "start";
    // Leaving out position and extra shortens the line to flags, angle, three of axis, duration
    // and next, seven fields in all.
    cuts::Key quaternion = key(J3DKF_QUATERNION | J3DKF_NO_POSITION | J3DKF_NO_EXTRA, 500, 2);
    quaternion.angle = kOne / 2;
    quaternion.axis[1] = kOne;
    // The two bits together drop both the target and the roll. The written flags are 104 = 8 + 32
    // + 64, where 8 is the look-at bit and 32 the missing orientation, as the lines of the other
    // keys show.
    cuts::Key leftOut = key(J3DKF_LOOKAT | J3DKF_NO_TARGET | J3DKF_NO_ORIENTATION, 0, 3);
    leftOut.extra = 9;
    cuts::Key angles = key(0, 0, -1);
    angles.angles[0] = kOne / 8;
    row.keys = {lookAt, quaternion, leftOut, angles, key(J3DKF_NO_ORIENTATION, 0, -1)};
    cut.rows = {row};
    EXPECT_EQ(cuts::write_text(cut),
        "/ a test\n"
        "VER:3;\n"
        "/ the camera\n"
        "P 4; B -1;\n"
        "M 1; 0; 0; 0; 1; 0; 0; 0; 1;\n"
        "{ 8; 0; 0; -655360; 0; 0; 0; 0.25; 0; 1000; 1; } / start\n"
        "{ 274; 0.5; 0; 1; 0; 500; 2; }\n"
        "{ 104; 0; 0; 0; 9; 0; 3; }\n"
        "{ 0; 0; 0; 0; 0.125; 0; 0; 0; 0; -1; }\n"
        "{ 32; 0; 0; 0; 0; 0; -1; }\n");
    // The same angle key in version 1 loses its flags and extra fields, leaving position, angles,
    // duration and next. Cleared comments must leave no line behind.
    cut.version = 1;
    cut.comment.clear();
    cut.rows[0].comment.clear();
    cut.rows[0].hasMatrix = false;
    cut.rows[0].keys = {angles};
    EXPECT_EQ(cuts::write_text(cut), "VER:1;\nP 4; B -1;\n{ 0; 0; 0; 0.125; 0; 0; 0; -1; }\n");
}

// A comment runs from its slash to the end of the line, so a line break inside it would turn the
// rest into cut data. The cut's comment is cleared before the second check so that only the key's
// comment can cause the throw.
TEST(CutText, RefusesCommentsThatBreakTheLine)
{
    cuts::Cut cut;
    cut.comment = "two\nlines";
    EXPECT_THROW(cuts::write_text(cut), std::invalid_argument);
    cut.comment.clear();
    cut.rows.resize(1);
    cut.rows[0].keys = {key(0, 0, -1)};
    cut.rows[0].keys[0].comment = "a\r";
    EXPECT_THROW(cuts::write_text(cut), std::invalid_argument);
}

// Numbers are filled with zeros to five characters, and the minus sign counts as one of them: -12
// becomes -0012. Longer numbers are not cut short.
TEST(CutText, NamesTheFilesOfACut)
{
    EXPECT_EQ(cuts::file_name(1, false), "cut/00001.bod");
    EXPECT_EQ(cuts::file_name(1, true), "cut/00001.pbd");
    EXPECT_EQ(cuts::file_name(-12, false), "cut/-0012.bod");
    EXPECT_EQ(cuts::file_name(1234567, true), "cut/1234567.pbd");
}

TEST_F(CutWriter, RoundTripsEveryVersionThroughTheTextForm)
{
    // All versions go through cut 4, so each pass overwrites the file and relies on reload to drop
    // the cut of the pass before.
    for (int32_t version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        const cuts::Cut description = every_kind(version);
        folder.write(cuts::file_name(4, false), cuts::write_text(description));
        expect_loads_as_written(description, reload(4));
    }
}

TEST_F(CutWriter, RoundTripsThroughThePackedForm)
{
    // No text form of cut 5 is written, so a successful load can only have come from the packed
    // file.
    const cuts::Cut description = every_kind(3);
    std::string packed;
    ASSERT_TRUE(cuts::write_packed(description, &packed));
    folder.write(cuts::file_name(5, true), packed);
    system.base().runFlags = RUNF_PACKED;
    J3DCut* cut = reload(5);
    expect_loads_as_written(description, cut);
    // The same as the text form loads.
    folder.write(cuts::file_name(6, false), cuts::write_text(description));
    // Another number is used for the text form so that both cuts stay loaded and can be compared.
    system.base().runFlags = 0;
    J3DCut* text = reload(6);
    ASSERT_TRUE(cut && text);
    // The listing starts with the cut's number, 5 or 6; comparing from the first colon leaves it
    // out.
    std::string a = cuts::describe(*cut), b = cuts::describe(*text);
    EXPECT_EQ(a.substr(a.find(':')), b.substr(b.find(':')));
}

TEST_F(CutWriter, ReadsThePackedFormFirstWhilePackedFilesAreOn)
{
    // The id tells afterwards which file was read: 222 stands only in the packed form and 111 only
    // in the text form.
    auto one_row_cut = [](int32_t id32) {
        cuts::Cut cut;
        cuts::Row row;
        row.id32 = id32;
        row.keys = {key(0, 0, -1)};
        cut.rows = {row};
        return cut;
    };
    std::string packed, emptyPacked;
    ASSERT_TRUE(cuts::write_packed(one_row_cut(222), &packed));
    // A packed file whose text is empty: the member of no bytes, scrambled.
    ASSERT_TRUE(mkpack::gzip_member("", &emptyPacked));
    mkpack::scramble(&emptyPacked);
    // This unpacks well, but the row line lacks its B. The loader is expected to give up then: it
    // falls back to the text form when unpacking fails or yields nothing, not when the unpacked
    // text is wrong.
    std::string badText;
    ASSERT_TRUE(mkpack::pack("VER:2;\nP 0; 1;\n", &badText));
    const std::string text = cuts::write_text(one_row_cut(111));
    struct Case {
        const char* what;
        uint32_t runFlags;
        bool withPacked;
        std::string packed;
        bool withText;
        int32_t loads; // the 32-bit id of the row read, 0 for none
    };
    const Case cases[] = {
        {"both forms, packed files on", RUNF_PACKED, true, packed, true, 222},
        {"both forms, packed files off", 0, true, packed, true, 111},
        {"only the packed form, packed files on", RUNF_PACKED, true, packed, false, 222},
        {"only the packed form, packed files off", 0, true, packed, false, 0},
        {"only the text form, packed files on", RUNF_PACKED, false, "", true, 111},
        {"a packed form that does not unpack", RUNF_PACKED, true, "not a gzip member", true, 111},
        {"a packed form of an empty text", RUNF_PACKED, true, emptyPacked, true, 111},
        {"a packed form of an empty text alone", RUNF_PACKED, true, emptyPacked, false, 0},
        {"a packed form that is no cut", RUNF_PACKED, true, badText, true, 0},
    };
    for (const Case& c : cases) {
        // Files of the case before would otherwise still be there and could be loaded in place of
        // one this case leaves out.
        std::filesystem::remove_all(folder.file("cut"));
        if (c.withPacked)
            folder.write(cuts::file_name(8, true), c.packed);
        if (c.withText)
            folder.write(cuts::file_name(8, false), text);
        system.base().runFlags = c.runFlags;
        J3DCut* cut = reload(8);
        EXPECT_EQ(cut ? cut->rows[0].rowId32 : 0, c.loads) << c.what << ": " << J3D_CutLoadFailure();
    }
}

TEST_F(CutWriter, ListsALoadedCut)
{
    cuts::Cut description;
    cuts::Row row;
    row.id16 = 2;
    row.id32 = 2000;
    cuts::Key k = key(J3DKF_LOOKAT, 40, -1);
    k.position[1] = 7;
    k.target[2] = 9;
    // Half a unit of roll is 32768 and is listed as -32768, since loading negates it. The flags 8
    // are listed as 0x8c because loading adds the spline and final bits.
    k.roll = kOne / 2;
    row.keys = {k};
    description.rows = {row, cuts::Row {}};
    folder.write(cuts::file_name(3, false), cuts::write_text(description));
    J3DCut* cut = reload(3);
    ASSERT_TRUE(cut) << J3D_CutLoadFailure();
    EXPECT_EQ(cuts::describe(*cut),
        "cut 3: 2 rows, placement flags 0x0\n"
        "row 0: P 2 B 2000 (light), 1 keys\n"
        "  key 0: flags 0x8c position (0, 7, 0) orientation (0, 0, 9, -32768) extra 0 duration 40 next -1\n"
        "row 1: P 0 B 0 (body), 0 keys\n");
}

TEST_F(CutWriter, TheFirstSampleCutIsTheExampleCut)
{
    const std::string sample = read_file(std::string(CORVANE_DATA_ROOT) + "/cut/00001.bod");
    ASSERT_FALSE(sample.empty());
    folder.write(cuts::file_name(1, false), sample);
    folder.write(cuts::file_name(2, false), cuts::write_text(cuts::example_cut()));
    J3DCut* fromSample = reload(1);
    J3DCut* fromExample = reload(2);
    ASSERT_TRUE(fromSample && fromExample) << J3D_CutLoadFailure();
    expect_loads_as_written(cuts::example_cut(), fromSample);
    // The listing is kept as a string because the reload of cut 1 further down frees fromSample,
    // and the packed cut is compared with it after that.
    std::string a = cuts::describe(*fromSample), b = cuts::describe(*fromExample);
    EXPECT_EQ(a.substr(a.find(':')), b.substr(b.find(':')));
    EXPECT_EQ(J3D_RowActor(fromSample->rows[0].rowId32), J3DRA_CAMERA);
    EXPECT_EQ(fromSample->rows[0].keyCount, 3);
    EXPECT_EQ(J3D_RowActor(fromSample->rows[1].rowId32), J3DRA_BODY);
    EXPECT_EQ(J3D_RowActor(fromSample->rows[2].rowId32), J3DRA_LIGHT);
    // Its packed form unpacks to the same text.
    system.base().runFlags = RUNF_PACKED;
    folder.write(cuts::file_name(1, true), read_file(std::string(CORVANE_DATA_ROOT) + "/cut/00001.pbd"));
    // With the text form spoilt, the load can succeed only through the packed file. Both cuts have
    // number 1, so the listings are compared whole.
    folder.write(cuts::file_name(1, false), "not a cut\n");
    J3DCut* packed = reload(1);
    ASSERT_TRUE(packed) << J3D_CutLoadFailure();
    EXPECT_EQ(cuts::describe(*packed), a);
}

TEST_F(CutWriter, TheSecondSampleCutShowsEveryKindOfKey)
{
    folder.write(cuts::file_name(2, false), read_file(std::string(CORVANE_DATA_ROOT) + "/cut/00002.bod"));
    J3DCut* cut = reload(2);
    ASSERT_TRUE(cut) << J3D_CutLoadFailure();
    ASSERT_EQ(cut->rowCount, 4);
    // The turns of this row add up about the y axis. With w = cos(half the angle) * 65536, the
    // keys stand at 0, 90, 180, 210 and 270 degrees: 46340 is cos 45, and -16961 is cos 105. Past
    // 180 degrees w is negative and is kept so, not flipped to the equal quaternion with positive
    // w.
    EXPECT_EQ(loaded_keys(cut->rows[0]),
        (std::vector<std::string> {
            "flags 0x86 position (0, 0, -1310720) orientation (65536, 0, 0, 0) extra 0 duration 2000 next 1",
            "flags 0x86 position (0, 0, -1310720) orientation (46340, 0, -46340, 0) extra 0 duration 1000 "
            "next 2",
            "flags 0x86 position (655360, 0, -655360) orientation (0, 0, -65536, 0) extra 0 duration 1000 "
            "next 3",
            "flags 0x86 position (1310720, 0, 0) orientation (-16961, 0, -63302, 0) extra 0 duration 2000 "
            "next 4",
            "flags 0x86 position (1310720, 0, 1310720) orientation (-46340, 0, -46340, 0) extra 7 duration 0 "
            "next -1",
        }));
    EXPECT_EQ(loaded_keys(cut->rows[1])[1],
        "flags 0x84 position (327680, 0, 327680) orientation (32768, 0, 0, 0) extra 20 duration 3000 next 2");
    EXPECT_EQ(loaded_keys(cut->rows[2])[1],
        "flags 0x8c position (0, 655360, 0) orientation (327680, 0, 0, 0) extra 0 duration 2000 next 2");
    // For a light row the 32-bit id itself carries the kind and colour of the light, so the
    // sample's ids are checked by decoding them.
    const J3DLightCode spot = J3D_DecodeLightCode(cut->rows[2].rowId32);
    EXPECT_TRUE(spot.spot);
    EXPECT_EQ(spot.red, 141);
    EXPECT_EQ(spot.green, 56);
    EXPECT_EQ(spot.blue, 0);
    const J3DLightCode flare = J3D_DecodeLightCode(cut->rows[3].rowId32);
    EXPECT_TRUE(flare.flares);
    EXPECT_EQ(flare.red, 255);
}
