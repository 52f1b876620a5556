/*
 * Runs short script bodies through the interpreter and compares the answer, the script error count
 * and the number of tasks left over. Most tests are tables whose rows go through check, which
 * loads the body as F, calls it and frees the program again, so that each row starts with fresh
 * code and an error count of 0. The other tests load their programs themselves, because they look
 * at a table in gStoryBase, at the stack of a waiting task, at object variables or at the opcode
 * table.
 */
#include "script/interpreter.h"

#include <gtest/gtest.h>

#include "script/opcodes.h"
#include "script/program.h"
#include "script/script_values.h"
#include "tests/script/script_fixture.h"

namespace {
// One function body per case, run as the global function F. A killed task answers 0, so each body
// ends by returning a value that tells the normal end from a kill.
struct Case {
    const char* name;
    const char* body;
    int32_t answer;
    // True stands for exactly one script error, false for none; a row that raised two would fail.
    bool error;
};

class OpcodeTest : public ScriptTest {
protected:
    void check(const Case& c)
    {
        gScriptError = 0;
        load(std::string(".func F()\n") + c.body + "\n.endf\n");
        std::optional<int32_t> answer = call(0, "F");
        // An empty answer means the task is still waiting, which no row here may do.
        ASSERT_TRUE(answer.has_value()) << c.name;
        EXPECT_EQ(*answer, c.answer) << c.name;
        EXPECT_EQ(gScriptError, c.error ? 1 : 0) << c.name;
        // The task must be gone after a kill just as after a normal end.
        EXPECT_EQ(taskCount(), 0u) << c.name;
        SE_FreeProgram();
    }
};
} // namespace

