/*
 * Assembles script source text into a program file, an optional stack file and a listing. The
 * source is parsed into statements, directives are sorted into functions, objects, globals and
 * strings, then names and texts get their places in the string area and objects are put in
 * parent-first order. Two passes over the function bodies produce the code, and the collected
 * tables are written out last. The steps share the assembler's members, so each relies on those
 * before it. Errors are collected instead of stopping the run, so callers have to check the
 * result's ok() before using its output.
 */
#include "tools/scasm/assembler.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "script/library_names.h"
#include "script/opcodes.h"
#include "script/story_base.h"
#include "tools/scasm/assembler_internal.h"

namespace scasm {

namespace detail {

namespace {
// Returns null both for an empty id and for an unknown one, so an object's optional parent can be
// passed straight in. The pointer is into the vector and lasts only until that grows.
const ObjectDef* find_object(const std::vector<ObjectDef>& objects, std::optional<int32_t> id)
{
    if (!id)
        return nullptr;
    for (const ObjectDef& o : objects)
        if (o.id == *id)
            return &o;
    return nullptr;
}

} // namespace

// Runs the steps in their required order. Strings come before code because instructions hold
// string handles, and the label tables are sized once the number of functions is known.
Assembly Assembler::run(std::string_view source)
{
    statements_ = parse_source(source, &diagnostics_);
    read_structure();
    intern_strings();
    order_objects();
    labels_.assign(functions_.size(), {});
    // The first pass places labels and functions, the second emits with their addresses.
    reporting_ = false;
    emit_all();
    reporting_ = true;
    emit_all();
    Assembly out;
    build_output(&out);
    // Copied after the output is built, since that step can still add errors.
    out.diagnostics = diagnostics_;
    return out;
}

// Walks the statements once, tracking which object and which function are open, and records what
// the directives declare. Instructions and labels are not read here beyond checking that they
// stand inside a function. After most errors it goes on, so one run can report several.
void Assembler::read_structure()
{
    // Open blocks are remembered as indices, since pointers into the vectors would dangle when
    // these grow. SIZE_MAX marks that none is open.
    constexpr size_t kNone = SIZE_MAX;
    size_t object = kNone;
    size_t function = kNone;
    for (size_t i = 0; i < statements_.size(); ++i) {
        const Statement& s = statements_[i];
        line_ = s.line;
        if (s.kind != StatementKind::Directive) {
            if (function == kNone)
                error(s.line, "'" + s.name + "' outside a function");
            continue;
        }
        const std::string& d = s.name;
        if (d == "func") {
            if (function != kNone) {
                error(s.line, ".func inside a function");
                continue;
            }
            // A function inside an object block takes that object's id; elsewhere it stays free
            // unless its name carries an id.
            read_function_header(
                s, object != kNone ? std::optional<int32_t>(objects_[object].id) : std::nullopt);
            // The body is the half-open range from the statement after .func up to, but not
            // including, .endf.
            functions_.back().begin = i + 1;
            function = functions_.size() - 1;
        } else if (d == "endf") {
            if (function == kNone)
                error(s.line, ".endf without .func");
            else
                functions_[function].end = i;
            // These three belong to a function body; here just their position is checked.
            function = kNone;
        } else if (d == "locals" || d == "depth" || d == "word") {
            if (function == kNone)
                error(s.line, "." + d + " outside a function");
        } else if (function != kNone) {
            // This branch has to stand before those below: it turns away the remaining directives
            // while a function is open, so they need no check of their own.
            error(s.line, "." + d + " inside a function");
        } else if (d == "object") {
            if (object != kNone)
                error(s.line, ".object inside an object");
            read_object_header(s);
            object = objects_.size() - 1;
        } else if (d == "endobj") {
            if (object == kNone)
                error(s.line, ".endobj without .object");
            object = kNone;
        } else if (d == "var" || d == "global") {
            auto parts = split_list(s.rest);
            // More or fewer than one list item leaves the text empty, which then fails the name
            // check below.
            std::string text = parts.size() == 1 ? parts[0] : "";
            size_t eq = text.find('=');
            std::string name(trim(text.substr(0, eq)));
            std::optional<int64_t> initial = eq == std::string::npos ? 0 : parse_integer(text.substr(eq + 1));
            // The range spans signed and unsigned 32-bit values, so a cell can be written either
            // way: 4294967295 is accepted and stored as -1. Without '=' the initial value is 0.
            if (!is_identifier(name) || !initial || *initial < INT32_MIN || *initial > UINT32_MAX) {
                error(s.line, "expected ." + d + " NAME [= integer]");
                continue;
            }
            VariableDef v {name, static_cast<int32_t>(*initial)};
            if (d == "global")
                globals_.push_back(v);
            else if (object != kNone)
                objects_[object].variables.push_back(v);
            else
                error(s.line, ".var outside an object");
        } else if (d == "string") {
            size_t blank = s.rest.find_first_of(" \t");
            std::string name = s.rest.substr(0, blank);
            std::string message;
            auto text
                = blank == std::string::npos ? std::nullopt : parse_string(s.rest.substr(blank), &message);
            if (!is_identifier(name) || !text || ownStringHandles_.count(name)) {
                error(s.line, "expected .string NAME \"text\" with a new NAME");
                continue;
            }
            ownStrings_.emplace_back(name, *text);
            // The zero is a placeholder that reserves the name and lets a second .string of that
            // name be refused. The real handle is set when the string area is laid out.
            ownStringHandles_[name] = 0;
        } else if (d == "stamp") {
            auto value = parse_integer(s.rest);
            if (!value || *value < INT32_MIN || *value > UINT32_MAX)
                error(s.line, "expected .stamp integer");
            else
                stamp_ = static_cast<int32_t>(*value);
        } else if (d == "nostamp") {
            stamp_.reset();
        } else if (d == "objchunk") {
            if (s.rest != "OBJE" && s.rest != "OBJ2" && s.rest != "OBJ3")
                error(s.line, "expected .objchunk OBJE, OBJ2 or OBJ3");
            objectTag_ = s.rest;
        } else if (d == "extern") {
            for (const std::string& part : split_list(s.rest)) {
                std::string message;
                auto name = parse_string(part, &message);
                if (!name || name->empty())
                    error(s.line, "expected .extern \"NAME\", ...");
                else
                    externNames_.insert(*name);
            }
        } else if (d == "nopch") {
            writeStackFile_ = false;
        } else if (d == "strarea") {
            std::string message;
            auto text = parse_string(s.rest, &message);
            // Handles are byte offsets into the area, and the leading zero byte keeps offset 0
            // from naming a real text.
            if (!text || text->empty() || (*text)[0] != 0)
                error(s.line, "expected .strarea \"\\0...\" starting with a zero byte");
            else
                presetArea_ = *text;
        } else if (d == "patch") {
            // The first list item holds both the stamp and the first pair. For ".patch 7 10:12,
            // 20:25" the items are "7 10:12" and "20:25", giving stamp 7 and the pairs (10, 12)
            // and (20, 25).
            auto parts = split_list(s.rest);
            size_t blank = parts.empty() ? std::string::npos : parts[0].find_first_of(" \t");
            auto stamp = blank == std::string::npos ? std::nullopt : parse_integer(parts[0].substr(0, blank));
            if (!stamp) {
                error(s.line, "expected .patch STAMP OLD:NEW, ...");
                continue;
            }
            PatchRecord patch;
            patch.stamp = static_cast<int32_t>(*stamp);
            parts[0] = parts[0].substr(blank);
            for (const std::string& part : parts) {
                size_t colon = part.find(':');
                auto from = parse_integer(part.substr(0, colon));
                auto to = colon == std::string::npos ? std::nullopt : parse_integer(part.substr(colon + 1));
                if (!from || !to) {
                    error(s.line, "expected OLD:NEW address pairs");
                    break;
                }
                // Old addresses have to rise strictly, so a repeated one is an error too.
                if (!patch.pairs.empty() && *from <= patch.pairs.back().first)
                    error(s.line, "patch pairs must ascend by their old address");
                patch.pairs.emplace_back(static_cast<int32_t>(*from), static_cast<int32_t>(*to));
            }
            patches_.push_back(std::move(patch));
        } else {
            error(s.line, "unknown directive ." + d);
        }
    }
    // Blocks still open at the end are reported at the line that opened them.
    if (function != kNone)
        error(functions_[function].line, ".func without .endf");
    if (object != kNone)
        error(objects_[object].line, ".object without .endobj");
    if (globals_.size() > static_cast<size_t>(kGlobalCells))
        error(0, "more than 1000 global variables");
}

// Reads NAME, NAME(parameters) or ID.NAME(parameters). ".func 12.open(a, b)" gives the name open,
// object 12 and the parameters a and b. The definition is appended even after an error, because
// the caller takes the last entry as the function just opened.
void Assembler::read_function_header(const Statement& s, std::optional<int32_t> objectId)
{
    FunctionDef f;
    f.line = s.line;
    f.objectId = objectId;
    std::string header = s.rest;
    size_t open = header.find('(');
    std::string name(trim(header.substr(0, open)));
    if (open != std::string::npos) {
        size_t close = header.rfind(')');
        if (close == std::string::npos || close < open || !trim(header.substr(close + 1)).empty())
            error(s.line, "expected .func NAME(parameters)");
        for (const std::string& p : split_list(header.substr(open + 1, close - open - 1))) {
            if (!is_identifier(p))
                error(s.line, "bad parameter name '" + p + "'");
            f.params.push_back(p);
        }
    }
    // The ID. prefix attaches a function to an object from outside its block, so inside a block it
    // is refused.
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
        auto id = parse_integer(name.substr(0, dot));
        if (objectId || !id)
            error(s.line, "expected .func ID.NAME outside an object");
        else
            f.objectId = static_cast<int32_t>(*id);
        name = name.substr(dot + 1);
    }
    if (!is_identifier(name))
        error(s.line, "bad function name '" + name + "'");
    // A name has to be unique within its owner only: two objects, or an object and the free
    // functions, may use the same one.
    for (const FunctionDef& other : functions_)
        if (other.name == name && other.objectId == f.objectId)
            error(s.line, "function '" + name + "' defined twice");
    f.name = name;
    functions_.push_back(std::move(f));
}

// Reads the id and then attributes in any order, as in ".object 5 parent=3 stamp=9 novars". Like a
// function header, it appends an entry even after errors, since the caller takes the last one as
// the open object.
void Assembler::read_object_header(const Statement& s)
{
    ObjectDef object;
    object.line = s.line;
    std::string rest = s.rest;
    std::vector<std::string> words;
    for (size_t pos = 0; pos < rest.size();) {
        size_t start = rest.find_first_not_of(" \t", pos);
        if (start == std::string::npos)
            break;
        size_t end = rest.find_first_of(" \t", start);
        words.push_back(rest.substr(start, end - start));
        pos = end == std::string::npos ? rest.size() : end;
    }
    auto id = words.empty() ? std::nullopt : parse_integer(words[0]);
    if (!id || *id < INT32_MIN || *id > INT32_MAX) {
        error(s.line, "expected .object ID");
    } else if (*id < 0 || *id == kReservedIdSymb || *id == kReservedIdVars) {
        error(s.line,
            "object id " + words[0]
                + " cannot be used (negative ids are dynamic; \"SYMB\" and "
                  "\"VARS\" would be read as tags)");
    } else {
        object.id = static_cast<int32_t>(*id);
    }
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "novars") {
            // Finding the word at position 0 is a prefix test; 7 and 6 are the lengths of
            // "parent=" and "stamp=".
            object.novars = true;
        } else if (w.rfind("parent=", 0) == 0 && parse_integer(w.substr(7))) {
            object.parent = static_cast<int32_t>(*parse_integer(w.substr(7)));
        } else if (w.rfind("stamp=", 0) == 0 && parse_integer(w.substr(6))) {
            object.stamp = static_cast<int32_t>(*parse_integer(w.substr(6)));
        } else {
            error(s.line, "unknown object attribute '" + w + "'");
        }
    }
    for (const ObjectDef& other : objects_)
        if (other.id == object.id)
            error(s.line, "object " + std::to_string(object.id) + " defined twice");
    objects_.push_back(std::move(object));
}

