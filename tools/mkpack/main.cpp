// mkpack: packs a data file into its packed form (".pdb", ".pbd").
//   mkpack INPUT OUTPUT

#include <cstdio>
#include <string>

#include "tools/mkpack/mkpack.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: mkpack INPUT OUTPUT\n", stderr);
        return 2;
    }
    if (std::string reason = mkpack::pack_file(argv[1], argv[2]); !reason.empty()) {
        std::fprintf(stderr, "mkpack: %s\n", reason.c_str());
        return 1;
    }
    return 0;
}
