/*
 * Writes the code words, the depth of each word and the listing for the function bodies, in the
 * order of functions_. emit_statement tries the pseudo-instructions first and then the opcode
 * table; both paths end in emit, which records the words and has apply update the tracker. Labels
 * and function addresses give 0 until they have been placed, so a forward reference is right only
 * in a later run of emit_all, which keeps labels_ and the addresses. The strings must be interned
 * and labels_ sized before the first run.
 */
#include <algorithm>
#include <cstdio>

#include "script/library_names.h"
#include "script/opcodes.h"
#include "tools/scasm/assembler_internal.h"

// Function bodies become code here. The tracker follows the cells each function's own code has pushed
// above its frame, so that parameters and locals are addressed by their distance from the top, calls
// know their argument counts, and the stack file gets the depth of every code word.

namespace scasm::detail {

namespace {
// Pops and pushes of the opcodes with a fixed stack effect.
std::pair<int, int> plain_effect(uint16_t op)
{
    // Stores leave their value on the stack, so they count as no change. The switch is tried
    // first, so an opcode listed there keeps its own effect. The range from ADD to EQ below
    // depends on how the opcodes are numbered: one added inside it would count as taking two cells
    // and leaving one.
    switch (op) {
    case OP_AGET:
        return {2, 1};
    case OP_ASET:
        return {3, 1};
    case OP_STG:
    case OP_STC:
    case OP_STO:
    case OP_RESERVE:
        return {0, 0};
    case OP_DROP:
        return {1, 0};
    case OP_NEG:
    case OP_NOT:
    case OP_CPL:
    case OP_NEW:
        return {1, 1};
    default:
        break;
    }
    if (op >= OP_ADD && op <= OP_EQ)
        return {2, 1};
    return {0, 1}; // loads, self, fork
}

// Indexed by the operand form, so the entries must follow the order of the OPF_ values. A 32-bit
// operand is one atom though it fills two words.
constexpr size_t kAtomsByForm[] = {0, 1, 1, 2, 2};

uint16_t high_word(int32_t v)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16);
}
uint16_t low_word(int32_t v)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xffff);
}
bool fits16(int64_t v)
{
    return v >= -32768 && v <= 32767;
}
bool fits32(int64_t v)
{
    return v >= INT32_MIN && v <= static_cast<int64_t>(UINT32_MAX);
}
} // namespace

bool Assembler::is_library_name(const std::string& name) const
{
    for (const char* const* table : kLibraryNameTables)
        for (int i = 0; table && table[i]; ++i)
            if (table[i][0] && name == table[i])
                return true;
    return externNames_.count(name) > 0;
}

void Assembler::emit_all()
{
    code_.assign(1, OP_END); // address 0 is no function: calls to it fail, returns to it end the task
    depths_.assign(1, 0);
    listing_ = "0000  0054                          [0]  (guard)\n";
    for (size_t i = 0; i < functions_.size(); ++i)
        emit_function(i);
}

