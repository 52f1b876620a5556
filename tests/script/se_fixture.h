#pragma once
// Calls of the SE_ library from scripts: a program with one global function per library function and
// argument count, which passes its arguments on and answers the library's answer.

#include <string>
#include <vector>

#include "tests/script/script_fixture.h"

class SELibraryTest : public ScriptTest {
protected:
    // Loads the calling functions together with the further source.
    void loadLibrary(const std::string& extra = "");
    // Calls the named SE_ function from a script task with the arguments (at most 11) and answers its
    // answer; the test fails when none came.
    int32_t se(const std::string& name, const std::vector<int32_t>& args = {});
    // A new dynamic string of the text.
    static int32_t str(const char* text);
};

// The text of a string handle, without any script error.
std::string TextOf(int32_t handle);
