#pragma once
// The compiled program file and its stack file as records, and their big-endian byte forms. The
// assembler builds the records; the disassembler reads them back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scasm {

struct FunctionRecord {
    int32_t address = 0;
    int32_t name = 0; // static string handle
    int32_t spare = 0; // our assembler: the declared parameter count
};

struct VariableRecord {
    int32_t name = 0; // static string handle
    int32_t spare = 0;
    int32_t initial = 0;
};

struct ObjectRecord {
    int32_t id = 0;
    int32_t parentId = -1;
    int32_t stamp = 0;
    std::vector<FunctionRecord> functions; // a "SYMB" sub-chunk when not empty
    std::optional<std::vector<VariableRecord>> variables; // a "VARS" sub-chunk when present
};

struct PatchRecord {
    int32_t stamp = 0;
    std::vector<std::pair<int32_t, int32_t>> pairs; // (old address, new address)
};

struct ProgramFile {
    std::vector<uint16_t> code;
    std::optional<int32_t> stamp; // "CTIM"
    std::vector<FunctionRecord> functions;
    std::vector<VariableRecord> globals;
    std::string objectTag = "OBJ2";
    std::vector<ObjectRecord> objects;
    std::vector<PatchRecord> patches;
    std::string strings; // the plain string area; byte 0 is 0
};

// Chunks in the order "STO2", "CTIM", "SYMB", "VARS", objects, "PTCH", "STRG": global tables before the
// object chunk, which would otherwise take them as sub-chunks of its last object.
std::string write_program(const ProgramFile& program);
std::string write_stack_file(const std::vector<uint16_t>& depths);
// Reads a program file as the engine does; nullopt with a reason when it is malformed.
std::optional<ProgramFile> read_program(std::string_view bytes, std::string* error);
// Reads a stack file; nullopt when it is not one.
std::optional<std::vector<uint16_t>> read_stack_file(std::string_view bytes);

} // namespace scasm