void Assembler::emit_function(size_t index)
{
    FunctionDef& f = functions_[index];
    f.address = static_cast<int32_t>(code_.size());
    function_ = &f;
    functionIndex_ = index;
    // A function starts at a known depth of 0: its parameters lie below the tracked cells and are
    // not counted. definedLabels_ is cleared while labels_ is kept, since a label known from an
    // earlier run is not a repeat.
    tracker_ = Tracker {};
    locals_.clear();
    definedLabels_.clear();
    reserveFixups_.clear();
    char head[96];
    std::snprintf(head, sizeof(head), "%04x  ", static_cast<unsigned>(f.address));
    listing_ += head + statements_[f.begin - 1].source + "\n";
    struct Row {
        size_t start, end;
        std::string depth;
        const std::string* source;
    };
    std::vector<Row> rows;
    for (size_t k = f.begin; k < f.end; ++k) {
        const Statement& s = statements_[k];
        line_ = s.line;
        size_t start = code_.size();
        std::string depth = tracker_.known ? std::to_string(tracker_.depth()) : "?";
        if (s.kind == StatementKind::Label)
            emit_label(s);
        else if (s.kind == StatementKind::Directive)
            emit_directive(s);
        else
            emit_statement(s);
        rows.push_back({start, code_.size(), depth, &s.source});
    }
    // The deepest point is known only once the whole body is done. A reserve at depth 2 in a body
    // that reaches 7 gets 5. The floor of 0 matters because .depth and labels can set a depth
    // without raising maxDepth.
    for (auto [word, depth] : reserveFixups_)
        code_[word] = static_cast<uint16_t>(std::max(0, tracker_.maxDepth - depth));
    // The listing comes last, so that it shows the reserves as filled in.
    for (const Row& row : rows) {
        std::string words;
        for (size_t w = row.start; w < row.end; ++w) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "%04x ", code_[w]);
            words += hex;
        }
        char line[64];
        std::snprintf(line, sizeof(line), "%04x  %-30s[%s]  ", static_cast<unsigned>(row.start),
            words.c_str(), row.depth.c_str());
        listing_ += line + *row.source + "\n";
    }
    for (const auto& [name, label] : labels_[index])
        if (!label.address)
            error(f.line, "label '" + name + "' is used but not defined in " + f.name);
}

void Assembler::emit_label(const Statement& s)
{
    if (!definedLabels_.insert(s.name).second)
        error(s.line, "label '" + s.name + "' defined twice");
    LabelInfo& label = labels_[functionIndex_][s.name];
    label.address = static_cast<int32_t>(code_.size());
    // Where the code above falls through, its depth has to match the one noted by jumps. Where the
    // depth was lost, after a jump for example, a noted depth starts the tracker again with the
    // constants in the cells unknown; with none noted it stays lost.
    if (tracker_.known) {
        if (label.depth && *label.depth != tracker_.depth())
            error(s.line,
                "the stack depth at '" + s.name + "' is " + std::to_string(tracker_.depth()) + " here but "
                    + std::to_string(*label.depth) + " where it is jumped to");
        label.depth = tracker_.depth();
    } else if (label.depth) {
        tracker_.set(*label.depth);
    }
}

void Assembler::emit_directive(const Statement& s)
{
    if (s.name == "locals") {
        if (!tracker_.known) {
            error(s.line, ".locals needs a known stack depth");
            return;
        }
        auto names = split_list(s.rest);
        int base = tracker_.depth();
        for (size_t j = 0; j < names.size(); ++j) {
            const std::string& name = names[j];
            bool isParam = std::find(function_->params.begin(), function_->params.end(), name)
                != function_->params.end();
            if (!is_identifier(name) || isParam || locals_.count(name))
                error(s.line, "bad or repeated local '" + name + "'");
            // Positions count up from the lowest own cell. At depth 1, .locals a, b gives a
            // position 2 and b position 3, and the adj -2 below makes the two cells.
            locals_[name] = base + 1 + static_cast<int>(j);
        }
        if (!names.empty())
            emit(OP_ADJ, {static_cast<uint16_t>(-static_cast<int>(names.size()))},
                -static_cast<int64_t>(names.size()));
    } else if (s.name == "depth") {
        if (s.rest == "?") {
            tracker_.known = false; // raw code follows whose stack the tracker does not follow
            return;
        }
        // A known depth is only checked, but set still runs on a match and forgets the constants
        // in the cells, so a count pushed before the directive is no longer known to a call after
        // it.
        auto depth = parse_integer(s.rest);
        if (!depth || *depth < 0 || *depth > 0x4000)
            error(s.line, "expected .depth N");
        else if (tracker_.known && tracker_.depth() != *depth)
            error(s.line, "the tracked depth is " + std::to_string(tracker_.depth()) + ", not " + s.rest);
        else
            tracker_.set(static_cast<int>(*depth));
    } else if (s.name == "word") {
        for (const std::string& part : split_list(s.rest)) {
            std::string message;
            auto atom = parse_atom(part, &message);
            if (!atom) {
                error(s.line, message);
                continue;
            }
            int64_t v = value_of(*atom);
            if (v < -32768 || v > 0xffff)
                error(s.line, "a code word holds 16 bits");
            code_.push_back(static_cast<uint16_t>(v));
            depths_.push_back(0);
        }
        tracker_.known = false;
    }
}