// Returns the text's handle, its byte offset in the area, adding it with a closing zero byte on
// first use. Equal texts share one handle. In an area holding just its first zero byte, "go" gets
// 1 and a following "stop" gets 4.
int32_t Assembler::intern(const std::string& text)
{
    auto found = interned_.find(text);
    if (found != interned_.end())
        return found->second;
    auto handle = static_cast<int32_t>(area_.size());
    area_ += text;
    area_ += '\0';
    interned_[text] = handle;
    return handle;
}

// Lays out the string area in a fixed order: preset texts, function names, global and object
// variable names, .string texts, then texts used in statements. Handles are offsets, so a change
// of this order changes the numbers in the output.
void Assembler::intern_strings()
{
    area_ = presetArea_ ? *presetArea_ : std::string(1, '\0');
    if (presetArea_) {
        // Every text of the given area that starts after a zero byte can be named by its handle.
        for (size_t start = 1; start < area_.size();) {
            size_t end = area_.find('\0', start);
            if (end == std::string::npos)
                break;
            // For "\0go\0stop\0" this records go at 1 and stop at 4. emplace keeps the first
            // handle when a text occurs twice, and a last text without a closing zero gets no
            // entry.
            interned_.emplace(area_.substr(start, end - start), static_cast<int32_t>(start));
            start = end + 1;
        }
    }
    // Function names first, so that the 16-bit operands of calls by name can hold their handles.
    for (const FunctionDef& f : functions_)
        intern(f.name);
    for (const VariableDef& v : globals_)
        intern(v.name);
    for (const ObjectDef& o : objects_)
        for (const VariableDef& v : o.variables)
            intern(v.name);
    // These are appended without a look at the interned texts, so each .string has a place of its
    // own even when its text equals another.
    for (const auto& [name, text] : ownStrings_) {
        ownStringHandles_[name] = static_cast<int32_t>(area_.size());
        area_ += text;
        area_ += '\0';
    }
    for (const Statement& s : statements_)
        for (const Atom& a : s.atoms)
            if (a.kind == AtomKind::String)
                intern(a.text);
    if (area_.find("DSTR") != std::string::npos)
        warning(0, "the string area holds \"DSTR\", which the saved-game reader searches for");
}

