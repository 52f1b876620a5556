#pragma once
// The assembler's working records, shared by its two halves: assembler.cpp reads the structure of the
// source and writes the files, emitter.cpp turns function bodies into code.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/scasm/assembler.h"
#include "tools/scasm/program_file.h"

namespace scasm::detail {

constexpr int32_t kDefaultStamp = 0x40000000;
constexpr int32_t kReservedIdSymb = 0x53594D42; // "SYMB" cannot start an object entry
constexpr int32_t kReservedIdVars = 0x56415253; // nor can "VARS"

struct FunctionDef {
    std::string name;
    std::optional<int32_t> objectId;
    std::vector<std::string> params;
    int line = 0;
    size_t begin = 0; // statements of the body
    size_t end = 0;
    int32_t address = 0;
};

struct VariableDef {
    std::string name;
    int32_t initial = 0;
};

struct ObjectDef {
    int32_t id = 0;
    std::optional<int32_t> parent;
    int32_t stamp = 0;
    bool novars = false;
    std::vector<VariableDef> variables;
    int line = 0;
};

struct LabelInfo {
    std::optional<int32_t> address;
    std::optional<int> depth;
};

// The depth tracker: the cells the function's own code has pushed, with the constants known.
struct Tracker {
    bool known = true;
    std::vector<std::optional<int32_t>> cells;
    int maxDepth = 0;

    int depth() const { return static_cast<int>(cells.size()); }
    void set(int depth)
    {
        known = true;
        cells.assign(static_cast<size_t>(depth), std::nullopt);
    }
};

class Assembler {
public:
    Assembly run(std::string_view source);

private:
    void error(int line, const std::string& message) { report(line, true, message); }
    void warning(int line, const std::string& message) { report(line, false, message); }
    void report(int line, bool isError, const std::string& message)
    {
        if (reporting_)
            diagnostics_.push_back({line, isError, message});
    }

    // Structure.
    void read_structure();
    void read_function_header(const Statement& s, std::optional<int32_t> objectId);
    void read_object_header(const Statement& s);
    void intern_strings();
    int32_t intern(const std::string& text);
    void order_objects();
    int variable_count(const ObjectDef& object) const;
    bool has_variables(const ObjectDef& object) const;

    // Emission (emitter.cpp).
    void emit_all();
    void emit_function(size_t index);
    void emit_directive(const Statement& s);
    void emit_label(const Statement& s);
    void emit_statement(const Statement& s);
    bool emit_pseudo(const Statement& s);
    void emit_raw(const Statement& s, uint16_t op);
    // Writes the instruction's words at the tracked depth, then applies its stack effect.
    void emit(uint16_t op, std::initializer_list<uint16_t> operands, int64_t value = 0);
    void apply(uint16_t op, int64_t value);
    void push_cell(std::optional<int32_t> value);
    void pop_cells(int count);
    void note_label_depth(const std::string& label, int depth);
    void emit_load(const Atom& atom);
    void emit_store(const Atom& atom);
    void emit_push_constant(int64_t value, bool wide);
    void emit_arguments(const std::vector<Atom>& atoms, size_t first);
    // A call of a script function at a known address (with its name) or by name, in the short or the
    // wide form of each opcode as the operands need.
    void emit_call_target(
        const Atom& target, uint16_t byAddress, uint16_t byAddressWide, uint16_t byName, uint16_t byNameWide);
    int64_t value_of(const Atom& atom);
    uint16_t word_operand(const Atom& atom);
    int32_t wide_operand(const Atom& atom);
    uint16_t local_word(const std::string& name);
    uint16_t self_variable_index(const std::string& name);
    int32_t function_address(std::optional<int32_t> objectId, const std::string& name);
    const ObjectDef* object_of(std::optional<int32_t> id) const;
    bool is_library_name(const std::string& name) const;

    void build_output(Assembly* out);

    std::vector<Statement> statements_;
    std::vector<Diagnostic> diagnostics_;
    bool reporting_ = true;
    int line_ = 0;

    std::optional<int32_t> stamp_ = kDefaultStamp;
    std::string objectTag_;
    bool writeStackFile_ = true;
    std::optional<std::string> presetArea_;
    std::vector<VariableDef> globals_;
    std::vector<std::pair<std::string, std::string>> ownStrings_; // .string NAME "text"
    std::vector<PatchRecord> patches_;
    std::set<std::string> externNames_; // library functions outside the engine's tables
    std::vector<ObjectDef> objects_;
    std::vector<size_t> objectOrder_; // parents first
    std::vector<FunctionDef> functions_;

    std::string area_;
    std::map<std::string, int32_t> interned_;
    std::map<std::string, int32_t> ownStringHandles_;

    // Emission state.
    std::vector<uint16_t> code_;
    std::vector<uint16_t> depths_;
    std::string listing_;
    std::vector<std::map<std::string, LabelInfo>> labels_; // per function, kept between passes
    std::set<std::string> definedLabels_;
    std::vector<std::pair<size_t, int>> reserveFixups_; // operand word, depth at the reserve
    const FunctionDef* function_ = nullptr;
    size_t functionIndex_ = 0;
    Tracker tracker_;
    std::map<std::string, int> locals_; // name -> depth position (1 = first own cell)
};

} // namespace scasm::detail