void Assembler::emit_statement(const Statement& s)
{
    // emit_pseudo declines what it does not handle, such as new without an operand or reserve with
    // a number, and the name is then looked up as an opcode. A result of 0 from the lookup means
    // there is no such mnemonic.
    if (emit_pseudo(s))
        return;
    uint16_t op = SE_FindOpcode(s.name.c_str());
    if (!op) {
        error(s.line, "unknown instruction '" + s.name + "'");
        return;
    }
    emit_raw(s, op);
}

void Assembler::emit_raw(const Statement& s, uint16_t op)
{
    const OpcodeInfo& info = kOpcodeTable[op];
    if (s.atoms.size() != kAtomsByForm[info.form]) {
        error(s.line, "'" + s.name + "' takes " + std::to_string(kAtomsByForm[info.form]) + " operand(s)");
        return;
    }
    if ((op == OP_LIBCALL || op == OP_LIBCALL_D) && s.atoms[0].kind == AtomKind::String
        && !is_library_name(s.atoms[0].text))
        error(s.line, "no library has a function named \"" + s.atoms[0].text + "\"");
    int64_t value = 0;
    switch (info.form) {
    case OPF_NONE:
        emit(op, {});
        break;
    case OPF_W: {
        uint16_t w = word_operand(s.atoms[0]);
        emit(op, {w}, static_cast<int16_t>(w));
        break;
    }
    case OPF_D: {
        int32_t d = wide_operand(s.atoms[0]);
        value = d;
        // Worked out before emit, which pops the condition of a branch and loses the depth at a
        // jump. At depth 3 a branch reaches its label at depth 2, a jump at depth 3.
        int jumpDepth = tracker_.depth() - (info.kind == OPK_BRANCH ? 1 : 0);
        bool wasKnown = tracker_.known;
        emit(op, {high_word(d), low_word(d)}, value);
        if (wasKnown && (info.kind == OPK_JUMP || info.kind == OPK_BRANCH)
            && s.atoms[0].kind == AtomKind::Label)
            note_label_depth(s.atoms[0].text, jumpDepth);
        break;
    }
    case OPF_DW: {
        int32_t d = wide_operand(s.atoms[0]);
        uint16_t w = word_operand(s.atoms[1]);
        emit(op, {high_word(d), low_word(d), w});
        break;
    }
    case OPF_DD: {
        int32_t a = wide_operand(s.atoms[0]);
        int32_t b = wide_operand(s.atoms[1]);
        emit(op, {high_word(a), low_word(a), high_word(b), low_word(b)});
        break;
    }
    }
    if (op == OP_RET && tracker_.known && tracker_.depth() != 1)
        warning(s.line, "ret with a depth other than 1 does not return the top cell");
}

