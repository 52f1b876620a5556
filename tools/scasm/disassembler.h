#pragma once
// scasm's disassembler: the text form of a program file. For a file our assembler wrote, assembling
// the text again gives the same program file, and the same stack file when that is given too.

#include <string>
#include <string_view>

namespace scasm {

// Empty stackFile: none. Answers false with a reason when the program file cannot be read.
bool disassemble(std::string_view program, std::string_view stackFile, std::string* text, std::string* error);

} // namespace scasm
