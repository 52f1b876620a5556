/*
 * Exercises the loader of numbered cut files by writing small texts into a temporary folder,
 * loading them by number and comparing the resulting keys as text. The fixture opens the 3-D base
 * before each of its tests and frees the cuts before closing it, because loaded cuts sit in a
 * table that belongs to the base. Most loads go through a helper that first frees the cut of the
 * same number, since a cut still in the table is answered without reading its file. The tests
 * cover the formats of the versions, the filling of left-out values, limits, failure messages and
 * memory balance. The out-of-memory test stands outside the fixture and opens the base anew for
 * each case, so that its allocations can be counted from an empty table.
 */
#include "engine3d/cut_files.h"

#include <gtest/gtest.h>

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
// The sign counts toward the width of five, so 7 gives "cut/00007.bod" and -7 gives
// "cut/-0007.bod". A number of more than five characters is written in full.
std::string cut_name(int32_t n)
{
    char name[32];
    std::snprintf(name, sizeof name, "cut/%05d.bod", n);
    return name;
}

// Puts the key's fields into one line so that a failed comparison shows them together. The key's
// pointer back to its cut is not part of it, so a test that cares about that pointer has to check
// it separately.
std::string key_text(const J3DKey& key)
{
    char text[256];
    std::snprintf(text, sizeof text,
        "flags 0x%x position (%d, %d, %d) orientation (%d, %d, %d, %d) extra %d duration %d next %d",
        key.flags, key.position[0], key.position[1], key.position[2], key.orientation[0], key.orientation[1],
        key.orientation[2], key.orientation[3], key.extra, key.duration, key.nextKey);
    return text;
}

// Gives an empty list for a null cut or a row past the end, so a failed load shows up as a failed
// comparison and not as a crash. The row must not be negative. A row without keys has a null key
// table, which the loop then doesn't touch.
std::vector<std::string> row_keys(const J3DCut* cut, int32_t row)
{
    std::vector<std::string> keys;
    if (!cut || row >= cut->rowCount)
        return keys;
    for (int32_t k = 0; k < cut->rows[row].keyCount; ++k)
        keys.push_back(key_text(cut->rows[row].keys[k]));
    return keys;
}

// Every row and key of a cut, for comparing two loads.
std::string cut_text(const J3DCut* cut)
{
    // The cut's number and its placement are left out of the text, so cuts loaded under different
    // numbers compare equal when their rows and keys do.
    if (!cut)
        return "<none>";
    std::string text = std::to_string(cut->rowCount) + " rows\n";
    for (int32_t r = 0; r < cut->rowCount; ++r) {
        text += "P " + std::to_string(cut->rows[r].rowId16) + " B " + std::to_string(cut->rows[r].rowId32)
            + "\n";
        for (const std::string& key : row_keys(cut, r))
            text += key + "\n";
    }
    return text;
}

// A cut of one row (P 0, B 5) holding the keys, in a file of the version.
std::string one_row(int32_t version, const std::string& keys)
{
    // The newline at the end is needed: the loader ignores a file's last byte, and without the
    // newline that byte would be the last key's '}'.
    return "VER:" + std::to_string(version) + ";\nP 0; B 5;\n" + keys + "\n";
}

struct CutFiles : ::testing::Test {
    TempFolder folder {true};
    TestSystemBase system {0};

    void SetUp() override
    {
        // The tables are built before any load because quaternion keys are loaded as the cosine
        // and sine of half their angle.
        SYS_BuildTrigTables();
        // Without an open base no cut loads at all, so a failure here ends the set-up and the
        // test's body is skipped.
        ASSERT_TRUE(B3D_OpenBase());
    }
    void TearDown() override
    {
        // This must come before the base closes, because the table through which the cuts are
        // found hangs on the base.
        J3D_FreeAllCuts();
        B3D_CloseBase();
    }

    // Writes the text as cut n and loads it afresh.
    J3DCut* load(const std::string& text, int32_t n = 1)
    {
        // J3D_LoadCut would otherwise return the old cut and ignore the new text. The first load
        // of a number passes null here, which J3D_FreeCut accepts. A pointer from an earlier load
        // of the same number is dead after this line, so tests that hold two cuts at once give
        // them different numbers.
        J3D_FreeCut(J3D_FindCut(n));
        folder.write(cut_name(n), text);
        return J3D_LoadCut(n);
    }
    // The keys of the first row of the text's cut.
    std::vector<std::string> keys_of(const std::string& text)
    {
        J3DCut* cut = load(text);
        // An ASSERT can't be used in a function that returns a value. After a failed load the test
        // goes on with an empty list, so callers check the size before they index it.
        EXPECT_TRUE(cut) << J3D_CutLoadFailure();
        return row_keys(cut, 0);
    }
    // Returns the text of the key at the index, the first one by default, from a cut of one row.
    // If there are too few keys the answer is "<no key>", which fails the comparison without
    // reading past the list.
    std::string first_key(int32_t version, const std::string& keys, int32_t index = 0)
    {
        const std::vector<std::string> all = keys_of(one_row(version, keys));
        return index < static_cast<int32_t>(all.size()) ? all[index] : "<no key>";
    }
};
} // namespace

TEST_F(CutFiles, ReadsACameraAnActorAndALightRow)
{
    // With flag 8 a key holds its flags, a position, a target point, a roll, the duration and the
    // index of the next key. With flags 0 three angles take the place of target and roll. The row
    // ids -1, 100 and 1999 stand for a camera, an actor and a light.
    const std::string text = "VER:2;\n"
                             "P 0; B -1;\n"
                             "{ 8; 0;0;-655360;  0;0;0; 0; 4000; 1; }\n"
                             "{ 8; 655360;0;0;   0;0;0; 0; 4000; 2; }\n"
                             "{ 8; 0;0;655360;   0;0;0; 0; 0; -1; }\n"
                             "P 1; B 100;  { 0; 0;0;0; 0;0;0; 0; -1; }\n"
                             "P 2; B 1999; { 0; 0;655360;-655360; 0;0;0; 0; -1; }\n";
    J3DCut* cut = load(text, 7);
    ASSERT_TRUE(cut) << J3D_CutLoadFailure();
    EXPECT_STREQ(J3D_CutLoadFailure(), "");
    EXPECT_EQ(cut->cutNumber, 7);
    ASSERT_EQ(cut->rowCount, 3);
    // A freshly loaded cut is unplaced: its flags, offset and rotation are all zero, and the
    // rotation is not the identity. J3D_SetCutOrigin and J3D_SetCutRotation fill them in later.
    EXPECT_EQ(cut->placementFlags, 0u);
    for (Fixed word : cut->placementOffset)
        EXPECT_EQ(word, 0);
    for (Fixed word : cut->placementRotation)
        EXPECT_EQ(word, 0);
    EXPECT_EQ(cut->rows[0].rowId16, 0);
    EXPECT_EQ(cut->rows[0].rowId32, -1);
    EXPECT_EQ(cut->rows[1].rowId32, 100);
    EXPECT_EQ(cut->rows[2].rowId16, 2);
    EXPECT_EQ(cut->rows[2].rowId32, 1999);
    EXPECT_EQ(row_keys(cut, 0),
        (std::vector<std::string> {
            "flags 0x8c position (0, 0, -655360) orientation (0, 0, 0, 0) extra 0 duration 4000 next 1",
            "flags 0x8c position (655360, 0, 0) orientation (0, 0, 0, 0) extra 0 duration 4000 next 2",
            "flags 0x8c position (0, 0, 655360) orientation (0, 0, 0, 0) extra 0 duration 0 next -1",
        }));
    EXPECT_EQ(row_keys(cut, 1),
        (std::vector<std::string> {
            "flags 0x84 position (0, 0, 0) orientation (0, 0, 0, 0) extra 0 duration 0 next -1"}));
    EXPECT_EQ(row_keys(cut, 2),
        (std::vector<std::string> {
            "flags 0x84 position (0, 655360, -655360) orientation (0, 0, 0, 0) extra 0 duration 0 next -1"}));
    // The pointer back to the cut is checked in every key of every row, as the text form leaves it
    // out.
    for (int32_t r = 0; r < cut->rowCount; ++r)
        for (int32_t k = 0; k < cut->rows[r].keyCount; ++k)
            EXPECT_EQ(cut->rows[r].keys[k].cut, cut);
    EXPECT_EQ(J3D_FindCut(7), cut);
}

