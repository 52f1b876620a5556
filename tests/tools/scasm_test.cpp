/*
 * Assembles short script sources and checks the code words, chunks, stack depths and messages that
 * come out. Most tests go from source text to an Assembly and then through the program reader, so
 * the writer and the reader are exercised together. The round-trip test closes the circle by
 * disassembling a program and assembling the text again, which must give the same bytes. Two
 * larger sources are kept as constants because several record kinds have to appear together in
 * them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "script/opcodes.h"
#include "tools/scasm/assembler.h"
#include "tools/scasm/disassembler.h"
#include "tools/scasm/program_file.h"

namespace {
// A program that cannot be read marks the test as failed and yields an empty one, so the caller
// still gets a value of the right type.
scasm::ProgramFile read(const scasm::Assembly& assembly)
{
    std::string error;
    auto program = scasm::read_program(assembly.program, &error);
    EXPECT_TRUE(program.has_value()) << error;
    return program.value_or(scasm::ProgramFile {});
}

// The code words of the only function of a one-function program, after the guard word.
std::vector<uint16_t> body_of(const std::string& body)
{
    // The body is wrapped in a function without parameters, so its stack depth starts at 0 and no
    // argument cells come into the operands.
    scasm::Assembly a = scasm::assemble(".func F()\n" + body + "\n.endf\n");
    EXPECT_TRUE(a.ok()) << a.messages();
    std::vector<uint16_t> code = read(a).code;
    // Word 0 is the guard that stands before the first function; leaving it out lets the expected
    // lists begin with the body's first instruction.
    return std::vector<uint16_t>(code.begin() + 1, code.end());
}

// Passes over warnings. A source without errors gives an empty string, in which no expected
// message can be found, so a missing refusal fails the test that uses this.
std::string first_error(const std::string& source)
{
    scasm::Assembly a = scasm::assemble(source);
    for (const scasm::Diagnostic& d : a.diagnostics)
        if (d.error)
            return d.message;
    return "";
}

// A file that cannot be opened gives an empty text, which the caller has to check for.
std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Object 2100 declares no variables of its own but has a parent that does, which the chunk test
// relies on. The function Run forks: one side returns 1, while the other jumps to its label and
// loops, adding 1 to the global on each turn.
constexpr const char* kExample = R"(
.global score = 0
.object 1000
  .var hp = 100
  .func Hit(dmg)
      reserve auto
      load self.hp
      load $dmg
      sub
      store self.hp
      return
  .endf
.endobj
.object 2100 parent=1000
  .func Run(start)
      reserve auto
      fork
      jz child
      push 1
      return
  child:
      lib "P_Delay", 500
      drop
      load @score
      push 1
      add
      store @score
      drop
      jmp child
  .endf
.endobj
)";

// A program with every kind of record and operand.
constexpr const char* kEverything = R"(
.stamp 0x40000001
.objchunk OBJ3
.global a = -5
.global b = 0x7fffffff
.string buffer "writable"
.patch 0 100:120, 200:230
.patch 0x3a000000 5:6
.func Main(x, y)
    reserve auto
    .locals t
    load $x
    load $y
    add
    store $t
    drop
    call "Helper", $t, 2
    call &Helper, =buffer, "text"
    send 2000, "Act", 1
    send 2000, &2000.Act, 2
    lib "SE_GetPID"
    lib @12:5
    libcall.d @16:3
    new 2000
    del 2000
    push 70000
    push -3
    push 'A'
    k4
    k0
    mkarr
    drop
    .depth ?
    .word 0, 92, 0xffff
    .depth 13
loop:
    k0
    jnz loop
    return $t
.endf
.func Helper(p, q)
    return $p
.endf
.object 2000 stamp=7
    .var v = 3
    .func Act(n)
        load self.v
        return
    .endf
.endobj
.object 2100 parent=2000
.endobj
.object 2200 parent=2000 novars
.endobj
)";
} // namespace

TEST(Scasm, WritesChunksInTheOrderTheLoaderNeeds)
{
    scasm::Assembly a = scasm::assemble(kExample);
    ASSERT_TRUE(a.ok()) << a.messages();
    const std::string& bytes = a.program;
    EXPECT_EQ(bytes.substr(0, 4), "STO2");
    size_t ctim = bytes.find("CTIM");
    size_t vars = bytes.find("VARS");
    size_t objects = bytes.find("OBJ2");
    size_t strings = bytes.find("STRG");
    EXPECT_LT(ctim, vars);
    EXPECT_LT(vars, objects);
    EXPECT_LT(objects, strings);
    scasm::ProgramFile p = read(a);
    EXPECT_EQ(p.code[0], OP_END) << "address 0 holds the guard";
    // The source gives no stamp, so this is the value the assembler fills in by itself.
    EXPECT_EQ(p.stamp, 0x40000000);
    ASSERT_EQ(p.objects.size(), 2u);
    EXPECT_EQ(p.objects[1].parentId, 1000);
    ASSERT_TRUE(p.objects[1].variables.has_value()) << "a child gets VARS so that it inherits";
    EXPECT_TRUE(p.objects[1].variables->empty());
    EXPECT_EQ(p.objects[0].functions[0].spare, 1) << "the parameter count";
    // The table begins with an empty string, so offset 0 means no text and the first name starts
    // at offset 1. The explicit length is needed because the expected text contains zero bytes.
    EXPECT_EQ(p.strings.substr(0, 5), std::string("\0Hit\0", 5)) << "function names come first";
    EXPECT_EQ(a.stackFile.substr(0, 4), "STCK");
}

TEST(Scasm, OrdersParentsFirst)
{
    // The objects are given child first, and the file must hold them the other way round, so that
    // a parent is already there when its child is read.
    scasm::Assembly a
        = scasm::assemble(".object 3 parent=2\n.endobj\n.object 2 parent=1\n.endobj\n.object 1\n.endobj\n");
    ASSERT_TRUE(a.ok()) << a.messages();
    scasm::ProgramFile p = read(a);
    ASSERT_EQ(p.objects.size(), 3u);
    EXPECT_EQ(p.objects[0].id, 1);
    EXPECT_EQ(p.objects[1].id, 2);
    EXPECT_EQ(p.objects[2].id, 3);
}

TEST(Scasm, PushesTakeTheShortestForm)
{
    // A small number fits into the instruction itself, a 16-bit one takes a second word, and a
    // larger one takes two, high word first: 70000 = 1 * 65536 + 4464. A negative number such as
    // -1 still fits the 16-bit form as 0xffff.
    EXPECT_EQ(body_of("push 5\nret"), (std::vector<uint16_t> {OP_K0 + 5, OP_RET}));
    EXPECT_EQ(body_of("push 100\nret"), (std::vector<uint16_t> {OP_LIT_W, 100, OP_RET}));
    EXPECT_EQ(body_of("push -1\nret"), (std::vector<uint16_t> {OP_LIT_W, 0xffff, OP_RET}));
    EXPECT_EQ(body_of("push 70000\nret"), (std::vector<uint16_t> {OP_LIT_D, 1, 4464, OP_RET}));
}

TEST(Scasm, WritesResolvedLibraryOperands)
{
    // The operand has the top bit set, the library number 12 in the high byte and the function
    // number 5 in the low byte. The long form extends the sign, so its upper word is 0xffff.
    EXPECT_EQ(body_of("k0\nlibcall @12:5\nret"), (std::vector<uint16_t> {OP_K0, OP_LIBCALL, 0x8c05, OP_RET}));
    EXPECT_EQ(body_of("k0\nlibcall.d @12:5\nret"),
        (std::vector<uint16_t> {OP_K0, OP_LIBCALL_D, 0xffff, 0x8c05, OP_RET}));
}

// In the first case 0xffff is -1 and makes room for the local, which is then on top and read with
// operand 1. The return stores the result with operand 2, over the local, and drops one cell so
// that the result is left on top for ret.
TEST(Scasm, AddressesParametersAndLocalsFromTheTop)
{
    // At depth 0 the first argument is cell 3 (ldc 4); each push moves it one further.
    EXPECT_EQ(body_of(".locals a\nload $a\nreturn"),
        (std::vector<uint16_t> {OP_ADJ, 0xffff, OP_LDC, 1, OP_STC, 2, OP_ADJ, 1, OP_RET}));
    scasm::Assembly a = scasm::assemble(".func F(x, y)\nload $y\nload $x\nadd\nreturn\n.endf\n");
    ASSERT_TRUE(a.ok()) << a.messages();
    // Both loads have operand 5. At depth 0, y is one cell beyond x and needs 5; after that push,
    // x has moved from 4 to 5.
    EXPECT_EQ(read(a).code, (std::vector<uint16_t> {OP_END, OP_LDC, 5, OP_LDC, 5, OP_ADD, OP_RET}));
}

TEST(Scasm, TheStackFileHoldsTheDepthOfEveryWord)
{
    // Each entry is the depth before its word runs, and an operand word repeats the depth of its
    // instruction. The library call finds four cells, takes the argument and its count, and leaves
    // a result, so add starts at 3 and ret at 2.
    scasm::Assembly a = scasm::assemble(".func F(x)\nk1\nk2\nlib \"SE_GetPID\", 9\nadd\nret\n.endf\n");
    ASSERT_TRUE(a.ok()) << a.messages();
    auto depths = scasm::read_stack_file(a.stackFile);
    ASSERT_TRUE(depths.has_value());
    // guard, k1, k2, k9, k1 (count), libcall w, add, ret
    EXPECT_EQ(*depths, (std::vector<uint16_t> {0, 0, 1, 2, 3, 4, 4, 3, 2}));
    // With .nopch the assembler gives no stack file at all, so the text is empty rather than a
    // header without entries.
    EXPECT_TRUE(scasm::assemble(".nopch\n.func F()\nret\n.endf\n").stackFile.empty());
}

TEST(Scasm, ReserveAutoCoversTheDeepestPoint)
{
    // Three pushes come before the first add, so the deepest point is 3 cells, and that number
    // replaces "auto". The later adds only make the stack shorter.
    EXPECT_EQ(body_of("reserve auto\nk1\nk2\nk3\nadd\nadd\nret"),
        (std::vector<uint16_t> {OP_RESERVE, 3, OP_K0 + 1, OP_K0 + 2, OP_K0 + 3, OP_ADD, OP_ADD, OP_RET}));
}

TEST(Scasm, OwnStringsAreNeverShared)
{
    // The same text appears under two names and once as a literal. Named strings can be written
    // to, so if they shared storage, a change through one would show in the others.
    scasm::Assembly a = scasm::assemble(".string one \"same\"\n.string two \"same\"\n.func F()\npush "
                                        "=one\npush =two\npush \"same\"\nadd\nadd\nret\n.endf\n");
    ASSERT_TRUE(a.ok()) << a.messages();
    std::vector<uint16_t> code = read(a).code;
    EXPECT_NE(code[1], code[2]);
    EXPECT_NE(code[2], code[3]);
}

TEST(Scasm, RefusesWhatTheEngineWouldMisread)
{
    // The loop runs from 0 to 1000 inclusive and so makes 1001 globals, one more than allowed.
    std::string globals;
    for (int i = 0; i <= 1000; ++i)
        globals += ".global g" + std::to_string(i) + "\n";
    struct Case {
        const char* name;
        std::string source;
        // Only a part of the expected message, so the rest of the wording may change without
        // breaking the test.
        const char* error;
    };
    // Some cases need tracing. In "depth mismatch" the jump takes its value and reaches the label
    // at depth 0, while the straight path arrives with one cell. In "depth unknown" nothing falls
    // through after the jump, so the load has no depth to count from. The word 40000 is above
    // 32767 and would be read back as -25536. Two of the refused ids are the letters of chunk tags
    // read as numbers.
    const Case cases[] = {
        {"misspelt library name", ".func F()\nlib \"P_Dealy\", 5\nret\n.endf\n",
            "no library has a function named \"P_Dealy\""},
        {"misspelt raw library name", ".func F()\nk0\nlibcall \"SE_Nothing\"\nret\n.endf\n",
            "no library has a function named"},
        {"unknown label", ".func F()\njmp nowhere\n.endf\n", "label 'nowhere' is used but not defined"},
        {"depth mismatch", ".func F()\nk1\njz l\nk1\nl:\nret\n.endf\n", "stack depth at 'l'"},
        {"parent cycle", ".object 1 parent=2\n.endobj\n.object 2 parent=1\n.endobj\n", "its own ancestor"},
        {"own parent", ".object 1 parent=1\n.endobj\n", "its own ancestor"},
        {"SYMB id", ".object 0x53594D42\n.endobj\n", "cannot be used"},
        {"VARS id", ".object 0x56415253\n.endobj\n", "cannot be used"},
        {"negative id", ".object -4\n.endobj\n", "cannot be used"},
        {"duplicate id", ".object 4\n.endobj\n.object 4\n.endobj\n", "defined twice"},
        {"too many globals", globals, "more than 1000 global variables"},
        {"16-bit overflow", ".func F()\nlit.w 40000\nret\n.endf\n", "does not fit a 16-bit word"},
        {"unknown local", ".func F()\nload $nope\nret\n.endf\n", "no parameter or local 'nope'"},
        {"depth unknown", ".func F()\njmp x\nload $a\nx:\n.endf\n", "needs a known stack depth"},
        {"return with nothing", ".func F()\nreturn\n.endf\n", "return needs the result"},
        {"unknown instruction", ".func F()\nfrobnicate\n.endf\n", "unknown instruction"},
        {"unclosed function", ".func F()\nret\n", ".func without .endf"},
        {"parent in OBJE", ".objchunk OBJE\n.object 1\n.endobj\n.object 2 parent=1\n.endobj\n",
            "OBJE entries have no parents"},
        {"popping the frame", ".func F()\ndrop\nret\n.endf\n", "takes more cells than the function pushed"},
        {"self variable in a global function", ".func F()\nload self.x\nret\n.endf\n", "has no variable 'x'"},
        {"descending patches", ".patch 1 5:6, 4:7\n", "must ascend"},
        {"code outside a function", "k1\n", "outside a function"},
    };
    // The loop goes on after a mismatch, and the message shows both the case and the error that
    // came instead.
    for (const Case& c : cases)
        EXPECT_NE(first_error(c.source).find(c.error), std::string::npos)
            << c.name << ": " << first_error(c.source);
}

TEST(Scasm, WarnsAboutTheSavedGameMarker)
{
    // The marker counts even in the middle of a longer text. It is only a warning, so the assembly
    // is still ok and its first diagnostic is not an error.
    scasm::Assembly a = scasm::assemble(".func F()\npush \"xDSTRx\"\nret\n.endf\n");
    EXPECT_TRUE(a.ok());
    ASSERT_FALSE(a.diagnostics.empty());
    EXPECT_FALSE(a.diagnostics[0].error);
}

TEST(Scasm, RoundTripsThroughTheDisassembler)
{
    std::string sample = read_text(std::string(CORVANE_SOURCE_DIR) + "/sampledata/scripts/001.sasm");
    // Without this check an unreadable sample would go into the loop as an empty source.
    ASSERT_FALSE(sample.empty());
    for (const std::string& source : {std::string(kExample), std::string(kEverything), sample}) {
        scasm::Assembly first = scasm::assemble(source);
        ASSERT_TRUE(first.ok()) << first.messages();
        std::string text, error;
        // The stack file is passed in as well, so the disassembler knows the depth at each word
        // and the second assembly can produce the same depths.
        ASSERT_TRUE(scasm::disassemble(first.program, first.stackFile, &text, &error)) << error;
        scasm::Assembly second = scasm::assemble(text);
        ASSERT_TRUE(second.ok()) << second.messages() << text;
        // Whole files are compared byte for byte, so the text must also preserve the order of
        // records and strings, not just the code.
        EXPECT_EQ(second.program, first.program) << text;
        EXPECT_EQ(second.stackFile, first.stackFile) << text;
        // Without the stack file the program file still comes back the same.
        ASSERT_TRUE(scasm::disassemble(first.program, "", &text, &error)) << error;
        // Only the program is compared here, because the depths were withheld from the
        // disassembler.
        EXPECT_EQ(scasm::assemble(text).program, first.program) << text;
    }
}

TEST(Scasm, DisassemblesMalformedFilesWithoutFailing)
{
    std::string error, text;
    EXPECT_FALSE(scasm::disassemble("nothing here", "", &text, &error));
    // The header announces nine bytes and none follow. The length of 8 is given because the text
    // contains zero bytes.
    EXPECT_FALSE(scasm::disassemble(std::string("STO2\0\0\0\x09", 8), "", &text, &error));
    scasm::Assembly a = scasm::assemble(".func F()\nret\n.endf\n");
    // The program itself is good, but a stack file that stops after its tag is refused. That
    // differs from an empty one, which means that there is none.
    EXPECT_FALSE(scasm::disassemble(a.program, "STCK", &text, &error));
}
