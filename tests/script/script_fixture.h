#pragma once
// A StoryBase over a temporary data root, programs assembled in-process, a test library in slot 13
// and a test requester in slot 19 that records every answer it gets.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "script/story_base.h"
#include "script/tasks.h"
#include "tests/support/temp_folder.h"

constexpr int32_t kTestLibrarySlot = 13;
constexpr int32_t kTestRequesterSlot = 19;

// The test library's functions, by index:
//   T_Now(a...)        answers the sum of its arguments at once
//   T_Later()          keeps its caller; ScriptTest::answerLater answers it
//   T_KillCaller()     kills the calling task and answers nothing
//   T_Start(name, v)   starts the global function text(name) with the argument v by name
//   T_Halt(v)          answers v at once and stops the frame's walk
//   T_HaltLater()      keeps its caller and stops the frame's walk
//   T_Arg(k)           answers argument k read through SE_Arg (0 past the caller's block)
//   T_Count()          answers its argument count
//   T_Reload(location) frees the program and loads the location's program, then stops the walk
//   T_Hook()           runs the test's hook, then answers 0
inline constexpr const char* const kTestNames[] = {"T_Now", "T_Later", "T_KillCaller", "T_Start", "T_Halt",
    "T_HaltLater", "T_Arg", "T_Count", "T_Reload", "T_Hook", nullptr};
// The directive that lets the assembler accept the test library's names.
inline constexpr const char* kTestExtern = ".extern \"T_Now\", \"T_Later\", \"T_KillCaller\", \"T_Start\", "
                                           "\"T_Halt\", \"T_HaltLater\", \"T_Arg\", "
                                           "\"T_Count\", \"T_Reload\", \"T_Hook\"\n";

struct Answer {
    int32_t handle;
    int32_t value;
    bool operator==(const Answer&) const = default;
};

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Assembles the source (with the test library's names) into L/NNN.obj and its stack file.
    void writeProgram(const std::string& source, int32_t location = 1);
    // Writes and loads the program; the test fails when it does not assemble or load.
    void load(const std::string& source, int32_t location = 1);
    // Starts the function with the test requester (handle 1, reply wanted) and answers its result when
    // it has answered by the time the call returns.
    std::optional<int32_t> call(
        int32_t objectId, const std::string& name, const std::vector<int32_t>& args = {});
    // Answers the oldest caller kept by T_Later or T_HaltLater.
    void answerLater(int32_t value);
    void frame() { SE_RunReadyTasks(); }

    int32_t global(int index) const { return gStoryBase->globals[index]; }
    size_t readyCount() const;
    size_t waitCount() const;
    size_t taskCount() const { return gStoryBase->tasks->count; }

    TempFolder folder_ {true};
    uint64_t bytesBefore_ = 0;

public:
    static std::vector<Answer> answers; // what the requester got
    static std::vector<std::pair<int32_t, int32_t>> keptCallers; // (slot, handle) kept by the library
    static std::function<void()> hook;
};
