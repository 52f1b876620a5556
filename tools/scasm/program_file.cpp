/*
 * Converts between ProgramFile records and big-endian chunk bytes, in both directions, and does
 * the same for a list of stack depths. The writers append to one growing string through put16 and
 * put32; the readers move a Reader cursor over the input and rely on has() to keep it in bounds.
 * Nothing in the bytes names the fields, so a field order changed on one side must change on the
 * other. The string area is scrambled on writing and passed through the same call on reading.
 */
#include "tools/scasm/program_file.h"

#include "script/string_scramble.h"

namespace scasm {

namespace {
// High byte first: 0x1234 becomes 0x12, 0x34. Bits above the low 16 are dropped.
void put16(std::string* out, uint32_t v)
{
    *out += static_cast<char>((v >> 8) & 0xff);
    *out += static_cast<char>(v & 0xff);
}

void put32(std::string* out, uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v & 0xffff);
}

// A count, then 12 bytes a record in the field order read_functions expects. The casts keep the
// bit pattern, so -1 goes out as four 0xff bytes.
void put_functions(std::string* out, const std::vector<FunctionRecord>& functions)
{
    *out += "SYMB";
    put32(out, static_cast<uint32_t>(functions.size()));
    for (const FunctionRecord& f : functions) {
        put32(out, static_cast<uint32_t>(f.address));
        put32(out, static_cast<uint32_t>(f.name));
        put32(out, static_cast<uint32_t>(f.spare));
    }
}

void put_variables(std::string* out, const std::vector<VariableRecord>& variables)
{
    *out += "VARS";
    put32(out, static_cast<uint32_t>(variables.size()));
    for (const VariableRecord& v : variables) {
        put32(out, static_cast<uint32_t>(v.name));
        put32(out, static_cast<uint32_t>(v.spare));
        put32(out, static_cast<uint32_t>(v.initial));
    }
}

// A cursor over borrowed bytes. pos must not pass data.size(), or the subtraction in has() would
// wrap to a huge number.
struct Reader {
    std::string_view data;
    size_t pos = 0;
    // Compares with what remains instead of adding to pos, and takes 64 bits so that a count times
    // a record size arrives whole.
    bool has(uint64_t n) const { return n <= data.size() - pos; }
    // Does no bounds check, so has(4) must hold first. The uint8_t step stops bytes of 0x80 and
    // above from being sign-extended.
    uint32_t peek32() const
    {
        auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(data[pos + i])); };
        return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    }
    bool u32(uint32_t* v)
    {
        if (!has(4))
            return false;
        *v = peek32();
        pos += 4;
        return true;
    }
    // Sets *v to 0 when fewer than four bytes remain, whereas u32 leaves its target alone.
    bool i32(int32_t* v)
    {
        uint32_t u = 0;
        bool ok = u32(&u);
        *v = static_cast<int32_t>(u);
        return ok;
    }
    std::string tag()
    {
        std::string t(data.substr(pos, 4));
        pos += 4;
        return t;
    }
};

bool read_functions(Reader* in, std::vector<FunctionRecord>* out)
{
    uint32_t n = 0;
    // The whole table is checked before resize, so a huge count fails without allocating and the
    // loop can ignore the results of i32. The 64-bit product matters: 0x20000000 records times 12
    // would wrap in 32 bits.
    if (!in->u32(&n) || !in->has(n * 12ull))
        return false;
    out->resize(n);
    for (FunctionRecord& f : *out)
        in->i32(&f.address), in->i32(&f.name), in->i32(&f.spare);
    return true;
}

bool read_variables(Reader* in, std::vector<VariableRecord>* out)
{
    uint32_t n = 0;
    if (!in->u32(&n) || !in->has(n * 12ull))
        return false;
    out->resize(n);
    for (VariableRecord& v : *out)
        in->i32(&v.name), in->i32(&v.spare), in->i32(&v.initial);
    return true;
}

bool read_objects(Reader* in, const std::string& tag, std::vector<ObjectRecord>* out)
{
    uint32_t n = 0;
    // Four bytes, the id alone, is the least an object can take. The other fields and sub-chunks
    // vary, so they are checked as they are read.
    if (!in->u32(&n) || !in->has(n * 4ull))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        ObjectRecord object;
        if (!in->i32(&object.id))
            return false;
        // "OBJE" objects have only an id, "OBJ2" adds the parent and "OBJ3" the stamp as well;
        // fields not in the file keep their defaults, -1 and 0.
        if (tag != "OBJE" && !in->i32(&object.parentId))
            return false;
        if (tag == "OBJ3" && !in->i32(&object.stamp))
            return false;
        // Peeking leaves any other word in place, since it is either the next object's id or the
        // tag of the next top-level chunk.
        while (in->has(4)) {
            uint32_t sub = in->peek32();
            if (sub == 0x53594D42u) { // "SYMB"
                in->pos += 4;
                if (!read_functions(in, &object.functions))
                    return false;
            } else if (sub == 0x56415253u) { // "VARS"
                in->pos += 4;
                // Marks the table as present even if its count is 0, so write_program puts the
                // empty chunk back.
                object.variables.emplace();
                if (!read_variables(in, &*object.variables))
                    return false;
            } else {
                break;
            }
        }
        out->push_back(std::move(object));
    }
    return true;
}
} // namespace

