#pragma once
// A working folder of the fuzz target's own, made once per process and removed when it ends, for
// readers that open files.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string& fuzz_folder_path()
{
    static std::string path;
    return path;
}

inline void enter_fuzz_folder()
{
    if (!fuzz_folder_path().empty())
        return;
    char pattern[] = "/tmp/corvane-fuzz-XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0)
        std::abort();
    fuzz_folder_path() = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(fuzz_folder_path(), ignored);
    });
}

inline void write_fuzz_file(const char* name, const void* bytes, size_t size)
{
    std::FILE* out = std::fopen(name, "wb");
    if (!out)
        std::abort();
    if (size > 0)
        std::fwrite(bytes, 1, size, out);
    std::fclose(out);
}
