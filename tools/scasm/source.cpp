/*
 * Turns program text into statements with typed operands, collecting diagnostics instead of
 * stopping at the first bad line. parse_source cuts the text into lines, drops comments and picks
 * the kind of statement; an instruction's operands go through split_list and then parse_atom,
 * which leans on parse_integer and parse_string. comment_start and split_list each track quotes on
 * their own, so a change to the quoting rules has to be made in both. A directive's arguments stay
 * as raw text in rest.
 */
#include "tools/scasm/source.h"

#include <cctype>
#include <cstdlib>

namespace scasm {

namespace {
bool is_name_char(char c)
{
    // The cast matters because isalnum is undefined for negative values, which a plain char above
    // 0x7f can have.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads one escape after a backslash at text[*pos]; answers the byte or -1.
int read_escape(std::string_view text, size_t* pos)
{
    if (*pos >= text.size())
        return -1;
    // *pos moves past the letter even when the escape turns out to be unknown.
    char c = text[(*pos)++];
    switch (c) {
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case 'r':
        return '\r';
    case '0':
        return 0;
    case '\\':
        return '\\';
    case '"':
        return '"';
    case '\'':
        return '\'';
    case 'x': {
        // Exactly two hex digits are required, so \x41 gives 4 * 16 + 1 = 65 and any later digit
        // is ordinary text.
        if (*pos + 2 > text.size())
            return -1;
        int high = hex_digit(text[*pos]);
        int low = hex_digit(text[*pos + 1]);
        if (high < 0 || low < 0)
            return -1;
        *pos += 2;
        return high * 16 + low;
    }
    default:
        return -1;
    }
}

// The end of the statement's text: a ';' outside quotes starts the comment.
size_t comment_start(std::string_view line)
{
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // Inside quotes a backslash skips the next character, so \" does not close the string, and
        // a quote of the other kind is plain text. In "a;b" ; note, only the second semicolon
        // counts.
        if (quote) {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            return i;
        }
    }
    return line.size();
}
} // namespace

std::string_view trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A leading digit is refused, which keeps names apart from numbers.
bool is_identifier(std::string_view text)
{
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    for (char c : text)
        if (!is_name_char(c))
            return false;
    return true;
}

// Splits on commas outside quotes and parentheses. Blank text gives no parts, but a,,b gives three
// with an empty middle one, which parse_atom then reports as a missing operand.
std::vector<std::string> split_list(std::string_view text)
{
    std::vector<std::string> parts;
    text = trim(text);
    if (text.empty())
        return parts;
    char quote = 0;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            parts.emplace_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    // Added even when empty, so a trailing comma leaves an empty last part instead of vanishing.
    parts.emplace_back(trim(text.substr(start)));
    return parts;
}

// Accepts a character in single quotes, or decimal or 0x digits with an optional sign; anything
// else gives nullopt, which parse_atom takes as a cue to try other forms.
std::optional<int64_t> parse_integer(std::string_view text)
{
    text = trim(text);
    if (text.size() >= 3 && text.front() == '\'' && text.back() == '\'') {
        std::string_view inner = text.substr(1, text.size() - 2);
        if (inner.size() == 1 && inner[0] != '\\')
            return static_cast<unsigned char>(inner[0]);
        if (inner.size() >= 2 && inner[0] == '\\') {
            size_t pos = 1;
            int value = read_escape(inner, &pos);
            // The escape must fill the quotes: '\n' gives 10, while '\nx' leaves a character over
            // and is refused.
            if (value >= 0 && pos == inner.size())
                return value;
        }
        return std::nullopt;
    }
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare 0x is too short to match, stays decimal and then fails on the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        int digit = hex_digit(c);
        // hex_digit also knows letters, so the base test is what refuses 1a in decimal.
        if (digit < 0 || digit >= base)
            return std::nullopt;
        // For 0x1F, value goes from 1 to 1 * 16 + 15 = 31.
        value = value * base + digit;
    }
    return negative ? -value : value;
}

std::optional<std::string> parse_string(std::string_view text, std::string* error)
{
    text = trim(text);
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        *error = "expected a quoted string";
        return std::nullopt;
    }
    std::string out;
    // Runs from after the opening quote to before the closing one.
    for (size_t i = 1; i + 1 < text.size();) {
        char c = text[i++];
        if (c == '"') {
            *error = "unescaped '\"' inside a string";
            return std::nullopt;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // The closing quote is cut off here, so a backslash just before it is a bad escape and
        // cannot use up the quote.
        int value = read_escape(text.substr(0, text.size() - 1), &i);
        if (value < 0) {
            *error = "bad escape in a string";
            return std::nullopt;
        }
        out += static_cast<char>(value);
    }
    return out;
}

