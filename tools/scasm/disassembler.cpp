/*
 * Turns a program file, and its stack file when given, back into source for the assembler.
 * disassemble prints the header directives, globals, patches and objects, and collects the
 * functions of the program and of its objects in one list. Sorted by address, that list gives each
 * body its end, since a function runs up to the start of the next. write_body prints the words of
 * one body after scan has found the instruction boundaries and jump targets, so that a label is
 * printed only where an instruction starts.
 */
#include "tools/scasm/disassembler.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "script/opcodes.h"
#include "tools/scasm/program_file.h"
#include "tools/scasm/source.h"

namespace scasm {

namespace {
struct Entry {
    int32_t address;
    const FunctionRecord* function;
    std::optional<int32_t> objectId;
};

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", v);
    return text;
}

// Printable ASCII stays as it is, quotes and backslashes get a backslash before them, and other
// bytes become two hex digits, so a zero byte is \x00. The unsigned copy keeps bytes above 127
// from being taken as negative numbers.
std::string quote(std::string_view bytes)
{
    std::string out = "\"";
    for (char c : bytes) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u >= 32 && u < 127) {
            out += c;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof(esc), "\\x%02x", u);
            out += esc;
        }
    }
    return out + "\"";
}

std::string text_at(const std::string& area, int32_t handle)
{
    // A handle of 0 or less, or one past the area, gives an empty text. Otherwise the string runs
    // from the handle to the next zero byte, and c_str ends the last one.
    if (handle <= 0 || static_cast<size_t>(handle) >= area.size())
        return {};
    return std::string(area.c_str() + handle);
}

std::string name_of(const std::string& area, int32_t handle, const std::string& fallback)
{
    // The text has to parse as a name when assembled again, so anything that is not an identifier
    // gives way to the caller's numbered fallback, such as g0.
    std::string name = text_at(area, handle);
    return is_identifier(name) ? name : fallback;
}

std::string label_name(uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof(text), "L%04x", address);
    return text;
}

// The instruction boundaries of a function's words, and the jump targets that land on them.
struct Body {
    std::set<uint32_t> starts;
    std::set<uint32_t> targets;
};

Body scan(const std::vector<uint16_t>& code, uint32_t begin, uint32_t end)
{
    Body body;
    std::vector<uint32_t> jumps;
    for (uint32_t pc = begin; pc < end;) {
        body.starts.insert(pc);
        uint32_t op = code[pc];
        // A word that is no opcode, or whose operands would run past the end, is stepped over
        // alone. write_body makes the same test, and the two must stay alike or labels would miss
        // their instructions.
        if (!SE_IsValidOpcode(op) || pc + 1 + SE_OperandWords(op) > end) {
            ++pc;
            continue;
        }
        if (kOpcodeTable[op].kind == OPK_JUMP || kOpcodeTable[op].kind == OPK_BRANCH)
            jumps.push_back(static_cast<uint32_t>(SE_Operand32(code[pc + 1], code[pc + 2])));
        pc += 1 + SE_OperandWords(op);
    }
    // Targets are picked after the whole walk, as the target of a forward jump is not in starts
    // yet when the jump is read. One outside the function or inside an instruction stays a plain
    // number.
    for (uint32_t target : jumps)
        if (target >= begin && target < end && body.starts.count(target))
            body.targets.insert(target);
    return body;
}

std::string operand_w(uint32_t op, uint16_t word)
{
    // Bit 15 marks a slot and index pair: 0x8305 prints as @3:5. Other words print signed, so
    // 0xffff is -1.
    if ((op == OP_LIBCALL) && (word & 0x8000))
        return "@" + std::to_string((word >> 8) & 0x7f) + ":" + std::to_string(word & 0xff);
    return std::to_string(static_cast<int16_t>(word));
}

std::string operand_d(uint32_t op, uint16_t high, uint16_t low, const Body& body)
{
    int32_t value = SE_Operand32(high, low);
    if (op == OP_LIBCALL_D && high == 0xffff && (low & 0x8000))
        return "@" + std::to_string((low >> 8) & 0x7f) + ":" + std::to_string(low & 0xff);
    auto kind = kOpcodeTable[op].kind;
    if ((kind == OPK_JUMP || kind == OPK_BRANCH) && body.targets.count(static_cast<uint32_t>(value)))
        return label_name(static_cast<uint32_t>(value));
    return std::to_string(value);
}