// Puts parents before their children by a depth-first walk and settles the object chunk's tag.
// With object 5 (parent 3) listed before object 3, the order becomes 3, 5. Otherwise the source
// order stands.
void Assembler::order_objects()
{
    std::map<int32_t, size_t> byId;
    for (size_t i = 0; i < objects_.size(); ++i)
        byId[objects_[i].id] = i;
    std::vector<int> state(objects_.size(), 0); // 0 new, 1 on the path, 2 placed
    // A std::function, because the lambda has to call itself by name.
    std::function<void(size_t)> place = [&](size_t i) {
        if (state[i] == 2)
            return;
        // Meeting an object that is still on the current path means the parent links form a loop.
        // Returning here ends the recursion.
        if (state[i] == 1) {
            error(objects_[i].line, "object " + std::to_string(objects_[i].id) + " is its own ancestor");
            return;
        }
        state[i] = 1;
        const ObjectDef& o = objects_[i];
        if (o.parent) {
            // A parent outside the program is a warning, and the object is still placed.
            auto parent = byId.find(*o.parent);
            if (parent != byId.end())
                place(parent->second);
            else
                warning(o.line, "parent " + std::to_string(*o.parent) + " is not in the program");
        }
        if (o.novars && !o.variables.empty())
            error(o.line, "an object with novars cannot have variables");
        state[i] = 2;
        objectOrder_.push_back(i);
    };
    for (size_t i = 0; i < objects_.size(); ++i)
        place(i);
    // Without .objchunk, one nonzero stamp among the objects selects OBJ3 and otherwise OBJ2 is
    // used. OBJE is never chosen here; it has to be asked for.
    if (objectTag_.empty()) {
        bool stamped
            = std::any_of(objects_.begin(), objects_.end(), [](const ObjectDef& o) { return o.stamp != 0; });
        objectTag_ = stamped ? "OBJ3" : "OBJ2";
    }
    if (objectTag_ == "OBJE")
        for (const ObjectDef& o : objects_)
            if (o.parent)
                error(o.line, "OBJE entries have no parents");
}

