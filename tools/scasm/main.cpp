// scasm: assembles a script program into its program and stack files, or disassembles one.
//   scasm SOURCE -o PROGRAM [--pch STACKFILE] [--list LISTING]
//   scasm --disassemble PROGRAM [--pch STACKFILE] [-o TEXT]

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/scasm/assembler.h"
#include "tools/scasm/disassembler.h"

namespace {
bool read_file(const std::string& path, std::string* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    // An empty file inserts nothing here, which sets failbit on text but leaves str() empty, so
    // the call still succeeds with no bytes.
    text << in.rdbuf();
    *bytes = text.str();
    return true;
}

// A failed open leaves the stream in a failed state, so the one test at the end covers both the
// open and the write.
bool write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

// Status 2 marks a bad command line, apart from the 1 that main returns when the work itself
// fails.
int usage()
{
    std::cerr << "usage: scasm SOURCE -o PROGRAM [--pch STACKFILE] [--list LISTING]\n"
                 "       scasm --disassemble PROGRAM [--pch STACKFILE] [-o TEXT]\n";
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    std::string input, output, stackFile, listing;
    bool disassemble = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Options that take a value share one branch: value points at the string to fill, and null
        // means arg is something else.
        std::string* value = arg == "-o" ? &output
            : arg == "--pch"             ? &stackFile
            : arg == "--list"            ? &listing
                                         : nullptr;
        if (value) {
            if (i + 1 >= argc)
                return usage();
            *value = argv[++i];
        } else if (arg == "--disassemble") {
            disassemble = true;
        } else if (input.empty() && arg[0] != '-') {
            // Only one bare word is taken; a second finds input already filled and ends in
            // usage().
            input = arg;
        } else {
            return usage();
        }
    }
    if (input.empty())
        return usage();
    std::string bytes;
    if (!read_file(input, &bytes)) {
        std::cerr << "scasm: cannot read " << input << "\n";
        return 1;
    }
    if (disassemble) {
        std::string stack, text, error;
        if (!stackFile.empty() && !read_file(stackFile, &stack)) {
            std::cerr << "scasm: cannot read " << stackFile << "\n";
            return 1;
        }
        if (!scasm::disassemble(bytes, stack, &text, &error)) {
            std::cerr << "scasm: " << input << ": " << error << "\n";
            return 1;
        }
        if (output.empty())
            std::cout << text;
        else if (!write_file(output, text))
            return 1;
        return 0;
    }
    // Only assembling demands -o, since disassembly can fall back to standard output.
    if (output.empty())
        return usage();
    scasm::Assembly assembly = scasm::assemble(bytes);
    std::string messages = assembly.messages();
    if (!messages.empty()) {
        // One message a line, each led by the source file's name.
        std::istringstream lines(messages);
        for (std::string line; std::getline(lines, line);)
            std::cerr << input << ": " << line << "\n";
    }
    // Messages are printed before this test, so a successful assembly can still show some; a
    // failed one returns before any output file is touched.
    if (!assembly.ok())
        return 1;
    bool written = write_file(output, assembly.program);
    // When the assembly yields no stack file, one left at this path is deleted so that it cannot
    // be paired with the new program.
    if (!stackFile.empty()) {
        if (assembly.stackFile.empty())
            std::remove(stackFile.c_str());
        else
            written = written && write_file(stackFile, assembly.stackFile);
    }
    if (!listing.empty())
        written = written && write_file(listing, assembly.listing);
    if (!written) {
        std::cerr << "scasm: cannot write the output files\n";
        return 1;
    }
    return 0;
}