// Answers true for a pseudo-instruction even when it was in error, so that emit_statement does not
// go on to report an unknown instruction as well.
bool Assembler::emit_pseudo(const Statement& s)
{
    const std::string& n = s.name;
    const std::vector<Atom>& atoms = s.atoms;
    auto expect = [&](size_t least, size_t most) {
        if (atoms.size() < least || atoms.size() > most) {
            error(s.line, "wrong number of operands for '" + n + "'");
            return false;
        }
        return true;
    };
    if (n == "push" || n == "load") {
        if (expect(1, 1))
            emit_load(atoms[0]);
    } else if (n == "store") {
        if (expect(1, 1))
            emit_store(atoms[0]);
    } else if ((n == "new" || n == "del") && !atoms.empty()) {
        if (expect(1, 1)) {
            emit_load(atoms[0]);
            emit(n == "new" ? OP_NEW : OP_DEL, {});
        }
    } else if (n == "lib") {
        if (!expect(1, 64))
            return true;
        if (atoms[0].kind == AtomKind::String && !is_library_name(atoms[0].text))
            error(s.line, "no library has a function named \"" + atoms[0].text + "\"");
        emit_arguments(atoms, 1);
        int64_t name = value_of(atoms[0]);
        // A @slot:index word has its top bit set and would fail the signed 16-bit test, so it goes
        // to the short form directly. A string handle above 32767 takes the wide form.
        if (atoms[0].kind == AtomKind::Resolved || fits16(name))
            emit(OP_LIBCALL, {word_operand(atoms[0])});
        else
            emit(OP_LIBCALL_D, {high_word(static_cast<int32_t>(name)), low_word(static_cast<int32_t>(name))});
    } else if (n == "call") {
        if (!expect(1, 64))
            return true;
        emit_arguments(atoms, 1);
        emit_call_target(atoms[0], OP_CALLA, OP_CALLA_D, OP_CALLG, OP_CALLG_D);
    } else if (n == "send") {
        if (!expect(2, 64))
            return true;
        emit_arguments(atoms, 2);
        emit_load(atoms[0]);
        emit_call_target(atoms[1], OP_SENDA, OP_SENDA_D, OP_SENDN, OP_SENDN_D);
    } else if (n == "return") {
        if (!expect(0, 1))
            return true;
        if (!atoms.empty())
            emit_load(atoms[0]);
        if (!tracker_.known || tracker_.depth() < 1) {
            error(s.line, "return needs the result on top of a known stack depth");
            emit(OP_RET, {});
            return true;
        }
        // At depth 3 this gives stc 3, adj 2, ret: the lowest own cell is third from the top, and
        // dropping two cells leaves just the result. At depth 1 the ret alone is enough.
        int depth = tracker_.depth();
        if (depth > 1) {
            // The result goes into the lowest own cell, the cells above it are dropped.
            emit(OP_STC, {static_cast<uint16_t>(depth)});
            emit(OP_ADJ, {static_cast<uint16_t>(depth - 1)}, depth - 1);
        }
        emit(OP_RET, {});
    } else if (n == "reserve" && atoms.size() == 1 && atoms[0].kind == AtomKind::Label
        && atoms[0].text == "auto") {
        if (!tracker_.known)
            error(s.line, "reserve auto needs a known stack depth");
        // The opcode goes in at code_.size(), so the operand to fill in later is one word further.
        // The 0 written here stands until emit_function knows the deepest point.
        reserveFixups_.emplace_back(code_.size() + 1, tracker_.depth());
        emit(OP_RESERVE, {0});
    } else {
        return false;
    }
    return true;
}

void Assembler::emit(uint16_t op, std::initializer_list<uint16_t> operands, int64_t value)
{
    // Every word of the instruction gets the depth from before it runs, hence apply comes last. An
    // unknown depth is stored as 0.
    auto depth = static_cast<uint16_t>(tracker_.known ? tracker_.depth() : 0);
    code_.push_back(op);
    depths_.push_back(depth);
    for (uint16_t word : operands) {
        code_.push_back(word);
        depths_.push_back(depth);
    }
    apply(op, value);
}

void Assembler::push_cell(std::optional<int32_t> value)
{
    tracker_.cells.push_back(value);
    tracker_.maxDepth = std::max(tracker_.maxDepth, tracker_.depth());
}

void Assembler::pop_cells(int count)
{
    // Taking too much also stops the tracking, so one mistake is not reported again at each later
    // instruction: apply does nothing until a label or .depth sets the depth.
    if (count > tracker_.depth()) {
        error(line_, "the code takes more cells than the function pushed");
        tracker_.known = false;
        return;
    }
    tracker_.cells.resize(tracker_.cells.size() - static_cast<size_t>(count));
}

