/*
 * Turns a C++ call into a script call. The generated source has a function for each pair of
 * library name and argument count, and se() picks one by the name's position in kSENames and the
 * number of arguments. Generation and lookup must therefore walk the same table, and loadLibrary
 * must run before se().
 */
#include "tests/script/se_fixture.h"

#include <cstring>

#include "script/library_names.h"
#include "script/script_values.h"

namespace {
// Limits both the generated functions and the check in se(); raising it makes the source longer
// for each name.
constexpr int kMostArguments = 11;

int index_of(const std::string& name)
{
    for (int i = 0; kSENames[i]; ++i)
        if (name == kSENames[i])
            return i;
    return -1;
}

// Function Cn_k calls library function n with k arguments.
std::string calling_functions()
{
    std::string source;
    for (int index = 0; kSENames[index]; ++index) {
        // For index 3 and k = 2 this writes .func C3_2(a1, a2) with the line lib "name", $a1, $a2.
        for (int k = 0; k <= kMostArguments; ++k) {
            std::string params;
            std::string args;
            for (int a = 1; a <= k; ++a) {
                params += (a > 1 ? ", a" : "a") + std::to_string(a);
                args += ", $a" + std::to_string(a);
            }
            source += ".func C" + std::to_string(index) + "_" + std::to_string(k) + "(" + params + ")\n";
            source += "    lib \"" + std::string(kSENames[index]) + "\"" + args + "\n    return\n.endf\n";
        }
    }
    return source;
}
} // namespace

void SELibraryTest::loadLibrary(const std::string& extra)
{
    // The text is the same for each test, so it is built once per run.
    static const std::string functions = calling_functions();
    load(functions + extra);
}

int32_t SELibraryTest::se(const std::string& name, const std::vector<int32_t>& args)
{
    int index = index_of(name);
    EXPECT_GE(index, 0) << name;
    EXPECT_LE(args.size(), static_cast<size_t>(kMostArguments));
    std::optional<int32_t> answer
        = call(0, "C" + std::to_string(index) + "_" + std::to_string(args.size()), args);
    EXPECT_TRUE(answer.has_value()) << name << " gave no answer";
    // INT32_MIN is also a real answer of some functions, so only the expectation above tells a
    // missing answer apart.
    return answer.value_or(INT32_MIN);
}

int32_t SELibraryTest::str(const char* text)
{
    return SE_MakeString(text);
}

std::string TextOf(int32_t handle)
{
    // Reading a bad handle raises an error; restoring the flag lets a test still check the call
    // made before.
    int32_t error = gScriptError;
    std::string text = SE_GetStringText(handle);
    gScriptError = error;
    return text;
}