std::string write_program(const ProgramFile& program)
{
    std::string out = "STO2";
    // The count is in 16-bit words, not bytes: three words give a count of 3 followed by 6 bytes.
    put32(&out, static_cast<uint32_t>(program.code.size()));
    for (uint16_t word : program.code)
        put16(&out, word);
    if (program.stamp) {
        out += "CTIM";
        put32(&out, static_cast<uint32_t>(*program.stamp));
    }
    if (!program.functions.empty())
        put_functions(&out, program.functions);
    if (!program.globals.empty())
        put_variables(&out, program.globals);
    if (!program.objects.empty()) {
        out += program.objectTag;
        put32(&out, static_cast<uint32_t>(program.objects.size()));
        for (const ObjectRecord& object : program.objects) {
            put32(&out, static_cast<uint32_t>(object.id));
            if (program.objectTag != "OBJE")
                put32(&out, static_cast<uint32_t>(object.parentId));
            if (program.objectTag == "OBJ3")
                put32(&out, static_cast<uint32_t>(object.stamp));
            if (!object.functions.empty())
                put_functions(&out, object.functions);
            if (object.variables)
                put_variables(&out, *object.variables);
        }
    }
    if (!program.patches.empty()) {
        out += "PTCH";
        put32(&out, static_cast<uint32_t>(program.patches.size()));
        for (const PatchRecord& patch : program.patches) {
            put32(&out, static_cast<uint32_t>(patch.stamp));
            put32(&out, static_cast<uint32_t>(patch.pairs.size()));
            for (auto [oldAddress, newAddress] : patch.pairs) {
                put32(&out, static_cast<uint32_t>(oldAddress));
                put32(&out, static_cast<uint32_t>(newAddress));
            }
        }
    }
    // This chunk has no length and the reader takes everything after the tag as strings, so
    // nothing may follow it.
    out += "STRG";
    // Scrambling works in place, so it is done on a copy and the caller's strings stay plain.
    std::string area = program.strings;
    SE_ScrambleStrings(reinterpret_cast<uint8_t*>(area.data()), area.size());
    out += area;
    return out;
}

std::string write_stack_file(const std::vector<uint16_t>& depths)
{
    std::string out = "STCK";
    put32(&out, static_cast<uint32_t>(depths.size()));
    for (uint16_t depth : depths)
        put16(&out, depth);
    return out;
}

std::optional<ProgramFile> read_program(std::string_view bytes, std::string* error)
{
    Reader in {bytes};
    bool found = false;
    // Skips any leading bytes, but in steps of two, so the tag is found only at an even offset.
    for (size_t pos = 0; pos + 4 <= bytes.size(); pos += 2) {
        if (bytes.substr(pos, 4) == "STO2") {
            in.pos = pos;
            found = true;
            break;
        }
    }
    if (!found) {
        *error = "no \"STO2\" chunk";
        return std::nullopt;
    }
    ProgramFile program;
    // Emptied so the end of the function can tell whether an object chunk set it; if none did, the
    // usual "OBJ2" is restored.
    program.objectTag.clear();
    while (in.has(4)) {
        std::string tag = in.tag();
        bool ok = true;
        if (tag == "STO2") {
            uint32_t n = 0;
            ok = in.u32(&n) && in.has(n * 2ull);
            for (uint32_t i = 0; ok && i < n; ++i, in.pos += 2)
                program.code.push_back(static_cast<uint16_t>(
                    static_cast<uint8_t>(bytes[in.pos]) << 8 | static_cast<uint8_t>(bytes[in.pos + 1])));
        } else if (tag == "CTIM") {
            int32_t stamp = 0;
            ok = in.i32(&stamp);
            program.stamp = stamp;
        } else if (tag == "SYMB") {
            ok = read_functions(&in, &program.functions);
        } else if (tag == "VARS") {
            ok = read_variables(&in, &program.globals);
        } else if (tag == "OBJE" || tag == "OBJ2" || tag == "OBJ3") {
            program.objectTag = tag;
            ok = read_objects(&in, tag, &program.objects);
        } else if (tag == "PTCH") {
            uint32_t n = 0;
            ok = in.u32(&n);
            // The patch count is not checked up front because patches vary in length. Each one
            // checks its own pairs at 8 bytes apiece, and the first failure stops the loop and
            // discards the whole result.
            for (uint32_t i = 0; ok && i < n; ++i) {
                PatchRecord patch;
                uint32_t pairs = 0;
                ok = in.i32(&patch.stamp) && in.u32(&pairs) && in.has(pairs * 8ull);
                for (uint32_t p = 0; ok && p < pairs; ++p) {
                    int32_t a = 0, b = 0;
                    in.i32(&a), in.i32(&b);
                    patch.pairs.emplace_back(a, b);
                }
                program.patches.push_back(std::move(patch));
            }
        } else if (tag == "STRG") {
            program.strings = std::string(bytes.substr(in.pos));
            SE_ScrambleStrings(reinterpret_cast<uint8_t*>(program.strings.data()), program.strings.size());
            // Moving to the end stops the outer loop, as the strings took all that was left.
            in.pos = bytes.size();
        } else {
            // An unknown tag ends reading without an error, and the chunks read so far are kept.
            break;
        }
        if (!ok) {
            *error = "chunk \"" + tag + "\" runs past the end of the file";
            return std::nullopt;
        }
    }
    if (program.objectTag.empty())
        program.objectTag = "OBJ2";
    return program;
}

std::optional<std::vector<uint16_t>> read_stack_file(std::string_view bytes)
{
    Reader in {bytes};
    uint32_t n = 0;
    // Eight bytes cover the tag and the count. The tests run left to right and move the cursor, so
    // their order must stay.
    if (!in.has(8) || in.tag() != "STCK" || !in.u32(&n) || !in.has(n * 2ull))
        return std::nullopt;
    std::vector<uint16_t> depths;
    for (uint32_t i = 0; i < n; ++i, in.pos += 2)
        depths.push_back(static_cast<uint16_t>(
            static_cast<uint8_t>(bytes[in.pos]) << 8 | static_cast<uint8_t>(bytes[in.pos + 1])));
    return depths;
}

} // namespace scasm