void Assembler::apply(uint16_t op, int64_t value)
{
    if (!tracker_.known)
        return;
    const OpcodeInfo& info = kOpcodeTable[op];
    auto cell = [&](size_t below) -> std::optional<int32_t> {
        return below < tracker_.cells.size() ? tracker_.cells[tracker_.cells.size() - 1 - below]
                                             : std::nullopt;
    };
    switch (info.kind) {
    case OPK_PLAIN:
        // Constants are kept by value so that a later call can read its argument count back. The
        // small ones rely on OP_K0 to OP_K31 being numbered in a row.
        if (op == OP_LIT_W || op == OP_LIT_W3 || op == OP_LIT_D || op == OP_LIT_D86) {
            push_cell(static_cast<int32_t>(value));
        } else if (op >= OP_K0 && op <= OP_K31) {
            push_cell(op - OP_K0);
        } else if (op == OP_M1) {
            push_cell(-1);
        } else if (op == OP_DUP) {
            if (tracker_.depth() < 1)
                pop_cells(1);
            else
                push_cell(cell(0));
        } else if (op == OP_ADJ) {
            if (value > 0)
                pop_cells(static_cast<int>(value));
            for (int64_t i = value; i < 0; ++i)
                push_cell(std::nullopt);
        } else if (op == OP_DEL) {
            pop_cells(1);
            push_cell(0);
        } else {
            auto [pops, pushes] = plain_effect(op);
            pop_cells(pops);
            for (int i = 0; i < pushes && tracker_.known; ++i)
                push_cell(std::nullopt);
        }
        break;
    case OPK_COUNTED:
    case OPK_CALL:
    case OPK_SEND: {
        // A send has the object on top and the count below it; the other calls have the count on
        // top. A send with two arguments takes 2 + 1 + 1 = 4 cells and leaves one result, so depth
        // 5 becomes 2. Without a known count that fits the tracked cells, the depth is given up
        // and no error is raised.
        size_t countCell = info.kind == OPK_SEND ? 1 : 0;
        std::optional<int32_t> count = cell(countCell);
        if (!count || *count < 0 || static_cast<size_t>(*count) + countCell + 1 > tracker_.cells.size()) {
            tracker_.known = false; // the count is not a constant pushed by this code
            return;
        }
        pop_cells(*count + static_cast<int>(countCell) + 1);
        push_cell(std::nullopt);
        break;
    }
    case OPK_BRANCH:
        pop_cells(1);
        break;
    case OPK_JUMP:
    case OPK_STOP:
        tracker_.known = false;
        break;
    }
}

void Assembler::note_label_depth(const std::string& label, int depth)
{
    // The first jump fixes the depth and the others have to agree. For a jump back, a label
    // reached at a known depth has already stored it, so a loop must return with the stack at the
    // same depth.
    LabelInfo& info = labels_[functionIndex_][label];
    if (info.depth && *info.depth != depth)
        error(line_,
            "the stack depth at '" + label + "' is " + std::to_string(*info.depth) + " but "
                + std::to_string(depth) + " at this jump");
    else
        info.depth = depth;
}

void Assembler::emit_load(const Atom& atom)
{
    switch (atom.kind) {
    case AtomKind::Local:
        emit(OP_LDC, {local_word(atom.text)});
        break;
    case AtomKind::Global: {
        auto global = std::find_if(
            globals_.begin(), globals_.end(), [&](const VariableDef& v) { return v.name == atom.text; });
        if (global == globals_.end())
            error(line_, "no global variable '" + atom.text + "'");
        emit(OP_LDG, {static_cast<uint16_t>(global - globals_.begin())});
        break;
    }
    case AtomKind::SelfVariable:
        emit(OP_LDO, {self_variable_index(atom.text)});
        break;
    case AtomKind::SelfId:
        emit(OP_SELF, {});
        break;
    case AtomKind::FunctionAddress:
    case AtomKind::Label:
        // Addresses take the long literal whatever their value: one not placed yet reads as 0, and
        // a short form chosen for it would change the code length once the address is known.
        emit_push_constant(value_of(atom), true);
        break;
    default:
        emit_push_constant(value_of(atom), false);
        break;
    }
}

