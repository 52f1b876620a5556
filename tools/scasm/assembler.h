#pragma once
// scasm: the script assembler. It turns the text form of a program into the exact program file
// "L/%03d.obj" and its stack file "L/%03d.pch".
//
// Statements, one a line (';' starts a comment):
//   .stamp N | .nostamp             compile stamp (default 0x40000000)
//   .objchunk OBJE|OBJ2|OBJ3        the object chunk kind (default OBJ2, OBJ3 when a stamp is given)
//   .nopch                          no stack file
//   .extern "NAME", ...             library functions of a library outside the engine's tables
//   .strarea "bytes"                the string area as given (the disassembler writes it)
//   .global NAME [= N]              a global variable
//   .string NAME "text"             a string of its own, never shared; =NAME is its handle
//   .patch STAMP OLD:NEW, ...       a patch record
//   .object ID [parent=ID] [stamp=N] [novars]  ...  .endobj
//   .var NAME [= N]                 a variable of the object
//   .func NAME(p, ...) ... .endf    a function (of the object when inside .object; .func ID.NAME
//                                   outside names a function of object ID)
//   .locals a, b                    names cells reserved with adj
//   .depth N | .depth ?             sets (or checks) the tracked stack depth, or stops tracking it
//   .word N, ...                    raw code words; the depth becomes unknown
//   name:                           a label of the function
// Instructions are the mnemonics of the opcode table with their operands, or the pseudo-instructions
// push/load A, store A, lib "NAME", A..., call "NAME"|&F, A..., send OBJ, "NAME"|&ID.F, A...,
// new A, del A, return [A], reserve auto. Operands: integers, 'c', "strings", =NAME, &F, &ID.F,
// labels, @slot:index, $param or $local, @global, self.variable, self.

#include <string>
#include <string_view>
#include <vector>

#include "tools/scasm/source.h"

namespace scasm {

struct Assembly {
    std::string program; // bytes of the program file
    std::string stackFile; // bytes of the stack file; empty with .nopch
    std::string listing; // address, words, depth and source of every statement
    std::vector<Diagnostic> diagnostics;

    bool ok() const;
    std::string messages() const; // "line N: error: ..." lines
};

Assembly assemble(std::string_view source);

} // namespace scasm
