#pragma once
// The text form of script assembly: one statement a line, ';' starts a comment. This file turns the
// text into statements and operand atoms; assembler.cpp gives them their meaning.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scasm {

struct Diagnostic {
    int line;
    bool error;
    std::string message;
};

enum class AtomKind {
    Integer, // 12, -5, 0x40, 'c'
    String, // "text": the handle of an interned static string
    StringName, // =NAME: the handle of a .string
    FunctionAddress, // &F or &ID.F
    Label, // a label of the current function
    Resolved, // @slot:index, a resolved library operand
    Local, // $name: a parameter or local of the current function
    Global, // @name: a global variable
    SelfVariable, // self.name: a variable of the current object
    SelfId, // self: the current object's id
};

struct Atom {
    AtomKind kind = AtomKind::Integer;
    int64_t value = 0; // Integer; Resolved: 0x8000 | slot << 8 | index
    std::string text; // String text; the name of every other kind
    std::optional<int32_t> objectId; // FunctionAddress of an object
};

enum class StatementKind { Directive, Label, Instruction };

struct Statement {
    int line = 0;
    StatementKind kind = StatementKind::Instruction;
    std::string name; // directive without its dot, label, or mnemonic
    std::string rest; // the text after the name
    std::vector<Atom> atoms;
    std::string source; // the line as written, for the listing
};

// Splits the text into statements; atoms are parsed for instructions only.
std::vector<Statement> parse_source(std::string_view text, std::vector<Diagnostic>* diagnostics);

// Splits a list at top-level commas, keeping quoted text whole; parts are trimmed.
std::vector<std::string> split_list(std::string_view text);
std::optional<Atom> parse_atom(std::string_view text, std::string* error);
std::optional<int64_t> parse_integer(std::string_view text);
// A quoted string with its escapes; the text must be exactly one string literal.
std::optional<std::string> parse_string(std::string_view text, std::string* error);
bool is_identifier(std::string_view text);
std::string_view trim(std::string_view text);

} // namespace scasm