// The stored value stays on top of the stack, so source that no longer needs it has to drop it.
void Assembler::emit_store(const Atom& atom)
{
    switch (atom.kind) {
    case AtomKind::Local:
        emit(OP_STC, {local_word(atom.text)});
        break;
    case AtomKind::Global: {
        auto global = std::find_if(
            globals_.begin(), globals_.end(), [&](const VariableDef& v) { return v.name == atom.text; });
        if (global == globals_.end())
            error(line_, "no global variable '" + atom.text + "'");
        emit(OP_STG, {static_cast<uint16_t>(global - globals_.begin())});
        break;
    }
    case AtomKind::SelfVariable:
        emit(OP_STO, {self_variable_index(atom.text)});
        break;
    default:
        error(line_, "store needs $name, @global or self.variable");
        break;
    }
}

void Assembler::emit_push_constant(int64_t value, bool wide)
{
    if (!fits32(value))
        error(line_, "value does not fit 32 bits");
    // 5 takes one word, -1 and 300 take two, 40000 takes three. 0xffffffff has become -1 before
    // the form is chosen, so it takes two.
    auto v = static_cast<int32_t>(static_cast<uint32_t>(value));
    if (!wide && v >= 0 && v <= 31)
        emit(static_cast<uint16_t>(OP_K0 + v), {});
    else if (!wide && fits16(v))
        emit(OP_LIT_W, {static_cast<uint16_t>(v)}, v);
    else
        emit(OP_LIT_D, {high_word(v), low_word(v)}, v);
}

void Assembler::emit_arguments(const std::vector<Atom>& atoms, size_t first)
{
    // The last argument is pushed first. For 5 and 7 the code pushes 7, then 5, then the count 2,
    // so the first argument ends up nearest the called function's cells, where local_word looks
    // for it.
    for (size_t i = atoms.size(); i > first; --i)
        emit_load(atoms[i - 1]);
    emit_push_constant(static_cast<int64_t>(atoms.size() - first), false);
}

void Assembler::emit_call_target(
    const Atom& target, uint16_t byAddress, uint16_t byAddressWide, uint16_t byName, uint16_t byNameWide)
{
    // The address fills 32 bits in both forms; only the handle of the name decides between them.
    // The name has to be interned already, as the map gives 0 for one it lacks.
    if (target.kind == AtomKind::FunctionAddress) {
        int32_t address = wide_operand(target);
        int32_t name = interned_[target.text];
        if (fits16(name))
            emit(byAddress, {high_word(address), low_word(address), static_cast<uint16_t>(name)});
        else
            emit(byAddressWide, {high_word(address), low_word(address), high_word(name), low_word(name)});
        return;
    }
    int64_t name = value_of(target);
    if (fits16(name))
        emit(byName, {static_cast<uint16_t>(name)});
    else
        emit(byNameWide, {high_word(static_cast<int32_t>(name)), low_word(static_cast<int32_t>(name))});
}

int64_t Assembler::value_of(const Atom& atom)
{
    switch (atom.kind) {
    case AtomKind::Integer:
    case AtomKind::Resolved:
        return atom.value;
    case AtomKind::String:
        return interned_[atom.text];
    case AtomKind::StringName: {
        auto found = ownStringHandles_.find(atom.text);
        if (found == ownStringHandles_.end()) {
            error(line_, "no .string named '" + atom.text + "'");
            return 0;
        }
        return found->second;
    }
    case AtomKind::FunctionAddress:
        return function_address(atom.objectId, atom.text);
    case AtomKind::Label: {
        auto& labels = labels_[functionIndex_];
        auto found = labels.find(atom.text);
        if (found == labels.end())
            found = labels.emplace(atom.text, LabelInfo {}).first;
        return found->second.address.value_or(0);
    }
    default:
        error(line_, "this operand is no value; use load or store");
        return 0;
    }
}