TEST_F(CutFiles, AnswersALoadedCutWithoutReadingItsFileAgain)
{
    J3DCut* cut = load(one_row(2, "{ 0; 1;2;3; 0;0;0; 0; -1; }"), 3);
    ASSERT_TRUE(cut);
    // The file is spoiled while its cut is still in the table, so a second reading would fail.
    // J3D_LoadCut is called directly below because the load helper would free the cut first.
    folder.write(cut_name(3), "not a cut\n");
    EXPECT_EQ(J3D_LoadCut(3), cut);
    J3D_FreeCut(cut);
    EXPECT_EQ(J3D_FindCut(3), nullptr);
    EXPECT_EQ(J3D_LoadCut(3), nullptr); // now the file is read again
}

TEST_F(CutFiles, NamesTheFileBySignedNumber)
{
    // The names are spelled out here instead of coming from cut_name, so the test doesn't rest on
    // the helper using the same format as the loader.
    folder.write("cut/-0007.bod", one_row(2, "{ 0; 1;2;3; 0;0;0; 0; -1; }"));
    J3DCut* cut = J3D_LoadCut(-7);
    ASSERT_TRUE(cut) << J3D_CutLoadFailure();
    EXPECT_EQ(cut->cutNumber, -7);
    folder.write("cut/123456.bod", one_row(2, "{ 0; 1;2;3; 0;0;0; 0; -1; }"));
    EXPECT_TRUE(J3D_LoadCut(123456)) << J3D_CutLoadFailure();
}