// The tests run in order and the first match wins, with the bare-word label last because it would
// also match self. Text that matches nothing gets the general error at the end.
std::optional<Atom> parse_atom(std::string_view text, std::string* error)
{
    text = trim(text);
    Atom atom;
    if (text.empty()) {
        *error = "missing operand";
        return std::nullopt;
    }
    if (text[0] == '"') {
        auto value = parse_string(text, error);
        if (!value)
            return std::nullopt;
        atom.kind = AtomKind::String;
        atom.text = *value;
        return atom;
    }
    // Character literals land here too, so 'A' is the integer 65.
    if (auto value = parse_integer(text)) {
        atom.kind = AtomKind::Integer;
        atom.value = *value;
        return atom;
    }
    char first = text[0];
    std::string_view tail = text.substr(1);
    if (first == '=' && is_identifier(tail)) {
        atom.kind = AtomKind::StringName;
        atom.text = tail;
        return atom;
    }
    if (first == '$' && is_identifier(tail)) {
        atom.kind = AtomKind::Local;
        atom.text = tail;
        return atom;
    }
    if (first == '&') {
        // Names cannot hold a dot, so one here splits an object id from the function: &12.start
        // gives objectId 12 and text start.
        size_t dot = tail.find('.');
        atom.kind = AtomKind::FunctionAddress;
        if (dot != std::string_view::npos) {
            auto id = parse_integer(tail.substr(0, dot));
            // Checked in 64 bits before the cast to int32_t below, which could otherwise change
            // the id.
            if (!id || *id < INT32_MIN || *id > INT32_MAX || !is_identifier(tail.substr(dot + 1))) {
                *error = "bad function address";
                return std::nullopt;
            }
            atom.objectId = static_cast<int32_t>(*id);
            atom.text = tail.substr(dot + 1);
            return atom;
        }
        if (is_identifier(tail)) {
            atom.text = tail;
            return atom;
        }
        *error = "bad function address";
        return std::nullopt;
    }
    if (first == '@') {
        size_t colon = tail.find(':');
        if (colon != std::string_view::npos) {
            auto slot = parse_integer(tail.substr(0, colon));
            auto index = parse_integer(tail.substr(colon + 1));
            if (!slot || !index || *slot < 0 || *slot > 127 || *index < 0 || *index > 255) {
                *error = "a resolved library operand is @slot:index with slot 0..127 and index 0..255";
                return std::nullopt;
            }
            atom.kind = AtomKind::Resolved;
            // The limits keep the fields apart and the result within 16 bits: @3:16 gives 0x8000 |
            // 0x300 | 0x10 = 0x8310.
            atom.value = 0x8000 | *slot << 8 | *index;
            return atom;
        }
        if (is_identifier(tail)) {
            atom.kind = AtomKind::Global;
            atom.text = tail;
            return atom;
        }
    }
    if (text == "self") {
        atom.kind = AtomKind::SelfId;
        return atom;
    }
    if (text.substr(0, 5) == "self." && is_identifier(text.substr(5))) {
        atom.kind = AtomKind::SelfVariable;
        atom.text = text.substr(5);
        return atom;
    }
    // Only the spelling is checked here, not whether such a label exists.
    if (is_identifier(text)) {
        atom.kind = AtomKind::Label;
        atom.text = text;
        return atom;
    }
    *error = "cannot read operand '" + std::string(text) + "'";
    return std::nullopt;
}

std::vector<Statement> parse_source(std::string_view text, std::vector<Diagnostic>* diagnostics)
{
    std::vector<Statement> statements;
    int lineNumber = 0;
    // pos may equal the size, so the last line needs no newline. After it pos is one past the size
    // and the loop ends.
    for (size_t pos = 0; pos <= text.size();) {
        size_t newline = text.find('\n', pos);
        size_t lineEnd = newline == std::string_view::npos ? text.size() : newline;
        std::string_view line = text.substr(pos, lineEnd - pos);
        pos = lineEnd + 1;
        ++lineNumber;
        std::string_view body = trim(line.substr(0, comment_start(line)));
        if (body.empty())
            continue;
        Statement statement;
        statement.line = lineNumber;
        // Taken from the full line, so the comment stays in this text though body has lost it.
        statement.source = std::string(trim(line));
        // A leading dot is stepped over so it stays in name, where it marks a directive; later
        // dots are accepted as part of the name.
        size_t nameEnd = body[0] == '.' ? 1 : 0;
        while (nameEnd < body.size() && (is_name_char(body[nameEnd]) || body[nameEnd] == '.'))
            ++nameEnd;
        std::string_view name = body.substr(0, nameEnd);
        std::string_view rest = trim(body.substr(nameEnd));
        // A lone dot is too short for a directive and falls through to the error below.
        if (name.size() > 1 && name[0] == '.') {
            statement.kind = StatementKind::Directive;
            statement.name = name.substr(1);
            statement.rest = rest;
        } else if (rest == ":" && is_identifier(name)) {
            // rest must be the colon alone, so a label needs its own line; loop: and loop : both
            // match.
            statement.kind = StatementKind::Label;
            statement.name = name;
        } else if (!name.empty() && name[0] != '.') {
            statement.kind = StatementKind::Instruction;
            statement.name = name;
            statement.rest = rest;
            // A bad operand is reported and left out while the statement is still added, so atoms
            // can be shorter than the written list and its positions are reliable only without
            // diagnostics.
            for (const std::string& part : split_list(rest)) {
                std::string error;
                if (auto atom = parse_atom(part, &error))
                    statement.atoms.push_back(*atom);
                else
                    diagnostics->push_back({lineNumber, true, error});
            }
        } else {
            diagnostics->push_back({lineNumber, true, "cannot read '" + std::string(body) + "'"});
            continue;
        }
        statements.push_back(std::move(statement));
    }
    return statements;
}

} // namespace scasm