// Having a parent is enough, even with no variables of its own, and the test is whether a parent
// is set, so parent id 0 counts. novars overrides both.
bool Assembler::has_variables(const ObjectDef& object) const
{
    return !object.novars && (!object.variables.empty() || object.parent);
}

// Adds the object's own variables to those of its ancestors: 2 of its own and 3 in a parent
// without a parent make 5. The walk ends at a missing parent or at an object without variables, so
// nothing above a novars ancestor is counted.
int Assembler::variable_count(const ObjectDef& object) const
{
    int count = 0;
    size_t steps = 0;
    // The step limit ends the walk when the parent links form a loop, which is reported as an
    // error but leaves the links in place.
    for (const ObjectDef* o = &object; o && has_variables(*o) && steps <= objects_.size(); ++steps) {
        count += static_cast<int>(o->variables.size());
        o = find_object(objects_, o->parent);
    }
    return count;
}

// Gathers the collected tables into one program and serialises it. Names are looked up by text,
// which relies on their having been interned earlier: the map's [] would quietly give an unknown
// name handle 0.
void Assembler::build_output(Assembly* out)
{
    ProgramFile program;
    program.code = code_;
    program.stamp = stamp_;
    for (const FunctionDef& f : functions_) {
        // Free functions go into the program's own list. Those with an owner are written with its
        // record below, so here it is only checked that the owner exists.
        if (!f.objectId)
            program.functions.push_back(
                {f.address, interned_[f.name], static_cast<int32_t>(f.params.size())});
        else if (!find_object(objects_, f.objectId))
            error(f.line,
                "function " + f.name + " belongs to object " + std::to_string(*f.objectId)
                    + ", which the program does not define");
    }
    for (const VariableDef& v : globals_)
        program.globals.push_back({interned_[v.name], 0, v.initial});
    program.objectTag = objectTag_;
    // Follows the parent-first order, not the order of the source.
    for (size_t index : objectOrder_) {
        const ObjectDef& o = objects_[index];
        ObjectRecord record;
        record.id = o.id;
        // -1 can stand for no parent because negative object ids are refused when the header is
        // read.
        record.parentId = o.parent.value_or(-1);
        record.stamp = o.stamp;
        // All functions are searched, since those named ID.NAME may stand anywhere in the source.
        // A free function has an empty owner, which equals no id.
        for (const FunctionDef& f : functions_)
            if (f.objectId == o.id)
                record.functions.push_back(
                    {f.address, interned_[f.name], static_cast<int32_t>(f.params.size())});
        // A child gets its VARS sub-chunk even without variables of its own: only then does it inherit.
        if (has_variables(o)) {
            record.variables.emplace();
            for (const VariableDef& v : o.variables)
                record.variables->push_back({interned_[v.name], 0, v.initial});
        }
        program.objects.push_back(std::move(record));
    }
    program.patches = patches_;
    program.strings = area_;
    out->program = write_program(program);
    // With .nopch the result's stack file keeps its initial value.
    if (writeStackFile_)
        out->stackFile = write_stack_file(depths_);
    out->listing = listing_;
}

} // namespace detail

// Each call uses a fresh assembler, so nothing carries over from one source to the next.
Assembly assemble(std::string_view source)
{
    detail::Assembler assembler;
    return assembler.run(source);
}

// Warnings do not count, and a run without diagnostics is ok.
bool Assembly::ok() const
{
    return std::none_of(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& d) { return d.error; });
}

std::string Assembly::messages() const
{
    std::string text;
    for (const Diagnostic& d : diagnostics)
        text += "line " + std::to_string(d.line) + (d.error ? ": error: " : ": warning: ") + d.message + "\n";
    return text;
}

} // namespace scasm