TEST_F(CutFiles, ReadsTheKeysOfEachVersion)
{
    // Positions are whole numbers taken as they stand, while orientation decimals are scaled by
    // 65536: 0.25 becomes 16384, 0.5 becomes 32768 and 0.75 becomes 49152. The flags value 256 in
    // noExtra is 0x100, which says that the extra value is left out.
    const std::string v1 = "{ 65536; 131072; 196608; 0.25; 0.5; 0.75; 1500; -1; }";
    const std::string v2 = "{ 0; 65536; 131072; 196608; 0.25; 0.5; 0.75; 1500; -1; }";
    const std::string v3 = "{ 0; 65536; 131072; 196608; 0.25; 0.5; 0.75; 42; 1500; -1; }";
    const std::string noExtra = "{ 256; 65536; 131072; 196608; 0.25; 0.5; 0.75; 1500; -1; }";
    const std::string read = "position (65536, 131072, 196608) orientation (16384, 32768, 49152, 0) ";
    struct Case {
        int32_t version;
        std::string key;
        std::string loaded;
    };
    const Case cases[] = {
        // Version 1 and lower: no flags in the file; every key has flag 0x1.
        {-3, v1, "flags 0x5 " + read + "extra 0 duration 1500 next -1"},
        {0, v1, "flags 0x5 " + read + "extra 0 duration 1500 next -1"},
        {1, v1, "flags 0x5 " + read + "extra 0 duration 1500 next -1"},
        // Version 2: flags, spline keys, no extra value.
        {2, v2, "flags 0x84 " + read + "extra 0 duration 1500 next -1"},
        {2, noExtra, "flags 0x84 " + read + "extra 0 duration 1500 next -1"},
        // Version 3 and higher: an extra value unless flag 0x100 (on a first key it becomes 0).
        {3, v3, "flags 0x84 " + read + "extra 42 duration 1500 next -1"},
        {4, v3, "flags 0x84 " + read + "extra 42 duration 1500 next -1"},
        {3, noExtra, "flags 0x84 " + read + "extra 0 duration 1500 next -1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(first_key(c.version, c.key), c.loaded) << "version " << c.version << ": " << c.key;
}

TEST_F(CutFiles, ReadsEachKindOfOrientation)
{
    struct Case {
        const char* key;
        std::string loaded;
    };
    // With flag 2 the fields are an angle in turns and an axis. The quaternion holds the cosine
    // and sine of half the angle, so half a turn gives 0 and 1.0. The axis (0, 0, -3) is scaled to
    // (0, 0, -1) and then negated, which makes the last word +65536. With flag 8 a roll of 0.25 is
    // stored as -16384.
    const Case cases[] = {
        // Three angles in turns, as read.
        {"{ 0; 1;2;3; 0.25; -0.5; 1.5; 10; -1; }",
            "flags 0x84 position (1, 2, 3) orientation (16384, -32768, 98304, 0) extra 0 duration 10 next "
            "-1"},
        // A target point and a roll, the roll negated.
        {"{ 8; 1;2;3; 4;5;6; 0.25; 10; -1; }",
            "flags 0x8c position (1, 2, 3) orientation (4, 5, 6, -16384) extra 0 duration 10 next -1"},
        // A half turn about x, the axis negated: (cos 90°, -sin 90°, 0, 0).
        {"{ 2; 1;2;3; 0.5; 1; 0; 0; 10; -1; }",
            "flags 0x86 position (1, 2, 3) orientation (0, -65536, 0, 0) extra 0 duration 10 next -1"},
        // An axis of any length is scaled to length 1.0 with the rotation.
        {"{ 2; 1;2;3; 0.5; 0; 0; -3; 10; -1; }",
            "flags 0x86 position (1, 2, 3) orientation (0, 0, 0, 65536) extra 0 duration 10 next -1"},
        // No axis: no rotation.
        {"{ 2; 1;2;3; 0.5; 0; 0; 0; 10; -1; }",
            "flags 0x86 position (1, 2, 3) orientation (65536, 0, 0, 0) extra 0 duration 10 next -1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(first_key(2, c.key), c.loaded) << c.key;
}

TEST_F(CutFiles, FillsTheLeftOutPositionOfAQuaternionKeyAndEndsItsFlagsAs0x86)
{
    // The flags of the middle key are 18, which is 2 for a quaternion plus 0x10 for a position
    // left out, so its fields go straight from the flags to the angle. It lies 1000 of 2000 ms
    // along the way and gets half of (2000, 4000, -6000). Its quarter turn about y gives 65536
    // times the cosine of 45 degrees, cut to 46340.
    const std::vector<std::string> keys = keys_of(one_row(2,
        "{ 2; 0;0;0; 0; 0;1;0; 1000; 1; }\n"
        "{ 18; 0.25; 0;1;0; 1000; 2; }\n"
        "{ 2; 2000;4000;-6000; 0; 0;1;0; 0; -1; }"));
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1],
        "flags 0x86 position (1000, 2000, -3000) orientation (46340, 0, -46340, 0) extra 0 "
        "duration 1000 next 2");
}

TEST_F(CutFiles, AccumulatesQuaternionKeysSoTwoQuarterTurnsMakeAHalf)
{
    // The rotation of a quaternion key is taken relative to the quaternion key before it. Both
    // keys here hold a quarter turn about y. The first gives (46340, 0, -46340, 0), and the last
    // adds its own to reach a half turn, (0, 0, -65536, 0).
    const std::vector<std::string> keys = keys_of(one_row(2,
        "{ 2; 0;0;0; 0.25; 0;1;0; 0; 1; }\n"
        "{ 0; 0;0;0; 0;0;0; 0; 2; }\n" // an angle key between them does not break the chain
        "{ 2; 0;0;0; 0.25; 0;1;0; 0; -1; }"));
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(
        keys[0], "flags 0x86 position (0, 0, 0) orientation (46340, 0, -46340, 0) extra 0 duration 0 next 1");
    EXPECT_EQ(
        keys[2], "flags 0x86 position (0, 0, 0) orientation (0, 0, -65536, 0) extra 0 duration 0 next -1");
}

TEST_F(CutFiles, GivesAFirstQuaternionKeyWithoutRotationTheIdentity)
{
    // The 0x20 in the flags leaves out angle and axis, so the first key goes from position to
    // duration. With no key before it, it takes the identity and is not blended toward the next
    // key. The second key's quarter turn then stands unchanged, as the chain starts from no
    // rotation.
    const std::vector<std::string> keys = keys_of(one_row(2,
        "{ 34; 5;6;7; 1000; 1; }\n" // 0x22
        "{ 2; 0;0;0; 0.25; 0;1;0; 0; -1; }"));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(
        keys[0], "flags 0x86 position (5, 6, 7) orientation (65536, 0, 0, 0) extra 0 duration 1000 next 1");
    EXPECT_EQ(keys[1],
        "flags 0x86 position (0, 0, 0) orientation (46340, 0, -46340, 0) extra 0 duration 0 next -1");
}

TEST_F(CutFiles, FillsALeftOutValueOnTheLineInTime)
{
    struct Case {
        Fixed from, to; // key 0's and key 2's x
        int32_t before, after; // key 0's and key 1's durations
        Fixed filled;
    };
    // Key 1 sits at before / (before + after) on the way from key 0 to key 2: 250 of 1000 ms from
    // 0 to 1000 gives 250. Times outside the span are held to its ends, so -5 of 1000 gives the
    // start and 1001 of 1000 the end. A sum of zero, even one made of 5 and -5, would divide by
    // zero, so the midpoint is taken.
    const Case cases[] = {
        {0, 1000, 500, 500, 500}, // halfway in time
        {0, 1000, 250, 750, 250},
        {0, 1000, 1, 999, 1},
        {0, 1000, 999, 1, 999},
        {0, 1000, 0, 1000, 0}, // at the key before
        {0, 1000, -5, 1005, 0},
        {0, 1000, 1000, 0, 1000}, // at the key after
        {0, 1000, 1001, -1, 1000},
        {0, 1000, 0, 0, 500}, // no time between them: the midpoint
        {0, 1, 0, 0, 0}, // halves truncate toward zero
        {-1, 0, 0, 0, 0},
        {-1000, 0, 5, -5, -500},
        {0, 1000, 65536, 65536, 500}, // both forms of the line meet at 65536 ms
        {0, 1000, 65537, 65535, 500},
        {0, 1000, 100000, 300000, 250},
        {0, 1000, 2000000000, 2000000000, 500}, // time sums past 32 bits
        {INT32_MIN, INT32_MAX, 1, 3, -1073741823}, // values whose difference passes 32 bits
        {INT32_MAX, INT32_MIN, 3, 1, -1073741823},
    };
    for (const Case& c : cases) {
        // A key's duration is the time to the key it links to, so key 0 carries the time before
        // the filled key and key 1 the time after it. Flag 16 (0x10) drops the three position
        // fields of key 1.
        const std::string text = "{ 0; " + std::to_string(c.from) + ";0;0; 0;0;0; " + std::to_string(c.before)
            + "; 1; }\n{ 16; 0;0;0; " + std::to_string(c.after) + "; 2; }\n{ 0; " + std::to_string(c.to)
            + ";0;0; 0;0;0; 0; -1; }";
        const std::string key = first_key(2, text, 1);
        // The text is cut off before the orientation, which leaves the flags and position to
        // compare. The flags must have lost 0x10 by then.
        EXPECT_EQ(key.substr(0, key.find(") orientation")),
            "flags 0x84 position (" + std::to_string(c.filled) + ", 0, 0")
            << c.from << " to " << c.to << " after " << c.before << " of " << c.before + c.after << " ms";
    }
}

TEST_F(CutFiles, BlendsALeftOutQuaternionAtItsFractionOfTheTime)
{
    struct Case {
        int32_t before, after;
        std::string orientation;
    };
    // Key 0 falls back to the identity and key 2 is a half turn about y. At 1000 of 4000 ms the
    // blend is a 45 degree rotation, whose quaternion holds the cosine and sine of 22.5 degrees:
    // 65536 * 0.92388 gives 60547 and 65536 * 0.38268 gives 25079. Blending the words in a
    // straight line would give other numbers.
    const Case cases[] = {
        {0, 0, "(46340, 0, -46340, 0)"}, // no time between the neighbours: the blend at one half
        {500, 500, "(46340, 0, -46340, 0)"},
        {1000, 3000, "(60547, 0, -25079, 0)"}, // a quarter of the way: a sixteenth of a turn
        {0, 1000, "(65536, 0, 0, 0)"},
        {1000, 0, "(0, 0, -65536, 0)"},
    };
    for (const Case& c : cases) {
        const std::string text = "{ 34; 0;0;0; " + std::to_string(c.before) + "; 1; }\n{ 34; 0;0;0; "
            + std::to_string(c.after) + "; 2; }\n{ 2; 0;0;0; 0.5; 0;1;0; 0; -1; }";
        const std::string key = first_key(2, text, 1);
        // 12 is the length of "orientation ", so the comparison starts at the opening bracket and
        // runs for as many characters as the expected text has.
        EXPECT_EQ(key.substr(key.find("orientation ") + 12, c.orientation.size()), c.orientation)
            << c.before << " of " << c.before + c.after << " ms: " << key;
        EXPECT_EQ(key.substr(0, 10), "flags 0x86");
    }
}

TEST_F(CutFiles, FillsAnglesWordByWordAndTheRollAndTargetOfLookAtKeys)
{
    // Each angle runs on its own line and not as part of one rotation: halfway, 0.25 to 0.75 gives
    // 32768, 0.5 to 0 gives 16384, and 0 to 0.5 gives 16384.
    EXPECT_EQ(first_key(2,
                  "{ 0; 0;0;0; 0.25; 0.5; 0; 1000; 1; }\n{ 32; 0;0;0; 1000; 2; }\n"
                  "{ 0; 0;0;0; 0.75; 0; 0.5; 0; -1; }",
                  1),
        "flags 0x84 position (0, 0, 0) orientation (32768, 16384, 16384, 0) extra 0 duration 1000 next 2");
    // On a look-at key 0x20 leaves out the roll and 0x40 the target, and 0x68 sets both along with
    // the look-at flag 8. The rolls are negated before the blend, so the middle of -16384 and
    // -49152 is -32768.
    EXPECT_EQ(first_key(2,
                  "{ 8; 0;0;0; 100;200;300; 0.25; 1000; 1; }\n{ 104; 0;0;0; 1000; 2; }\n" // 0x68
                  "{ 8; 0;0;0; 300;400;500; 0.75; 0; -1; }",
                  1),
        "flags 0x8c position (0, 0, 0) orientation (200, 300, 400, -32768) extra 0 duration 1000 next 2");
    // A look-at key that gives its roll but not its target, and one that gives the target only.
    EXPECT_EQ(first_key(2,
                  "{ 8; 0;0;0; 100;200;300; 0.25; 1000; 1; }\n{ 72; 0;0;0; 0.125; 1000; 2; }\n" // 0x48
                  "{ 8; 0;0;0; 300;400;500; 0.75; 0; -1; }",
                  1),
        "flags 0x8c position (0, 0, 0) orientation (200, 300, 400, -8192) extra 0 duration 1000 next 2");
    // The target given in the key, (7, 8, 9), is kept as it is. Just the roll is filled from the
    // neighbours.
    EXPECT_EQ(first_key(2,
                  "{ 8; 0;0;0; 100;200;300; 0.25; 1000; 1; }\n{ 40; 0;0;0; 7;8;9; 1000; 2; }\n" // 0x28
                  "{ 8; 0;0;0; 300;400;500; 0.75; 0; -1; }",
                  1),
        "flags 0x8c position (0, 0, 0) orientation (7, 8, 9, -32768) extra 0 duration 1000 next 2");
}

TEST_F(CutFiles, FillsALeftOutExtraValue)
{
    // Flag 256 (0x100) leaves out the extra value, so the middle key's fields go from the angles
    // to the duration. Halfway between 10 and 30 it gets 20.
    EXPECT_EQ(first_key(3,
                  "{ 0; 0;0;0; 0;0;0; 10; 1000; 1; }\n{ 256; 0;0;0; 0;0;0; 1000; 2; }\n"
                  "{ 0; 0;0;0; 0;0;0; 30; 0; -1; }",
                  1),
        "flags 0x84 position (0, 0, 0) orientation (0, 0, 0, 0) extra 20 duration 1000 next 2");
}

TEST_F(CutFiles, ClearsEveryLeftOutFlag)
{
    // Every key leaves out everything it can; nothing of 0x10, 0x20, 0x40 or 0x100 stays.
    J3DCut* cut = load(one_row(3,
        "{ 376; 1000; 1; }\n" // 0x178: look-at without position, target, roll, extra
        "{ 376; 1000; 2; }\n"
        "{ 8; 1;2;3; 4;5;6; 0.5; 9; 0; -1; }"));
    ASSERT_TRUE(cut) << J3D_CutLoadFailure();
    for (int32_t k = 0; k < cut->rows[0].keyCount; ++k)
        EXPECT_EQ(cut->rows[0].keys[k].flags & J3DKF_LEFT_OUT, 0) << "key " << k;
    // Key 0 has nothing before it and counts as zeros, and key 1 is halfway from there to key 2.
    // The halves are cut toward zero: position (1, 2, 3) gives (0, 1, 1), target (4, 5, 6) gives
    // (2, 2, 3) and the extra value 9 gives 4. The roll 0.5 is -32768 once negated, and half of it
    // is -16384.
    EXPECT_EQ(row_keys(cut, 0)[1],
        "flags 0x8c position (0, 1, 1) orientation (2, 2, 3, -16384) extra 4 duration 1000 next 2");
}

TEST_F(CutFiles, FollowsTheLinksFromTheKeyBeforeInTheTable)
{
    // Key 1 leaves out its position; the key before it is key 0, which reaches it through key 2, and
    // key 3 is the first after it to give one: 300 of 600 ms from 0 to 1000.
    EXPECT_EQ(first_key(2,
                  "{ 0; 0;0;0; 0;0;0; 100; 2; }\n{ 16; 0;0;0; 300; 3; }\n"
                  "{ 0; 77777;0;0; 0;0;0; 200; 1; }\n{ 0; 1000;0;0; 0;0;0; 0; -1; }",
                  1),
        "flags 0x84 position (500, 0, 0) orientation (0, 0, 0, 0) extra 0 duration 300 next 3");
    // Later keys that leave it out too are passed: from key 0 through keys 1 and 2 to key 3.
    const std::vector<std::string> keys = keys_of(one_row(2,
        "{ 0; 0;0;0; 0;0;0; 100; 1; }\n{ 16; 0;0;0; 100; 2; }\n{ 16; 0;0;0; 200; 3; }\n"
        "{ 0; 400;0;0; 0;0;0; 0; -1; }"));
    ASSERT_EQ(keys.size(), 4u);
    // 31 is the length of the expected text, which ends with the position's closing bracket.
    EXPECT_EQ(keys[1].substr(0, 31), "flags 0x84 position (100, 0, 0)");
    EXPECT_EQ(keys[2].substr(0, 31), "flags 0x84 position (200, 0, 0)");
}

TEST_F(CutFiles, KeepsThePredecessorsValueWhenNoLaterKeyGivesIt)
{
    // The links end first.
    EXPECT_EQ(first_key(2, "{ 0; 7;8;9; 0.25;0;0; 1000; 1; }\n{ 48; 1000; -1; }", 1),
        "flags 0x84 position (7, 8, 9) orientation (16384, 0, 0, 0) extra 0 duration 1000 next -1");
    // A ring of keys that all leave it out: the walk is bounded and gives up the same way.
    const std::vector<std::string> keys
        = keys_of(one_row(2, "{ 0; 7;8;9; 0;0;0; 0; 1; }\n{ 16; 0;0;0; 0; 2; }\n{ 16; 0;0;0; 0; 1; }"));
    ASSERT_EQ(keys.size(), 3u);
    // Keys 1 and 2 link to each other and neither gives a position, so a walk that waited for a
    // giving key or for -1 would not end. The position of key 0 reaches both of them.
    EXPECT_EQ(keys[1].substr(0, 29), "flags 0x84 position (7, 8, 9)");
    EXPECT_EQ(keys[2].substr(0, 29), "flags 0x84 position (7, 8, 9)");
}

TEST_F(CutFiles, StartsAFirstKeyWithoutAValueFromNoOffsetAndNoRotation)
{
    // The later keys do give values, yet the first key doesn't borrow them: a left-out position,
    // orientation, or target and roll is zero. Taking 5;5;5 from the key after would be wrong
    // here.
    EXPECT_EQ(first_key(2, "{ 16; 0.25;0;0; 1000; 1; }\n{ 0; 5;5;5; 0;0;0; 0; -1; }"),
        "flags 0x84 position (0, 0, 0) orientation (16384, 0, 0, 0) extra 0 duration 1000 next 1");
    EXPECT_EQ(first_key(2, "{ 32; 1;2;3; 1000; 1; }\n{ 0; 5;5;5; 0.5;0.5;0.5; 0; -1; }"),
        "flags 0x84 position (1, 2, 3) orientation (0, 0, 0, 0) extra 0 duration 1000 next 1");
    EXPECT_EQ(first_key(2, "{ 104; 1;2;3; 1000; 1; }\n{ 8; 5;5;5; 6;6;6; 0.5; 0; -1; }"),
        "flags 0x8c position (1, 2, 3) orientation (0, 0, 0, 0) extra 0 duration 1000 next 1");
}

TEST_F(CutFiles, ReadsAndDropsTheMatrix)
{
    const std::string keys = "{ 0; 1;2;3; 0.25;0;0; 10; 1; }\n{ 16; 0.5;0;0; 10; -1; }\n";
    // The two cuts get numbers 1 and 2 because both have to stay loaded for the comparison. The
    // matrix is nine decimals between the row's ids and its keys. They must be readable, and ".25"
    // without a leading zero is, but nothing of them reaches the keys or the cut's placement.
    J3DCut* plain = load("VER:2;\nP 0; B 5;\n" + keys, 1);
    J3DCut* withMatrix = load("VER:2;\nP 0; B 5;\nM 1;2;3; 4;5;6; -7.5;.25;32767;\n" + keys, 2);
    ASSERT_TRUE(plain && withMatrix) << J3D_CutLoadFailure();
    EXPECT_EQ(cut_text(withMatrix), cut_text(plain));
    for (Fixed word : withMatrix->placementRotation)
        EXPECT_EQ(word, 0);
}

TEST_F(CutFiles, FindsTheLastRowOfAnId)
{
    // J3D_FindRow goes by the number after B and J3D_FindRowS by the one after P. Rows 0 and 2
    // share both ids, and the later one wins. The result is a row index, with -1 for no match or a
    // null cut, so -1 is also a valid id to look for: here it finds row 3.
    J3DCut* cut = load("VER:2;\nP 4; B 100;\nP 5; B 200;\nP 4; B 100;\nP 6; B -1;\n");
    ASSERT_TRUE(cut) << J3D_CutLoadFailure();
    EXPECT_EQ(J3D_FindRow(cut, 100), 2);
    EXPECT_EQ(J3D_FindRow(cut, 200), 1);
    EXPECT_EQ(J3D_FindRow(cut, -1), 3);
    EXPECT_EQ(J3D_FindRow(cut, 300), -1);
    EXPECT_EQ(J3D_FindRowS(cut, 4), 2);
    EXPECT_EQ(J3D_FindRowS(cut, 6), 3);
    EXPECT_EQ(J3D_FindRowS(cut, 7), -1);
    EXPECT_EQ(J3D_FindRow(nullptr, 100), -1);
}

TEST_F(CutFiles, ReadsRowsUntilTheFirstCharacterThatIsNotP)
{
    struct Case {
        const char* what;
        std::string text;
        int32_t rows;
    };
    // Where a row could start, any character other than 'P' ends the reading without an error, so
    // the row after the 'Q' line is not loaded. A '/' starts a comment that runs to the end of its
    // line and may stand between a number and its ';'.
    const Case cases[] = {
        {"no rows", "VER:2;\n", 0},
        {"a row without keys", "VER:2;\nP 0; B 1;\n", 1},
        {"text after the rows", "VER:2;\nP 0; B 1;\nQ anything { ; at all\nP 1; B 2;\n", 1},
        {"lower case is not a row", "VER:2;\np 0; B 1;\n", 0},
        {"comments and blanks anywhere",
            "/ a cut\r\n  VER: 2 ;/ version\n\tP/ row\n 0 ; B\n-1;{ 0; 1 / x\n;2;3; 0;0;0; 0;-1;\n}\nP 1;B "
            "2;\n",
            2},
    };
    for (const Case& c : cases) {
        J3DCut* cut = load(c.text);
        ASSERT_TRUE(cut) << c.what << ": " << J3D_CutLoadFailure();
        EXPECT_EQ(cut->rowCount, c.rows) << c.what;
        // A cut without rows has a null row table and not an empty block, so code that uses the
        // table has to go by rowCount.
        if (c.rows == 0) {
            EXPECT_EQ(cut->rows, nullptr) << c.what;
        }
    }
    J3DCut* cut = load("VER:2;\nP 0; B 1;\n");
    ASSERT_TRUE(cut);
    // The same holds for a row: with no keys its key table is null.
    EXPECT_EQ(cut->rows[0].keyCount, 0);
    EXPECT_EQ(cut->rows[0].keys, nullptr);
}

TEST_F(CutFiles, NeverReadsTheFilesLastByte)
{
    const std::string text = "VER:2;\nP 0; B 1; { 0; 0;0;0; 0;0;0; 0; -1; }";
    // The loss is harmless when the last byte is a newline, as in this first load. The same text
    // without it is refused, since its last key is then unfinished.
    EXPECT_TRUE(load(text + "\n")) << J3D_CutLoadFailure();
    EXPECT_FALSE(load(text)); // the '}' is lost
    EXPECT_NE(std::string(J3D_CutLoadFailure()).find("'}'"), std::string::npos) << J3D_CutLoadFailure();
}

TEST_F(CutFiles, TakesKeysAndRowsUpToTheirLimits)
{
    // Each key links to the following one and the last has -1, so every link is valid and only the
    // number of keys can decide the result.
    auto keys = [](int32_t count) {
        std::string text;
        for (int32_t k = 0; k < count; ++k)
            text += "{ 0; 0;0;0; 0;0;0; 10; " + std::to_string(k + 1 < count ? k + 1 : -1) + "; }\n";
        return one_row(2, text);
    };
    auto rows = [](int32_t count) {
        std::string text = "VER:2;\n";
        for (int32_t r = 0; r < count; ++r)
            text += "P " + std::to_string(r) + "; B " + std::to_string(r) + "; { 0; 0;0;0; 0;0;0; 0; -1; }\n";
        return text;
    };
    J3DCut* cut = load(keys(299));
    ASSERT_TRUE(cut) << J3D_CutLoadFailure();
    EXPECT_EQ(cut->rows[0].keyCount, 299);
    // One key too many refuses the whole cut. It isn't shortened to the first 299, and the same
    // goes for rows past 528.
    EXPECT_FALSE(load(keys(300)));
    cut = load(rows(528));
    ASSERT_TRUE(cut) << J3D_CutLoadFailure();
    EXPECT_EQ(cut->rowCount, 528);
    EXPECT_EQ(cut->rows[527].rowId32, 527);
    EXPECT_FALSE(load(rows(529)));
}

TEST_F(CutFiles, AnswersNoneForAFileItCannotRead)
{
    struct Case {
        const char* what;
        std::string file;
        const char* reason; // a part of J3D_CutLoadFailure()
    };
    const std::string k = "{ 0; 0;0;0; 0;0;0; 0; -1; }";
    // Each file should fail at one known place, named by a part of the message. Some values would
    // look valid if they wrapped: version 4294967298 would become 2 and duration 4294967296 would
    // become 0. A next key does wrap to 16 bits, so 65534 turns into -2 and is refused for that.
    // Fields that don't belong to the version shift the later ones, so the error appears where the
    // '}' should be.
    const Case cases[] = {
        {"an empty file", "", "cannot be read"},
        {"only the last byte", "\n", "\"VER:\""},
        {"no version keyword", "P 0; B 1;\n", "\"VER:\""},
        {"a lower-case keyword", "ver:2;\n", "\"VER:\""},
        {"no version", "VER:;\n", "version"},
        {"a version that is no number", "VER:two;\n", "version"},
        {"a version past 32 bits", "VER:4294967298;\n", "version"},
        {"an unreadable 16-bit row id", "VER:2;\nP x; B 1;\n", "16-bit id"},
        {"a 16-bit row id past 32 bits", "VER:2;\nP 99999999999; B 1;\n", "16-bit id"},
        {"no B", "VER:2;\nP 0; 1;\n", "'B'"},
        {"an unreadable 32-bit row id", "VER:2;\nP 0; B -;\n", "32-bit id"},
        {"a 32-bit row id past 32 bits", "VER:2;\nP 0; B 2147483648;\n", "32-bit id"},
        {"an unreadable matrix decimal", "VER:2;\nP 0; B 1; M 1;0;0; 0;1;0; 0;0;x;\n", "matrix decimal 9"},
        {"a matrix decimal of 32768", "VER:2;\nP 0; B 1; M 32768;0;0; 0;1;0; 0;0;1;\n", "matrix decimal 1"},
        {"a short matrix", "VER:2;\nP 0; B 1; M 1;0;0;\n", "matrix decimal 4"},
        {"unreadable flags", one_row(2, "{ x; 0;0;0; 0;0;0; 0; -1; }"), "the flags"},
        {"flags past 32 bits", one_row(2, "{ 4294967296; 0;0;0; 0;0;0; 0; -1; }"), "the flags"},
        {"an unreadable position", one_row(2, "{ 0; 0;1.5;0; 0;0;0; 0; -1; }"), "position y"},
        {"a position past 32 bits", one_row(2, "{ 0; 0;0;2147483648; 0;0;0; 0; -1; }"), "position z"},
        {"an unreadable target", one_row(2, "{ 8; 0;0;0; 0;0;;0; 0; -1; }"), "target z"},
        {"an unreadable roll", one_row(2, "{ 8; 0;0;0; 0;0;0; 1-; 0; -1; }"), "the roll"},
        {"a roll of 32768", one_row(2, "{ 8; 0;0;0; 0;0;0; -32768; 0; -1; }"), "the roll"},
        {"an unreadable angle", one_row(2, "{ 2; 0;0;0; a; 0;1;0; 0; -1; }"), "the angle"},
        {"an axis of 32768", one_row(2, "{ 2; 0;0;0; 0.25; 0;32768;0; 0; -1; }"), "axis y"},
        {"an angle of 32768", one_row(2, "{ 0; 0;0;0; 0;0;32768.5; 0; -1; }"), "angle c"},
        {"a decimal of many digits", one_row(2, "{ 0; 0;0;0; 1000000000000000000000000;0;0; 0; -1; }"),
            "angle a"},
        {"an unreadable extra value", one_row(3, "{ 0; 0;0;0; 0;0;0; 1.0; 0; -1; }"), "extra value"},
        {"an unreadable duration", one_row(2, "{ 0; 0;0;0; 0;0;0; ; -1; }"), "duration"},
        {"a duration that would wrap", one_row(2, "{ 0; 0;0;0; 0;0;0; 4294967296; -1; }"), "duration"},
        {"an unreadable next key", one_row(2, "{ 0; 0;0;0; 0;0;0; 0; - ; }"), "next key"},
        {"a missing '}'", one_row(2, "{ 0; 0;0;0; 0;0;0; 0; -1;"), "'}'"},
        {"a field too many", one_row(2, "{ 0; 0;0;0; 0;0;0; 0; -1; 5; }"), "'}'"},
        {"an extra value in a version 2 file", one_row(2, "{ 0; 0;0;0; 0;0;0; 7; 0; -1; }"), "'}'"},
        {"flags in a version 1 file", one_row(1, "{ 0; 0;0;0; 0;0;0; 0; -1; }"), "'}'"},
        {"a cut that stops inside a key", "VER:2;\nP 0; B 1; { 0; 0;0\n", "position z"},
        {"a next key past the row", one_row(2, "{ 0; 0;0;0; 0;0;0; 0; 1; }"), "the next key 1"},
        {"a next key below -1", one_row(2, "{ 0; 0;0;0; 0;0;0; 0; -2; }"), "the next key -2"},
        {"a next key that wraps to -2", one_row(2, "{ 0; 0;0;0; 0;0;0; 0; 65534; }"), "the next key -2"},
        {"a left-out value the key before does not reach",
            one_row(2, "{ 0; 0;0;0; 0;0;0; 0; -1; }\n{ 16; 0;0;0; 0; -1; }"), "key 0 before it"},
        {"a key before in a ring of its own", one_row(2, "{ 0; 0;0;0; 0;0;0; 0; 0; }\n{ 32; 0;0;0; 0; -1; }"),
            "orientation"},
        {"a 300th key",
            one_row(2,
                [] {
                    // The keys all have -1 as their link, which is allowed, so the count alone
                    // makes this file fail.
                    std::string keys;
                    for (int i = 0; i < 300; ++i)
                        keys += "{ 0; 0;0;0; 0;0;0; 0; -1; }";
                    return keys;
                }()),
            "at most 299 keys"},
        {"a 529th row",
            [&k] {
                std::string rows = "VER:2;\n";
                // Rows may repeat an id, so again only their number is at fault.
                for (int i = 0; i < 529; ++i)
                    rows += "P 0; B 1; " + k + "\n";
                return rows;
            }(),
            "at most 528 rows"},
    };
    // A cut already in the table stays as it is.
    J3DCut* other = load(one_row(2, k), 2);
    ASSERT_TRUE(other);
    const std::string otherText = cut_text(other);
    // The table's buckets are made by the first load; from here on a failed load must give back all.
    for (const Case& c : cases) {
        // The file is written directly, as cut 1 is not in the table at this point and the load
        // must be measured on its own.
        folder.write(cut_name(1), c.file);
        SYS_FlushMemCaches(); // cached blocks still count as held
        const uint64_t before = gAllocatedBytes;
        EXPECT_EQ(J3D_LoadCut(1), nullptr) << c.what;
        const std::string reason = J3D_CutLoadFailure();
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the file's name.
        EXPECT_EQ(reason.rfind("cut/00001.bod", 0), 0u) << c.what << ": " << reason;
        EXPECT_EQ(J3D_FindCut(1), nullptr) << c.what;
        SYS_FlushMemCaches();
        EXPECT_EQ(gAllocatedBytes, before) << c.what;
    }
    EXPECT_EQ(J3D_FindCut(2), other);
    EXPECT_EQ(cut_text(other), otherText);
    // Only cut 2 is left in the table, so no failed load has entered anything.
    EXPECT_EQ(gB3DBase->cuts->count, 1u);
}

TEST_F(CutFiles, SaysWhereTheFileGoesWrong)
{
    // The bad field is the second angle, 'x', on the fifth line of the text. Rows and keys are
    // counted from 0 in the message, while lines are counted from 1.
    EXPECT_FALSE(
        load("VER:2;\nP 0; B 1;\n{ 0; 0;0;0; 0;0;0; 0; -1; }\nP 1; B 2;\n{ 0; 0;0;0; 0;x;0; 0; -1; }\n"));
    EXPECT_STREQ(J3D_CutLoadFailure(),
        "cut/00001.bod, line 5: row 1, key 0: angle b is not a decimal below 32768 in size");
    // A link can be judged only when the number of keys in the row is known, so this message names
    // the row and key but no line.
    EXPECT_FALSE(load(one_row(2, "{ 0; 0;0;0; 0;0;0; 0; 3; }")));
    EXPECT_STREQ(J3D_CutLoadFailure(),
        "cut/00001.bod: row 0, key 0: the next key 3 is neither -1 nor one of the row's 1 keys");
    // No file was written for cut 9, so the message tells of a file that doesn't open and not of a
    // fault in its text.
    EXPECT_EQ(J3D_LoadCut(9), nullptr);
    EXPECT_EQ(
        std::string(J3D_CutLoadFailure()).rfind("cut/00009.bod cannot be read: it does not open", 0), 0u)
        << J3D_CutLoadFailure();
}

TEST_F(CutFiles, GivesBackEveryBlockItTook)
{
    // The buckets stay when the cut is freed, so they have to exist before the first count is
    // taken. Otherwise they would look like a block that was not given back.
    ASSERT_TRUE(load(one_row(2, "{ 0; 0;0;0; 0;0;0; 0; -1; }"), 5)); // makes the table's buckets
    J3D_FreeCut(J3D_FindCut(5));
    SYS_FlushMemCaches();
    const uint64_t before = gAllocatedBytes;
    // The cut mixes a row of two keys, one of them with a left-out position, a row without keys
    // and a row of one key, so freeing has to cope with null key tables as well.
    ASSERT_TRUE(
        load("VER:2;\nP 0; B 1; { 0; 0;0;0; 0;0;0; 0; 1; } { 16; 0;0;0; 0; -1; }\nP 1; B 2;\nP 2; B 3;\n"
             "{ 0; 0;0;0; 0;0;0; 0; -1; }\n",
            0));
    ASSERT_TRUE(load(one_row(2, "{ 0; 0;0;0; 0;0;0; 0; -1; }"), 1));
    // Shows that the two loads really hold memory, without which the equal counts at the end would
    // prove nothing.
    EXPECT_GT(gAllocatedBytes, before);
    J3D_FreeAllCuts(); // cut 0 too, which the table's key walk cannot reach
    EXPECT_EQ(J3D_FindCut(0), nullptr);
    EXPECT_EQ(J3D_FindCut(1), nullptr);
    EXPECT_EQ(gB3DBase->cuts->count, 0u);
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, before);
    J3D_FreeCut(nullptr);
}

TEST(CutMemory, AnswersNoneWhenMemoryRunsOut)
{
    TempFolder folder(true);
    TestSystemBase system(0);
    SYS_BuildTrigTables();
    const std::string text = "VER:2;\nP 0; B 1; { 0; 0;0;0; 0;0;0; 0; 1; } { 16; 0;0;0; 0; -1; }\n"
                             "P 1; B 2; { 0; 0;0;0; 0;0;0; 0; -1; }\n";
    folder.write(cut_name(1), text);
    struct Case {
        int allowed; // allocations that succeed before the heap refuses
        std::string failure;
    };
    // The number is also the place of the allocation that fails, so the table records the order in
    // which a load takes its blocks: file handle, file bytes, the cut, a key table for each row,
    // the row table, then the buckets. The row table comes after the key tables. A new allocation
    // in the loader shifts the cases behind it.
    const Case cases[] = {
        {0, "cut/00001.bod cannot be read: it does not open"}, // the file's handle
        {1, "cut/00001.bod cannot be read: out of memory for its " + std::to_string(text.size()) + " bytes"},
        {2, "cut/00001.bod: no memory for the cut"},
        {3, "cut/00001.bod: row 0: no memory for its key table (2 keys)"},
        {4, "cut/00001.bod: row 1: no memory for its key table (1 keys)"},
        {5, "cut/00001.bod: no memory for the row table (2 rows)"},
        {6, "cut/00001.bod: no memory to enter it in the cut table"}, // the table's buckets
        {7, ""}, // the table's node reuses the file handle's block, which the cache kept
    };
    for (const Case& c : cases) {
        FastMemoryMode mode(false); // every block comes from the heap, which refuses when told
        scripted_os_reset();
        scripted_os().abortRetryIgnoreAnswer = BoxAnswer::Ignore;
        ASSERT_TRUE(B3D_OpenBase());
        // The count is taken once the base is open, so the base's own blocks are not charged to
        // the load.
        const uint64_t before = gAllocatedBytes;
        J3DCut* cut = load_with_blocks(c.allowed, [] { return J3D_LoadCut(1); });
        // An empty failure text stands for success, so one field drives the checks of both the
        // result and the message.
        EXPECT_EQ(cut != nullptr, c.failure.empty()) << c.allowed;
        EXPECT_EQ(J3D_CutLoadFailure(), c.failure) << c.allowed;
        // Covers both outcomes: a loaded cut is found, and after a failure the table answers null
        // like the load did.
        EXPECT_EQ(J3D_FindCut(1), cut) << c.allowed;
        // Only a failed load has to return to the earlier count, as a loaded cut rightly holds its
        // blocks.
        if (!cut) {
            SYS_FlushMemCaches();
            EXPECT_EQ(gAllocatedBytes, before) << c.allowed;
        }
        // Closing the base takes the buckets with it, so the next case has to allocate them again
        // and its count starts from the same state.
        J3D_FreeAllCuts();
        B3D_CloseBase();
        scripted_os_reset();
    }
}

TEST_F(CutFiles, AnswersNoneWithoutTheBase)
{
    J3D_FreeAllCuts();
    B3D_CloseBase();
    // The file exists and is valid, so the missing base is the one reason for the load to fail.
    // The message gives the cut's number and no file name.
    folder.write(cut_name(1), one_row(2, "{ 0; 0;0;0; 0;0;0; 0; -1; }"));
    EXPECT_EQ(J3D_FindCut(1), nullptr);
    EXPECT_EQ(J3D_LoadCut(1), nullptr);
    EXPECT_STREQ(J3D_CutLoadFailure(), "cut 1: the 3-D base is not open");
    // With no base there is no table, and the call must simply return.
    J3D_FreeAllCuts();
    // TearDown closes the base after this test too, so it is opened again to leave the fixture as
    // SetUp left it.
    ASSERT_TRUE(B3D_OpenBase());
}

TEST(CutRows, TellTheActorAndTheLightOfARowId)
{
    struct Case {
        int32_t id;
        J3DRowActor actor;
        J3DLightCode light;
    };
    // Ids below 0 are the camera, 1000 to 3999 are lights and the others are bodies. For a light
    // the last three digits are the code, and each digit is scaled from 0..9 to 0..255 as red,
    // green and blue: 3520 has 5, 2 and 0, which give 141, 56 and 0. The 2000s add flares and the
    // 3000s make a spot. The rows pair up the edges of the ranges.
    const Case cases[] = {
        {INT32_MIN, J3DRA_CAMERA, {}},
        {-1, J3DRA_CAMERA, {}},
        {0, J3DRA_BODY, {}},
        {999, J3DRA_BODY, {}},
        {1000, J3DRA_LIGHT, {0, 0, 0, 0, false, false}},
        {1001, J3DRA_LIGHT, {1, 0, 0, 28, false, false}},
        {1999, J3DRA_LIGHT, {999, 255, 255, 255, false, false}},
        {2000, J3DRA_LIGHT, {0, 0, 0, 0, true, false}},
        {2999, J3DRA_LIGHT, {999, 255, 255, 255, true, false}},
        {3000, J3DRA_LIGHT, {0, 0, 0, 0, false, true}},
        {3520, J3DRA_LIGHT, {520, 141, 56, 0, false, true}},
        {3999, J3DRA_LIGHT, {999, 255, 255, 255, false, true}},
        {4000, J3DRA_BODY, {}},
        {INT32_MAX, J3DRA_BODY, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(J3D_RowActor(c.id), c.actor) << c.id;
        // Ids that are no lights are decoded as well and must give a default J3DLightCode.
        const J3DLightCode light = J3D_DecodeLightCode(c.id);
        EXPECT_EQ(light.code, c.light.code) << c.id;
        EXPECT_EQ(light.red, c.light.red) << c.id;
        EXPECT_EQ(light.green, c.light.green) << c.id;
        EXPECT_EQ(light.blue, c.light.blue) << c.id;
        EXPECT_EQ(light.flares, c.light.flares) << c.id;
        EXPECT_EQ(light.spot, c.light.spot) << c.id;
    }
}

TEST_F(CutFiles, SettingAnOriginPlacesTheCutAndFillsTheOtherHalf)
{
    const Fixed position[3] = {10, 20, 30};
    // A quarter turn about the third axis. Its words 1 and 3 differ from the identity's zeros, so
    // they show whether a rotation was stored or replaced.
    Fixed turn[9] = {0, kFixedOne, 0, -kFixedOne, 0, 0, 0, 0, kFixedOne};
    J3DCut* cut = load(one_row(2, "{ 0; 1;2;3; 0;0;0; 0; -1; }"), 4);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->placementFlags & J3DCF_PLACED, 0u) << "unplaced after loading";
    J3D_SetCutOrigin(cut, position);
    EXPECT_TRUE(cut->placementFlags & J3DCF_PLACED);
    EXPECT_EQ(std::vector<Fixed>(cut->placementOffset, cut->placementOffset + 3),
        (std::vector<Fixed> {10, 20, 30}));
    // The loaded rotation was all zero, which would flatten whatever it is applied to, so placing
    // an unplaced cut by its origin also has to write the identity.
    EXPECT_EQ(std::vector<Fixed>(cut->placementRotation, cut->placementRotation + 9),
        (std::vector<Fixed> {kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, kFixedOne}))
        << "the identity";
    J3D_SetCutRotation(cut, turn);
    EXPECT_EQ(
        std::vector<Fixed>(cut->placementOffset, cut->placementOffset + 3), (std::vector<Fixed> {10, 20, 30}))
        << "a placed cut keeps its position";
    EXPECT_EQ(cut->placementRotation[1], kFixedOne);

    cut = load(one_row(2, "{ 0; 1;2;3; 0;0;0; 0; -1; }"), 5);
    ASSERT_TRUE(cut);
    // The cut is still unplaced, so this offset has no standing. Setting the rotation must clear
    // it, where a placed cut would have kept its offset.
    cut->placementOffset[0] = 99;
    J3D_SetCutRotation(cut, turn);
    EXPECT_TRUE(cut->placementFlags & J3DCF_PLACED);
    EXPECT_EQ(cut->placementOffset[0], 0) << "placed at the origin";
    EXPECT_EQ(cut->placementRotation[3], -kFixedOne);
    J3D_SetCutOrigin(cut, position);
    EXPECT_EQ(cut->placementRotation[3], -kFixedOne) << "a placed cut keeps its rotation";
    // Both setters accept a null cut and do nothing.
    J3D_SetCutOrigin(nullptr, position);
    J3D_SetCutRotation(nullptr, turn);
}