void write_body(std::string* out, const std::vector<uint16_t>& code, uint32_t begin, uint32_t end,
    const std::vector<uint16_t>* depths)
{
    Body body = scan(code, begin, end);
    bool afterBreak = false;
    for (uint32_t pc = begin; pc < end;) {
        if (body.targets.count(pc))
            *out += label_name(pc) + ":\n";
        // Depth 0 gets no directive because the stack file also holds 0 where the depth was
        // unknown. After a call the line may merely check a depth the assembler still tracks;
        // after a jump or a raw word it can set a lost one.
        if (afterBreak && depths && pc < depths->size() && (*depths)[pc] != 0)
            *out += "    .depth " + std::to_string((*depths)[pc]) + "\n";
        uint32_t op = code[pc];
        if (!SE_IsValidOpcode(op) || pc + 1 + SE_OperandWords(op) > end) {
            *out += "    .word " + std::to_string(code[pc]) + "\n";
            afterBreak = true;
            ++pc;
            continue;
        }
        const OpcodeInfo& info = kOpcodeTable[op];
        std::string line = std::string("    ") + info.mnemonic;
        const uint16_t* w = &code[pc + 1];
        switch (info.form) {
        case OPF_NONE:
            break;
        case OPF_W:
            line += " " + operand_w(op, w[0]);
            break;
        case OPF_D:
            line += " " + operand_d(op, w[0], w[1], body);
            break;
        case OPF_DW:
            line += " " + std::to_string(SE_Operand32(w[0], w[1])) + ", " + operand_w(op, w[2]);
            break;
        case OPF_DD:
            line += " " + std::to_string(SE_Operand32(w[0], w[1])) + ", "
                + std::to_string(SE_Operand32(w[2], w[3]));
            break;
        }
        *out += line + "\n";
        // After these other kinds the assembler can lose the depth, so the next instruction may
        // need a .depth line.
        afterBreak = info.kind != OPK_PLAIN && info.kind != OPK_BRANCH;
        pc += 1 + SE_OperandWords(op);
    }
}
} // namespace

bool disassemble(std::string_view bytes, std::string_view stackBytes, std::string* text, std::string* error)
{
    auto program = read_program(bytes, error);
    if (!program)
        return false;
    std::optional<std::vector<uint16_t>> depths;
    if (!stackBytes.empty()) {
        depths = read_stack_file(stackBytes);
        if (!depths || depths->size() != program->code.size()) {
            *error = "the stack file does not fit the program";
            return false;
        }
    }
    std::string& out = *text;
    out = "; disassembled by scasm\n";
    out += program->stamp ? ".stamp " + hex(static_cast<uint32_t>(*program->stamp)) + "\n" : ".nostamp\n";
    out += ".objchunk " + program->objectTag + "\n";
    if (!depths)
        out += ".nopch\n";
    out += ".strarea " + quote(program->strings) + "\n";
    for (size_t i = 0; i < program->globals.size(); ++i) {
        const VariableRecord& g = program->globals[i];
        out += ".global " + name_of(program->strings, g.name, "g" + std::to_string(i)) + " = "
            + std::to_string(g.initial) + "\n";
    }
    for (const PatchRecord& patch : program->patches) {
        out += ".patch " + std::to_string(patch.stamp);
        for (size_t i = 0; i < patch.pairs.size(); ++i)
            out += (i ? ", " : " ") + std::to_string(patch.pairs[i].first) + ":"
                + std::to_string(patch.pairs[i].second);
        out += "\n";
    }
    std::vector<Entry> entries;
    for (const FunctionRecord& f : program->functions)
        entries.push_back({f.address, &f, std::nullopt});
    for (const ObjectRecord& o : program->objects) {
        out += ".object " + std::to_string(o.id);
        if (o.parentId != -1)
            out += " parent=" + std::to_string(o.parentId);
        if (o.stamp)
            out += " stamp=" + std::to_string(o.stamp);
        // An empty variable list is not the same as no list: only the second gives novars.
        if (!o.variables)
            out += " novars";
        out += "\n";
        if (o.variables)
            for (size_t i = 0; i < o.variables->size(); ++i) {
                const VariableRecord& v = (*o.variables)[i];
                out += "    .var " + name_of(program->strings, v.name, "v" + std::to_string(i)) + " = "
                    + std::to_string(v.initial) + "\n";
            }
        out += ".endobj\n";
        for (const FunctionRecord& f : o.functions)
            entries.push_back({f.address, &f, o.id});
    }
    // Stable, so functions at one address keep the order of their records, and the earlier ones
    // get empty bodies because their end equals their start.
    std::stable_sort(
        entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.address < b.address; });
    auto codeSize = static_cast<uint32_t>(program->code.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const FunctionRecord& f = *e.function;
        std::string name = name_of(program->strings, f.name, "f" + std::to_string(i));
        out += "\n.func " + (e.objectId ? std::to_string(*e.objectId) + "." : std::string()) + name + "(";
        for (int32_t p = 0; p < f.spare && p < 64; ++p)
            out += (p ? ", p" : "p") + std::to_string(p + 1);
        out += ")\n";
        // Addresses come from the file, so both ends are clamped before they index the code. With
        // functions at 1 and 40 and 100 words of code, the bodies are 1 to 39 and 40 to 99.
        auto begin = static_cast<uint32_t>(std::clamp<int32_t>(e.address, 0, static_cast<int32_t>(codeSize)));
        uint32_t end = i + 1 < entries.size()
            ? static_cast<uint32_t>(std::clamp<int32_t>(
                entries[i + 1].address, static_cast<int32_t>(begin), static_cast<int32_t>(codeSize)))
            : codeSize;
        write_body(&out, program->code, begin, end, depths ? &*depths : nullptr);
        out += ".endf\n";
    }
    return true;
}

} // namespace scasm
