#pragma once
// The 3-D test base with a game clock, cut files and a script program that reaches every function of
// the B3D_ and J3D_ library: script function "L<index>_<n>" calls library function <index> with its n
// arguments and returns its answer. Calls are started by the requester slot, each with a handle of its
// own, so that an answer that comes later can be told apart.

#include <optional>
#include <string>
#include <vector>

#include "script/services.h"
#include "tests/engine3d/jobs_fixture.h"
#include "tools/scasm/assembler.h"

class LibraryTest : public JobsTest {
protected:
    static constexpr int kMostArguments = 6;

    void SetUp() override
    {
        JobsTest::SetUp();
        gScriptError = 0;
        std::string source;
        for (int index = 0; kB3DNames[index]; ++index)
            for (int n = 0; n <= kMostArguments; ++n) {
                source += ".func L" + std::to_string(index) + "_" + std::to_string(n) + "(";
                std::string lib = "    lib \"" + std::string(kB3DNames[index]) + "\"";
                for (int k = 1; k <= n; ++k) {
                    source += (k > 1 ? ", a" : "a") + std::to_string(k);
                    lib += ", $a" + std::to_string(k);
                }
                source += ")\n" + lib + "\n    return\n.endf\n";
            }
        source += extraSource();
        load(source);
    }
    void TearDown() override
    {
        SE_FreeProgram();
        gScriptError = 0;
        JobsTest::TearDown();
    }
    // Functions of the test's own, added to the program.
    virtual std::string extraSource() const { return {}; }

    void load(const std::string& source)
    {
        scasm::Assembly assembly = scasm::assemble(source);
        ASSERT_TRUE(assembly.ok()) << assembly.messages();
        folder_.write("L/001.obj", assembly.program);
        if (!assembly.stackFile.empty())
            folder_.write("L/001.pch", assembly.stackFile);
        ASSERT_EQ(SE_LoadProgram(1), 1);
    }
    // Starts the script function with a new handle; answers the handle.
    int32_t start(const std::string& function, const std::vector<int32_t>& args)
    {
        const int32_t handle = ++lastHandle_;
        SE_CallFunctionWithValues(
            kRequesterSlot, handle, 0, function.c_str(), 1, static_cast<int32_t>(args.size()), args.data());
        return handle;
    }
    // The answer the call with the handle has had, taken out of the answers kept; nullopt while it waits.
    std::optional<int32_t> answerOf(int32_t handle)
    {
        for (const Reply& r : takeReplies())
            kept_.push_back(r);
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->handle == handle) {
                const int32_t value = it->value;
                kept_.erase(it);
                return value;
            }
        return std::nullopt;
    }
    // Calls library function `index` with the arguments; its answer, or nullopt when the caller waits.
    std::optional<int32_t> lib(int32_t index, const std::vector<int32_t>& args = {})
    {
        return answerOf(start("L" + std::to_string(index) + "_" + std::to_string(args.size()), args));
    }
    // Whether the script error flag was raised since the last call; clears it.
    static bool reported()
    {
        const bool raised = gScriptError != 0;
        gScriptError = 0;
        return raised;
    }
    // One frame: the jobs and takes move on at the clock, and the tasks they answered run.
    void step(int32_t ms)
    {
        frame(ms);
        SE_RunReadyTasks();
    }

private:
    int32_t lastHandle_ = 0;
    std::vector<Reply> kept_;
};