uint16_t Assembler::word_operand(const Atom& atom)
{
    if (atom.kind == AtomKind::Resolved)
        return static_cast<uint16_t>(atom.value);
    int64_t v = value_of(atom);
    if (!fits16(v))
        error(line_, "operand " + std::to_string(v) + " does not fit a 16-bit word; use the .d form");
    return static_cast<uint16_t>(v);
}

int32_t Assembler::wide_operand(const Atom& atom)
{
    // The high word is filled with ones, so @3:5 becomes 0xffff8305, the pattern by which
    // operand_d in the disassembler tells it from a name handle.
    if (atom.kind == AtomKind::Resolved)
        return static_cast<int32_t>(0xffff0000u | static_cast<uint32_t>(atom.value));
    int64_t v = value_of(atom);
    if (!fits32(v))
        error(line_, "operand does not fit 32 bits");
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

uint16_t Assembler::local_word(const std::string& name)
{
    if (!tracker_.known) {
        error(line_, "$" + name + " needs a known stack depth (use .depth after a jump)");
        return 1;
    }
    int depth = tracker_.depth();
    int w = 0;
    auto local = locals_.find(name);
    auto param = std::find(function_->params.begin(), function_->params.end(), name);
    if (local != locals_.end()) {
        if (local->second > depth)
            error(line_, "local '" + name + "' was dropped from the stack");
        // Word 1 is the top cell, so a local at position 1 is word 3 at depth 3, and its operand
        // grows with every cell pushed above it.
        w = depth - local->second + 1;
    } else if (param != function_->params.end()) {
        // Three cells lie between the function's own cells and the first parameter: at depth 2
        // that parameter is word 2 + 3 + 0 + 1 = 6 and the next one is 7.
        w = depth + 3 + static_cast<int>(param - function_->params.begin()) + 1;
    } else {
        error(line_, "no parameter or local '" + name + "'");
        return 1;
    }
    if (w < 1 || w > 32767)
        error(line_, "'" + name + "' lies out of reach");
    return static_cast<uint16_t>(w);
}

const ObjectDef* Assembler::object_of(std::optional<int32_t> id) const
{
    for (const ObjectDef& o : objects_)
        if (id && o.id == *id)
            return &o;
    return nullptr;
}

uint16_t Assembler::self_variable_index(const std::string& name)
{
    const ObjectDef* object = object_of(function_->objectId);
    size_t steps = 0;
    // Goes from the object up through its parents, so its own variable wins over an inherited one
    // of the same name. Own variables take the last places of an object's count: with a count of 5
    // and 3 of its own, j = 1 gives 3. The step limit ends the walk if the parents form a ring.
    for (const ObjectDef* owner = object; owner && has_variables(*owner) && steps <= objects_.size();
         ++steps) {
        for (size_t j = 0; j < owner->variables.size(); ++j)
            if (owner->variables[j].name == name)
                return static_cast<uint16_t>(
                    variable_count(*owner) - static_cast<int>(owner->variables.size()) + static_cast<int>(j));
        owner = object_of(owner->parent);
    }
    error(line_, "the object of this function has no variable '" + name + "'");
    return 0;
}

int32_t Assembler::function_address(std::optional<int32_t> objectId, const std::string& name)
{
    size_t steps = 0;
    // The owner must match exactly, so an empty id finds only functions outside objects, while an
    // object's search climbs its parents and does not fall back to those. A function further down
    // the source still has its address from the run before, or 0 in the first run.
    for (;;) {
        for (const FunctionDef& f : functions_)
            if (f.name == name && f.objectId == objectId)
                return f.address;
        const ObjectDef* object = object_of(objectId);
        if (!object || !object->parent || ++steps > objects_.size())
            break;
        objectId = object->parent;
    }
    error(line_, "no function '" + name + "'");
    return 0;
}

} // namespace scasm::detail