TEST_F(OpcodeTest, Constants)
{
    // The two lit.d rows need both operand words: with the words swapped, 0x12345678 would come
    // out as 0x56781234, and -70000 does not fit into 16 bits.
    const Case cases[] = {
        {"lit.w sign-extends", "lit.w -5\nret", -5, false},
        {"lit.w3 is lit.w", "lit.w3 7\nret", 7, false},
        {"lit.d takes the high word first", "lit.d 0x12345678\nret", 0x12345678, false},
        {"lit.d86 is lit.d", "lit.d86 -70000\nret", -70000, false},
        {"k0", "k0\nret", 0, false},
        {"k31", "k31\nret", 31, false},
        {"m1", "m1\nret", -1, false},
        {"self without an object", "self\nret", -1, false},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(OpcodeTest, VariablesAndCells)
{
    // Cells are counted from 1 at the top. With 1, 2, 7 pushed, stc 3 writes 7 over the 1, and adj
    // 2 then drops the upper two cells, leaving 7. A store keeps its value on the stack, hence the
    // drop after stg 999. A bad global index only raises an error and the task goes on, as the
    // answer 5 shows, while a bad cell index kills it.
    const Case cases[] = {
        {"global written and read", "lit.w 9\nstg 999\ndrop\nldg 999\nret", 9, false},
        {"global 1000 reads 0", "ldg 1000\nret", 0, true},
        {"global -1 is not written", "k5\nstg -1\nret", 5, true},
        {"ldc 1 duplicates the top", "k3\nldc 1\nadd\nret", 6, false},
        {"stc 1 changes nothing", "k4\nstc 1\nret", 4, false},
        {"stc writes the cell under", "k1\nk2\nk7\nstc 3\nadj 2\nret", 7, false},
        {"ldc 0 kills", "k1\nldc 0\nret", 0, true},
        {"ldc past the stack kills", "k1\nldc 100\nret", 0, true},
        {"stc past the stack kills", "k1\nstc 100\nret", 0, true},
        {"ldo without an object gives 0", "ldo 0\nret", 0, false},
        {"sto without an object writes nothing", "k6\nsto 0\nret", 6, false},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(OpcodeTest, StackCells)
{
    // A negative adj reserves cells and a positive one drops them. With the 3 frame cells counted
    // in the growth test below, adj -28 and two pushes ask for 33 cells. In the last row adj 3
    // takes away just those frame cells, so that drop finds nothing.
    const Case cases[] = {
        {"dup", "k2\ndup\nadd\nret", 4, false},
        {"drop", "k1\nk2\ndrop\nret", 1, false},
        {"adj -3 then adj 3 restores the stack", "k5\nadj -3\nadj 3\nret", 5, false},
        {"adj reserves cleared cells", "adj -2\nadd\nret", 0, false},
        {"adj dropping more than the stack kills", "k1\n.depth ?\nadj 100\nret", 0, true},
        {"adj past the block kills", "adj -40\nret", 0, true},
        {"pushes past the block kill", "adj -28\nk1\nk1\nret", 0, true},
        {"reserve makes room", "reserve 100\nadj -100\nadj 99\nret", 0, false},
        {"reserve below -2 does nothing", "reserve -5\nk8\nret", 8, false},
        {"drop from an empty stack kills", ".depth ?\nadj 3\ndrop\nk1\nret", 0, true},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(OpcodeTest, Arithmetic)
{
    // The left operand is pushed first. Rows such as INT_MIN / -1, INT_MIN % -1 and shifts by 32
    // or more fix results that C++ leaves undefined for the plain operators. Division and
    // remainder belong together: -7 gives -3 and -1, and -3 * 2 - 1 is -7 again. For mul, 0x10001
    // * 0x10000 is 0x100010000, of which 0x10000 is kept.
    const Case cases[] = {
        {"add wraps", "lit.d 0x7fffffff\nk1\nadd\nret", INT32_MIN, false},
        {"sub wraps", "lit.d -2147483648\nk1\nsub\nret", INT32_MAX, false},
        {"mul keeps the low 32 bits", "lit.d 0x10001\nlit.d 0x10000\nmul\nret", 0x10000, false},
        {"div rounds towards 0", "lit.w -7\nk2\ndiv\nret", -3, false},
        {"INT_MIN / -1", "lit.d -2147483648\nm1\ndiv\nret", INT32_MIN, false},
        {"mod takes the sign of a", "lit.w -7\nk2\nmod\nret", -1, false},
        {"INT_MIN % -1", "lit.d -2147483648\nm1\nmod\nret", 0, false},
        {"div by 0 kills", "k7\nk0\ndiv\nret", 0, true},
        {"mod by 0 kills", "k7\nk0\nmod\nret", 0, true},
        {"or", "k12\nk3\nor\nret", 15, false},
        {"and", "k12\nk6\nand\nret", 4, false},
        {"xor", "k12\nk6\nxor\nret", 10, false},
        {"lor gives 1", "k2\nk0\nlor\nret", 1, false},
        {"land gives 0", "k2\nk0\nland\nret", 0, false},
        {"land gives 1", "k2\nk3\nland\nret", 1, false},
        {"shl counts modulo 32", "k1\nlit.w 33\nshl\nret", 2, false},
        {"sar keeps the sign", "lit.w -8\nk1\nsar\nret", -4, false},
        {"sar by 32 shifts by 0", "lit.w -8\nlit.w 32\nsar\nret", -8, false},
        {"lt is signed", "m1\nk0\nlt\nret", 1, false},
        {"gt", "k1\nk0\ngt\nret", 1, false},
        {"le on equal", "k4\nk4\nle\nret", 1, false},
        {"ge", "k3\nk4\nge\nret", 0, false},
        {"ne", "k3\nk4\nne\nret", 1, false},
        {"eq", "k3\nk4\neq\nret", 0, false},
        {"neg INT_MIN", "lit.d -2147483648\nneg\nret", INT32_MIN, false},
        {"not 0", "k0\nnot\nret", 1, false},
        {"not 5", "k5\nnot\nret", 0, false},
        {"cpl", "k0\ncpl\nret", -1, false},
        {"a binary operator on one cell kills", ".depth ?\nadj 3\nk1\nadd\nret", 0, true},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(OpcodeTest, ArraysFromCells)
{
    // aget expects the array on top and the index under it, and aset has the value below both. The
    // array is made first, so ldc 2 or ldc 3 copies it up over what was pushed since. In the rows
    // ending with return, the array still lies under the answer.
    const Case cases[] = {
        {"element 0 is the cell under the count", "k7\nk8\nk9\nk3\nmkarr\nk0\nldc 2\naget\nreturn", 9, false},
        {"element 2 is the deepest", "k7\nk8\nk9\nk3\nmkarr\nk2\nldc 2\naget\nreturn", 7, false},
        {"no cells is an error giving 0", "k0\nmkarr\nret", 0, true},
        {"a count beyond the stack kills", "k1\nlit.w 50\nmkarr\nret", 0, true},
        {"a negative count kills", "m1\nmkarr\nret", 0, true},
        {"aset answers the value", "k5\nk1\nmkarr\nk9\nk0\nldc 3\naset\nreturn", 9, false},
        {"aset stores it", "k5\nk1\nmkarr\nk9\nk0\nldc 3\naset\ndrop\nk0\nldc 2\naget\nreturn", 9, false},
        {"aget outside gives 0 and an error", "k5\nk1\nmkarr\nk1\nldc 2\naget\nreturn", 0, true},
        {"aset outside writes nothing", "k5\nk1\nmkarr\nk9\nk3\nldc 3\naset\nreturn", 0, true},
        {"aget of no array", "k0\nlit.w 999\naget\nret", 0, true},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(OpcodeTest, Jumps)
{
    // Adds 10 + 9 + ... + 1 = 55. Nothing stores to total before the loop, so the sum also depends
    // on locals starting at 0.
    const char* sum = R"(
    .locals total, i
    lit.w 10
    store $i
    drop
loop:
    load $i
    jz done
    load $total
    load $i
    add
    store $total
    drop
    load $i
    push 1
    sub
    store $i
    drop
    jmp loop
done:
    return $total
)";
    const Case cases[] = {
        {"a counting loop", sum, 55, false},
        {"jnz takes the jump", "k1\njnz there\nk3\nret\nthere:\nk4\nret", 4, false},
        {"jz falls through", "k1\njz there\nk3\nret\nthere:\nk4\nret", 3, false},
        {"a jump outside the code kills", "jmp 0x7fffff\n.depth 0\nk1\nret", 0, true},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(OpcodeTest, InvalidCodeKills)
{
    // The k1 after each bad word would make the answer 1 if the task ran on. The end row also
    // answers 0 although 1 is on the stack, but counts no error.
    const Case cases[] = {
        {"opcode 0", ".word 0\n.depth 0\nk1\nret", 0, true},
        {"opcode 92", ".word 92\n.depth 0\nk1\nret", 0, true},
        {"opcode 0xffff", ".word 0xffff\n.depth 0\nk1\nret", 0, true},
        {"end kills without an error", "k1\nend\n.depth 1\nret", 0, false},
    };
    for (const Case& c : cases)
        check(c);
    // An operand cut off by the end of the code: lit.w is the last word of the program.
    check({"operand past the end", "k1\nret\n.word 1", 1, false});
    // Here the cut-off lit.w is reached and kills the task, whereas in the row above it lies
    // behind ret and is never run. That check left the error count at 0, so the 1 below comes from
    // this call alone.
    load(".func F()\n.word 1\n.endf\n");
    EXPECT_EQ(call(0, "F"), 0);
    EXPECT_EQ(gScriptError, 1);
}

TEST_F(OpcodeTest, MakesATableFromPairs)
{
    // Pairs read from the count down: key, then its value.
    load(".func F()\nlit.w 20\nlit.w 10\nlit.w 40\nlit.w 30\nk4\nmktab\nret\n.endf\n");
    // The count on top is in cells, not pairs: 4 cells make 2 entries.
    int32_t id = call(0, "F").value();
    auto* table = SYS_IdTableFindRecord<IdTable>(gStoryBase->tables, id);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(SYS_IdTableFind(table, 10), 20);
    EXPECT_EQ(SYS_IdTableFind(table, 30), 40);
    EXPECT_EQ(table->count, 2u);
    // With an odd count the last key gets the value 0.
    SE_FreeProgram();
    load(".func F()\nlit.w 20\nlit.w 10\nlit.w 30\nk3\nmktab\nret\n.endf\n");
    table = SYS_IdTableFindRecord<IdTable>(gStoryBase->tables, call(0, "F").value());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(SYS_IdTableFind(table, 30), 10);
    // The node is looked up too, which shows that the 0 below is stored under key 20.
    EXPECT_NE(SYS_IdTableFindNode(table, 20), nullptr);
    EXPECT_EQ(SYS_IdTableFind(table, 20), 0);
}

TEST_F(OpcodeTest, StackGrowsByDoublingUpToItsCap)
{
    // T_Later makes the task wait after each growth, so the test can read its block size in
    // between.
    load(R"(
.func F()
    reserve 8187        ; 3 frame cells + 8187 + 2 = 8192
    lib "T_Later"
    drop
    adj -8000
    reserve 995         ; 8003 used + 995 + 2 = 9000 cells
    lib "T_Later"
    drop
    adj -8000
    reserve 500         ; 16003 used + 502 would exceed 16384 cells
    adj 16000
    return 1
.endf
)");
    EXPECT_EQ(call(0, "F"), std::nullopt);
    SETask* task = reinterpret_cast<SETask*>(SYS_FirstNode(&gStoryBase->waitList));
    ASSERT_NE(task, nullptr);
    // The 8192 cells asked for fit exactly, so the block is not doubled once more.
    EXPECT_EQ(task->cellCount, 8192);
    answerLater(0);
    frame();
    // 9000 cells do not fit into 8192, and the next doubling gives 16384.
    EXPECT_EQ(task->cellCount, 16384);
    EXPECT_EQ(gScriptError, 0);
    answerLater(0);
    frame();
    // 16003 + 500 + 2 = 16505 is above the cap, so the task is killed. The task pointer must not
    // be read from here on.
    EXPECT_EQ(gScriptError, 1);
    EXPECT_EQ(taskCount(), 0u);
    EXPECT_EQ(answers.back(), (Answer {1, 0}));
}

TEST_F(OpcodeTest, GrowsAStackByDoublingTowardsWhatIsAsked)
{
    load(".func F()\nlib \"T_Later\"\ndrop\nreturn 1\n.endf\n");
    call(0, "F");
    SETask* task = reinterpret_cast<SETask*>(SYS_FirstNode(&gStoryBase->waitList));
    ASSERT_NE(task, nullptr);
    // Cells are addressed from the end of the block, so the same sp must find the same cell after
    // the block has grown.
    int32_t savedSelf = task->blockEnd[task->sp + 1];
    EXPECT_EQ(SE_GrowTaskStack(task, task->sp, 33), 1);
    EXPECT_EQ(task->cellCount, 64);
    EXPECT_EQ(task->blockEnd[task->sp + 1], savedSelf);
    // A request above the cap is refused outright: the block stays at 64 cells instead of growing
    // as far as it could.
    EXPECT_EQ(SE_GrowTaskStack(task, task->sp, 16385), 0);
    EXPECT_EQ(task->cellCount, 64);
    EXPECT_EQ(SE_GrowTaskStack(task, task->sp, 16384), 1);
    EXPECT_EQ(task->cellCount, 16384);
    EXPECT_EQ(SE_GrowTaskStack(task, task->sp, 16385), 0);
    // The task goes on after the growth and returns its 1, so its frame is still usable.
    answerLater(0);
    frame();
    EXPECT_EQ(answers.back(), (Answer {1, 1}));
}

TEST_F(OpcodeTest, ObjectVariablesAreChecked)
{
    load(R"(
.object 5
    .var a = 11
    .var b = 22
    .func Read()
        load self.b
        return
    .endf
    .func Outside()
        ldo 2
        return
    .endf
    .func WriteOutside()
        k3
        sto 7
        return
    .endf
.endobj
)");
    EXPECT_EQ(call(5, "Read"), 22);
    EXPECT_EQ(gScriptError, 0);
    EXPECT_EQ(call(5, "Outside"), 0);
    EXPECT_EQ(gScriptError, 1);
    gScriptError = 0;
    // The object has two variables, so index 7 is outside. The store raises an error but does not
    // kill: the 3 stays on the stack and becomes the answer.
    EXPECT_EQ(call(5, "WriteOutside"), 3);
    EXPECT_EQ(gScriptError, 1);
}

TEST_F(OpcodeTest, EveryOpcodeHasAnEntryAndOperandForm)
{
    EXPECT_EQ(kOpcodeTable[0].mnemonic, nullptr);
    // Looking up each mnemonic must lead back to its own opcode, so two opcodes sharing a mnemonic
    // would fail here.
    for (uint16_t op = 1; op < kOpcodeCount; ++op) {
        ASSERT_NE(kOpcodeTable[op].mnemonic, nullptr) << op;
        EXPECT_EQ(SE_FindOpcode(kOpcodeTable[op].mnemonic), op);
    }
    // Operand sizes are in code words without the opcode itself; lit.d takes two for its 32-bit
    // value.
    EXPECT_EQ(SE_OperandWords(OP_LIT_W), 1u);
    EXPECT_EQ(SE_OperandWords(OP_LIT_D), 2u);
    EXPECT_EQ(SE_OperandWords(OP_CALLA), 3u);
    EXPECT_EQ(SE_OperandWords(OP_SENDA_D), 4u);
    EXPECT_EQ(SE_OperandWords(OP_LIBCALL_D), 2u);
    EXPECT_FALSE(SE_IsValidOpcode(0));
    EXPECT_FALSE(SE_IsValidOpcode(92));
}
