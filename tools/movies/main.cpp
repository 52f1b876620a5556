// movies <description.txt> <output>: writes a sample movie of a description (MPEG-1 video, MP2 audio).
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/movies/movie_writer.h"

// Reads the description into memory, parses it into a Movie and hands that to WriteMovie. Parsing
// comes first, so a bad description creates no output. The exit code is 2 for wrong usage and 1
// for a failure.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: movies <description.txt> <output>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    movies::Movie movie;
    std::string error;
    if (!in || !movies::ParseMovie(text.str(), &movie, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], in ? error.c_str() : "cannot read it");
        return 1;
    }
    if (!movies::WriteMovie(movie, argv[2], &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return 0;
}
