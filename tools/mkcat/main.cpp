// mkcat: builds a catalogue index and its data file from (name, file) pairs.
//   mkcat OUT.cat NAME FILE [NAME FILE ...]
//   mkcat OUT.cat --list LIST      LIST holds one "NAME FILE" per line
//   mkcat OUT.cat --tree FOLDER    every file below FOLDER, named by its relative path

#include <cstdio>
#include <string>
#include <vector>

#include "tools/mkcat/mkcat.h"

namespace {
int usage()
{
    std::fputs("usage: mkcat OUT.cat NAME FILE [NAME FILE ...]\n"
               "       mkcat OUT.cat --list LIST\n"
               "       mkcat OUT.cat --tree FOLDER\n",
        stderr);
    return 2;
}

int fail(const std::string& reason)
{
    std::fprintf(stderr, "mkcat: %s\n", reason.c_str());
    return 1;
}

// Pairs of the list file: the name up to the first blank, the file after it.
std::string pairs_from_list(const std::string& listPath, std::vector<std::string>* pairs)
{
    std::string text;
    if (!mkcat::read_file(listPath, &text))
        return "cannot read " + listPath;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        size_t blank = line.find(' ');
        if (blank == std::string::npos)
            return "list line without a file: " + line;
        pairs->push_back(line.substr(0, blank));
        pairs->push_back(line.substr(blank + 1));
    }
    return {};
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    std::string indexPath = argv[1];
    std::vector<mkcat::Member> members;
    std::vector<std::string> pairs;
    std::string mode = argv[2];
    if (mode == "--tree" || mode == "--list") {
        if (argc != 4)
            return usage();
        std::string reason = mode == "--tree" ? mkcat::members_from_tree(argv[3], &members)
                                              : pairs_from_list(argv[3], &pairs);
        if (!reason.empty())
            return fail(reason);
    } else {
        if ((argc - 2) % 2 != 0)
            return usage();
        pairs.assign(argv + 2, argv + argc);
    }
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        mkcat::Member member {pairs[i], {}};
        if (!mkcat::read_file(pairs[i + 1], &member.bytes))
            return fail("cannot read " + pairs[i + 1]);
        members.push_back(std::move(member));
    }
    if (std::string reason = mkcat::write_catalogue(indexPath, members); !reason.empty())
        return fail(reason);
    return 0;
}
