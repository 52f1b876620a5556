// The interpreter's internal form against the reference loop, which runs the code as it stands one
// instruction at a time: the same programs (the sample scripts, the fuzz corpus, mutations of it and
// generated programs) run through both, and everything a run shows outside is written to a trace and
// compared. The trace holds every library call with the caller's address, debug position and stack,
// every script error with its position, every answer, and after each frame every task, global, array
// and object cell.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "script/call_by_name.h"
#include "script/fast_code.h"
#include "script/interpreter.h"
#include "script/program.h"
#include "script/script_objects.h"
#include "script/script_values.h"
#include "script/se_library.h"
#include "script/story_base.h"
#include "script/tasks.h"
#include "tools/scasm/assembler.h"

namespace {
constexpr int32_t kLibrarySlot = 13;
constexpr int32_t kRequesterSlot = 19;
constexpr int kFrames = 5;
// Random programs may loop without end; this budget of jumps and calls is what stops them, at the
// same point in both forms.
constexpr int64_t kTransfers = 20000;
constexpr int32_t kLargestArray = 100000;
// These two indexes must match the SE_ library's own function table, because contained_se_dispatch
// picks out the calls to hold back by index alone.
constexpr int32_t kFileOpenIndex = 57;
constexpr int32_t kArrayAllocIndex = 5;

using Program = std::vector<uint8_t>;

// Points at the local trace of the run in progress and is null between runs, so note may be called
// only while run is active.
std::vector<std::string>* gTrace = nullptr;
// Slot and handle of the library calls left without a reply; run answers them at the start of the
// next frame.
std::vector<std::pair<int32_t, int32_t>> gKept;

void note(const std::string& text)
{
    gTrace->push_back(text);
}

// Mixes each cell in by xor and multiply, so the order of the cells counts and not just their
// values. The cast to uint32_t keeps a negative cell from spreading its sign into the upper half
// of the hash.
uint64_t hash_cells(const int32_t* cells, int64_t count)
{
    uint64_t h = 1469598103934665603ull;
    for (int64_t i = 0; i < count; ++i)
        h = (h ^ static_cast<uint32_t>(cells[i])) * 1099511628211ull;
    return h;
}

// The first cells in full, all of them by their hash.
std::string cells_of(const int32_t* from, const int32_t* to)
{
    std::string text;
    for (const int32_t* p = from; p < to && p < from + 12; ++p)
        text += " " + std::to_string(*p);
    // With 12 cells or fewer the text is complete. With 13 the last one is not printed, but the
    // hash covers all 13, so a difference there still parts the traces.
    if (to - from > 12)
        text += " ... hash " + std::to_string(hash_cells(from, to - from));
    return text;
}

// Prints ids and offsets but no addresses, since two runs may place their blocks differently. sp
// counts back from the end of the block: the cells in use run from blockEnd + sp up to blockEnd,
// top of the stack first.
std::string task_text(const SETask* task)
{
    char head[160];
    std::snprintf(head, sizeof(head), "task %d state %d pc %d sp %d self %d cells %d:", task->id, task->state,
        task->pc, task->sp, task->self ? task->self->id : 0, task->cellCount);
    return head + cells_of(task->blockEnd + task->sp, task->blockEnd);
}

// The library of the trace: every call is written down, then answered now, later, by a kill, by a
// start by name or with a stop of the walk, by its index.
int32_t trace_dispatch(int32_t slot, int32_t handle, int32_t index, int32_t count, int32_t* args)
{
    // The lookup may find nothing, so the task is written down only if the handle still names one.
    const SETask* task = SE_FindTask(handle);
    std::string text = "call " + std::to_string(index) + " n " + std::to_string(count) + " by "
        + std::to_string(handle) + " at [" + SE_GetDebugAddress() + "]";
    if (task)
        text += " " + task_text(task);
    note(text);
    // The remainder lets the engine's other libraries, which run also points here, share the six
    // behaviours. For the trace library itself the index is the position in kTraceNames, so X_Now
    // is 0 and X_Far is 5.
    switch (index % 6) {
    case 0:
        // The answer depends on both the argument and the count: a first argument of 5 with a
        // count of 2 answers 7. A wrong count in one form therefore shows up in the script's
        // values too.
        SE_ReplyToCaller(slot, handle, SE_Arg(args, 1) + count);
        return 1;
    case 1:
        // No reply is given here, so the caller stays waiting until run answers it.
        gKept.emplace_back(slot, handle);
        return 1;
    case 2:
        if (SETask* caller = SE_FindTask(handle))
            SE_KillTask(caller);
        return 1;
    case 3:
        // Starts a function from inside a library call: the first argument is the name, the second
        // the object, the third the one value passed. Its answer goes to the requester slot under
        // the number 7, while the caller gets its own reply of 0 afterwards.
        SE_CallFunction(
            kRequesterSlot, 7, SE_Arg(args, 2), SE_GetStringText(SE_Arg(args, 1)), 1, 1, SE_Arg(args, 3));
        SE_ReplyToCaller(slot, handle, 0);
        return 1;
    case 4:
        // The reply is given before the 0 that stops the walk, so the caller is not left waiting
        // for it.
        SE_ReplyToCaller(slot, handle, 1);
        return 0;
    default:
        // Argument 40 lies far past the counts of 0 to 3 that the generator pushes before its
        // library calls.
        SE_ReplyToCaller(slot, handle, SE_Arg(args, 40));
        return 1;
    }
}

// The SE_ library, kept from files and from huge arrays.
int32_t contained_se_dispatch(int32_t slot, int32_t handle, int32_t index, int32_t count, int32_t* args)
{
    // A request for 100000 cells still passes through, while 100001 is answered with 0 at once.
    // The note puts the refusal in the trace, so both forms must reach it at the same moment.
    if (index == kFileOpenIndex || (index == kArrayAllocIndex && SE_Arg(args, 1) > kLargestArray)) {
        note("contained " + std::to_string(index));
        SE_ReplyToCaller(slot, handle, 0);
        return 1;
    }
    return SE_Dispatch(slot, handle, index, count, args);
}

// An answer can come while no task is current, hence the test for null. When there is one, its pc
// is written too, which checks that the internal form has the script position up to date at this
// point.
void record_answer(int32_t handle, int32_t value)
{
    note("answer " + std::to_string(handle) + " " + std::to_string(value)
        + (gCurrentTask
                ? " from " + std::to_string(gCurrentTask->id) + " pc " + std::to_string(gCurrentTask->pc)
                : std::string()));
}

void record_error(const char* position)
{
    note(std::string("error [") + position + "]");
}

// The order must fit the cases of trace_dispatch, and the null pointer ends the list.
constexpr const char* const kTraceNames[]
    = {"X_Now", "X_Later", "X_Kill", "X_Start", "X_Halt", "X_Far", nullptr};

// Tasks are written in list order, so a different order of scheduling parts the traces even if the
// tasks themselves are equal. The cast relies on the list node standing at the start of SETask.
void note_list(const char* name, const ListHead* list)
{
    note(name);
    for (ListNode* node = SYS_FirstNode(list); node; node = SYS_NextNode(node))
        note(task_text(reinterpret_cast<const SETask*>(node)));
}

void note_state(int frame)
{
    const StoryBase* base = gStoryBase;
    note("frame " + std::to_string(frame) + " loaded " + std::to_string(base->loadedLocation) + " error "
        + std::to_string(gScriptError) + " budget " + std::to_string(gScriptTransferBudget));
    // Cleared after it is written, so that each frame reports its own error and not one left from
    // an earlier frame.
    gScriptError = 0;
    // A script can have unloaded the program during the frame; the tables below are read only
    // while one is loaded.
    if (!base->loadedLocation)
        return;
    note_list("ready", &base->readyList);
    note_list("waiting", &base->waitList);
    std::string globals = "globals";
    // Zero globals are left out to keep the line short. The comparison loses nothing, because a
    // global that is zero in one run only is missing from just that line.
    for (int i = 0; i < kGlobalCells; ++i)
        if (base->globals[i])
            globals += " " + std::to_string(i) + "=" + std::to_string(base->globals[i]);
    note(globals);
    // Key 0 both starts the walk and marks its end, so array ids are never 0 here.
    for (int32_t id = SYS_IdTableNextKey(base->arrays, 0); id; id = SYS_IdTableNextKey(base->arrays, id)) {
        const SEArray* array = SE_FindArray(id);
        note("array " + std::to_string(id) + " length " + std::to_string(array->length) + " hash "
            + std::to_string(hash_cells(array->cells, SE_ArrayCount(array))));
    }
    for (uint32_t i = 0; i < base->objectCount; ++i) {
        const SEObject& object = base->objects[i];
        if (object.cells)
            note("object " + std::to_string(object.id)
                + cells_of(object.cells, object.cells + object.variableCount));
    }
    note("dynamic objects " + std::to_string(base->dynamicObjects->count) + " tables "
        + std::to_string(base->tables->count) + " strings " + std::to_string(base->dynamicStrings->count));
}

// Every name of the program's function tables, globals first.
std::vector<std::pair<int32_t, std::string>> functions_to_start()
{
    std::vector<std::pair<int32_t, std::string>> starts;
    // An entry whose name has no static string cannot be called by name and is skipped.
    for (uint32_t i = 0; i < gStoryBase->functionCount; ++i)
        if (const char* name = SE_StaticString(gStoryBase->functions[i].name))
            starts.emplace_back(0, name);
    for (uint32_t o = 0; o < gStoryBase->objectCount; ++o) {
        const SEObject& object = gStoryBase->objects[o];
        for (int32_t i = 0; i < object.functionCount; ++i)
            if (const char* name = SE_StaticString(object.functionTable[i].name))
                starts.emplace_back(object.id, name);
    }
    // Mutated files can carry long tables; the cap bounds the time of a run. Globals come first,
    // so they are the last to be cut.
    if (starts.size() > 64)
        starts.resize(64);
    return starts;
}

// Loads the program into a fresh StoryBase and runs it for a few frames on one of the two forms.
std::vector<std::string> run(
    const Program& program, bool reference, const std::vector<int32_t>& args, int64_t transfers)
{
    std::vector<std::string> trace;
    gTrace = &trace;
    gKept.clear();
    // The form is chosen before the StoryBase is opened and the program loaded, so the whole run
    // uses one form.
    gScriptReferenceForm = reference;
    gScriptErrorObserver = record_error;
    gScriptError = 0;
    if (!SE_OpenStoryBase())
        return {"no base"};
    // Empty slots stay empty, so a call to a library that is not there still takes its usual path.
    for (LibrarySlot& slot : gStoryBase->slots)
        if (slot.dispatcher)
            slot.dispatcher = trace_dispatch; // the engine's other libraries hold state across runs
    gStoryBase->slots[SLOT_SE].dispatcher = contained_se_dispatch;
    // The slots are filled after the base is opened, which is what provides them, and before the
    // load, so the program's library names can be matched against kTraceNames.
    gStoryBase->slots[kLibrarySlot] = {trace_dispatch, nullptr, nullptr, kTraceNames};
    gStoryBase->slots[kRequesterSlot] = {nullptr, record_answer, nullptr, nullptr};
    // The memory file carries the path that SE_LoadProgram(1) reads. PLAT_RemoveMemoryFiles takes
    // it away again at the end, so the next run loads its own program.
    PLAT_SetMemoryFile("L/001.obj", program.data(), program.size());
    gScriptTransferBudget = transfers;
    int32_t loaded = SE_LoadProgram(1);
    note("loaded " + std::to_string(loaded));
    if (loaded) {
        // The internal form is expected in the reference run as well; gScriptReferenceForm changes
        // how the code is run, not whether it is translated.
        EXPECT_EQ(gStoryBase->fastCode != nullptr, true);
        for (const auto& [object, name] : functions_to_start())
            if (gStoryBase->loadedLocation) {
                note("start " + std::to_string(object) + " " + name);
                SE_CallFunctionWithValues(kRequesterSlot, 1, object, name.c_str(), 1,
                    static_cast<int32_t>(args.size()), args.data());
            }
        for (int frame = 0; frame < kFrames && gStoryBase->loadedLocation; ++frame) {
            // The swap empties gKept before the frame runs. Calls kept during this frame are thus
            // answered in the next one, and the loop below walks a list that nothing can change.
            std::vector<std::pair<int32_t, int32_t>> kept;
            kept.swap(gKept);
            // The frame number is the reply, so a reply that comes a frame too early or too late
            // also has a different value.
            for (auto [slot, handle] : kept)
                SE_ReplyToCaller(slot, handle, frame);
            SE_RunReadyTasks();
            note_state(frame);
        }
    }
    SE_FreeProgram();
    SE_CloseStoryBase();
    PLAT_RemoveMemoryFiles();
    // The budget, the form and the observer are globals that outlive this run, so they go back to
    // their defaults for whatever test follows.
    gScriptTransferBudget = INT64_MAX;
    gScriptReferenceForm = false;
    gScriptErrorObserver = nullptr;
    gScriptError = 0;
    // The trace is about to leave this function, so the pointer to it must not stay behind.
    gTrace = nullptr;
    return trace;
}

// Runs the program both ways; the first line where the traces part is the failure's message.
// Every function starts with these arguments unless a test gives others.
const std::vector<int32_t> kArguments = {1, -2, 0x7fffffff};

// The reference run comes first, and each run opens and closes its own StoryBase, so nothing
// passes from one to the other except through globals that run resets.
void expect_same_runs(const Program& program, const std::string& what,
    const std::vector<int32_t>& args = kArguments, int64_t transfers = kTransfers)
{
    std::vector<std::string> plain = run(program, true, args, transfers);
    std::vector<std::string> fast = run(program, false, args, transfers);
    size_t i = 0;
    while (i < plain.size() && i < fast.size() && plain[i] == fast[i])
        ++i;
    // Both traces must end together: if one is only the beginning of the other, the loop stops at
    // its end and this test fails, and the message shows "(end)" for the shorter one.
    if (i == plain.size() && i == fast.size())
        return;
    ADD_FAILURE() << what << ": the traces part at line " << i
                  << "\n  reference: " << (i < plain.size() ? plain[i] : "(end)")
                  << "\n  fast form: " << (i < fast.size() ? fast[i] : "(end)")
                  << "\n  line before: " << (i ? plain[i - 1] : "");
}

// The check is an EXPECT because the ASSERT macros cannot be used in a function that returns a
// value. After a failed assembly the caller still gets whatever bytes there are.
Program assemble(const std::string& source, const std::string& what)
{
    scasm::Assembly assembly = scasm::assemble(source);
    EXPECT_TRUE(assembly.ok()) << what << "\n" << assembly.messages();
    return Program(assembly.program.begin(), assembly.program.end());
}

Program read_file(const std::filesystem::path& path)
{
    // Binary mode keeps platforms that translate line ends from changing the program's bytes.
    std::ifstream in(path, std::ios::binary);
    return Program(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder, const std::string& extension)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension)
            files.push_back(entry.path());
    // The order of a directory walk is unspecified. The mutation test draws from one random
    // sequence across all files, so without the sort the same seed could give other mutations on
    // another machine.
    std::sort(files.begin(), files.end());
    return files;
}

const std::filesystem::path kSource = CORVANE_SOURCE_DIR;

// The code chunk of a program file: the offset of its first word and the number of words.
bool code_words(const Program& program, size_t* first, uint32_t* count)
{
    // Looks at even offsets for the tag; the 4 bytes after it are the word count, high byte first,
    // so 00 00 01 02 means 258 words. The bound leaves room for tag and count, so the reads below
    // stay inside the file.
    for (size_t pos = 0; pos + 8 <= program.size(); pos += 2)
        if (std::equal(program.begin() + static_cast<long>(pos), program.begin() + static_cast<long>(pos) + 4,
                "STO2")) {
            *count = static_cast<uint32_t>(
                program[pos + 4] << 24 | program[pos + 5] << 16 | program[pos + 6] << 8 | program[pos + 7]);
            *first = pos + 8;
            // Only the first tag found is considered. An empty chunk, or one that runs past the
            // end of the file, gives false; 2ull makes the size 64 bits wide, so a huge count
            // cannot wrap around and pass.
            return *count > 0 && *first + 2ull * *count <= program.size();
        }
    return false;
}

// A random program: functions of stack-machine code biased to the sequences the internal form fuses,
// with array and global traffic, calls, library calls, forks, jumps to labels and to raw addresses,
// and now and then a raw word.
class Generator {
public:
    // The seed fixes the whole program, since std::mt19937 gives the same sequence everywhere; a
    // failing seed is enough to build the same source again.
    explicit Generator(uint32_t seed)
        : random_(seed)
    {
    }

    std::string program()
    {
        std::string text = ".extern \"X_Now\", \"X_Later\", \"X_Kill\", \"X_Start\", \"X_Halt\", \"X_Far\"\n"
                           ".global g0 = 0\n.global g1 = 5\n";
        int functions = 1 + pick(3);
        for (int f = 0; f < functions; ++f)
            text += function("F" + std::to_string(f), functions);
        // The object number must stay 3000: the statement that sends "M" names it directly.
        text += ".object 3000\n    .var v0 = 1\n    .var v1 = 2\n";
        text += function("M", functions);
        text += ".endobj\n";
        return text;
    }

private:
    // Gives 0 to n - 1, so n must be above 0.
    int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
    // Both ends are included: num(-3, 3) has seven possible values.
    std::string num(int low, int high) { return std::to_string(low + pick(high - low + 1)); }

    std::string function(const std::string& name, int functions)
    {
        int labels = 2 + pick(4);
        std::string body = ".func " + name + "(a, b, c)\n    .depth ?\n    reserve 24\n";
        // An array in a cell and one in a global, so that indexed access finds arrays.
        body += "    k0\n    k0\n    k0\n    k0\n    k4\n    mkarr\n    stg 0\n    k3\n";
        int length = 10 + pick(40);
        std::vector<int> placed;
        for (int i = 0; i < length; ++i) {
            // Labels fall at random between statements and are numbered in order of placing, so
            // jumps can go backward as well as forward.
            if (pick(5) == 0 && static_cast<int>(placed.size()) < labels) {
                placed.push_back(static_cast<int>(placed.size()));
                body += "L" + std::to_string(placed.back()) + ":\n";
            }
            body += statement(labels, functions);
        }
        // A jump may name any label below labels, so those not yet placed are put at the end, or
        // the source would not assemble. With labels = 4 and two placed, L2 and L3 follow here,
        // each with a statement behind it.
        for (int l = static_cast<int>(placed.size()); l < labels; ++l)
            body += "L" + std::to_string(l) + ":\n" + statement(labels, functions);
        body += "    ret\n.endf\n";
        return body;
    }

    std::string label(int labels) { return "L" + std::to_string(pick(labels)); }
    std::string cell() { return num(0, 7); }
    std::string push()
    {
        switch (pick(5)) {
        case 0:
            return "k" + num(0, 31);
        case 1:
            return "lit.w " + num(-40000 / 2, 32767);
        case 2:
            return "lit.d " + std::to_string(static_cast<int32_t>(random_()));
        case 3:
            return "m1";
        default:
            // Small constants get a second share because they are also the useful indexes and
            // counts: 0 to 3 are valid in the array of 4 cells, and 4 is the first index past it.
            return "k" + num(0, 4);
        }
    }
    std::string binary()
    {
        static const char* const kOps[] = {"add", "sub", "mul", "div", "mod", "or", "and", "xor", "lor",
            "land", "shl", "sar", "lt", "gt", "le", "ge", "ne", "eq"};
        // The number must match the length of kOps.
        return kOps[pick(18)];
    }
    std::string comparison()
    {
        static const char* const kOps[] = {"lt", "gt", "le", "ge", "ne", "eq"};
        return kOps[pick(6)];
    }

    // Returns one or more lines, often a whole sequence that the internal form can fuse. The steps
    // and the comparisons with a jump have two case numbers each, so they come twice as often.
    // Nothing keeps the stack balanced: programs that run into errors are wanted, as both forms
    // must fail alike.
    std::string statement(int labels, int functions)
    {
        auto line = [](const std::string& s) { return "    " + s + "\n"; };
        std::string target = "F" + std::to_string(pick(functions));
        switch (pick(34)) {
        case 0:
        case 1:
            return line("ldc " + cell()) + line(push()) + line(pick(2) ? "add" : "sub")
                + line("stc " + cell()) + line("drop");
        case 2:
        case 3:
            return line("ldc " + cell()) + line(pick(2) ? push() : "ldc " + cell()) + line(comparison())
                + line(std::string(pick(2) ? "jz " : "jnz ") + label(labels));
        // Two times in three the array of global 0 is on top; otherwise a plain cell is, which may
        // hold no array at all.
        case 4:
            return line("ldc " + cell()) + line(pick(3) ? "ldg 0" : "ldc " + cell()) + line("aget");
        case 5:
            return line("ldc " + cell()) + line(pick(3) ? "ldg 0" : "ldc " + cell()) + line("aset")
                + line("drop");
        case 6:
            return line("ldc " + cell()) + line("ldc " + cell()) + line(binary());
        case 7:
            return line("ldc " + cell()) + line(push()) + line(binary());
        case 8:
            return line(push()) + line(binary());
        case 9:
            return line("stc " + cell()) + line("drop");
        case 10:
            return line("ldc " + cell());
        case 11:
            return line(push());
        case 12:
            return line(binary());
        case 13:
            return line(pick(2) ? "drop" : "dup");
        case 14:
            return line(std::string(pick(3) ? "jmp " : pick(2) ? "jz " : "jnz ") + label(labels));
        case 15:
            // A raw address need not be the start of an instruction and may lie past the end of
            // the code.
            return line(std::string(pick(2) ? "jmp " : "jz ") + num(0, 400));
        case 16:
            // Now and then the store goes to global 1000, far above the two that the program
            // declares. A store to global 0 can also replace the array there, after which indexed
            // access meets other values.
            return line("ldg " + num(0, 2)) + (pick(4) ? "" : line("stg " + (pick(6) ? num(0, 2) : "1000")));
        case 17:
            // The object has two variables, 0 and 1, so -1 and 2 try the places on either side of
            // them.
            return line(pick(2) ? "ldo " + num(-1, 2) : "sto " + num(0, 2));
        case 18:
            // Pushes a count of 0 to 2 although the functions declare three parameters, so calls
            // with too few values are common.
            return line("k" + num(0, 2)) + line("calla &" + target + ", \"" + target + "\"");
        case 19:
            return line("k" + num(0, 2)) + line("callg \"" + target + "\"");
        case 20:
            return line("k" + num(0, 3)) + line(std::string("libcall \"") + kTraceNames[pick(6)] + "\"");
        case 21:
            return line(pick(3) ? "fork" : "end");
        case 22:
            // A positive number drops cells and a negative one adds them, so this shifts what
            // later cell numbers refer to.
            return line("adj " + num(-3, 3));
        case 23:
            return line("ret");
        case 24:
            return line("k" + num(0, 2)) + line(pick(2) ? "mkarr" : "mktab");
        case 25:
            return line("k" + num(0, 1)) + line("lit.w 3000") + line("sendn \"M\"");
        case 26:
            return line(pick(2) ? "neg" : pick(2) ? "not" : "cpl");
        case 27:
            // Depending on the word, the instructions after it may be read as its operands, which
            // moves the borders of all that follows.
            return line(".word " + num(0, 0xffff));
        case 28:
            return line("self") + line(pick(2) ? "new" : "del");
        case 30:
            // The step of case 0 with a jump right behind it, as at the end of a counting loop.
            return line("ldc " + cell()) + line(push()) + line(pick(2) ? "add" : "sub")
                + line("stc " + cell()) + line("drop") + line("jmp " + label(labels));
        case 31:
            // The constant comes before the cell here, the other way round from case 0, so the
            // step is tried with its operands swapped.
            return line(push()) + line("ldc " + cell()) + line("add") + line("stc " + cell()) + line("drop");
        case 29: {
            // Indexed access to the array of global 0 (4 cells) through cells, at indices on both sides of
            // its ends.
            std::string index = "lit.w " + num(-1, 4);
            switch (pick(3)) {
            case 0:
                // Cells count from 1 at the top of the stack. Above the array lies the index, so
                // ldc 1 copies the index, and then the array is the third cell, ldc 3. stc 3
                // writes the element over the array, and adj 2 drops the two cells above it.
                return line("ldg 0") + line(index) + line("ldc 1") + line("ldc 3") + line("aget")
                    + line("stc 3") + line("adj 2");
            case 1:
                // The pushed value lies above the index, so the index is cell 2, and after its
                // copy the array is cell 4. aset leaves the value on the stack; drop and adj 2
                // then clear everything that this sequence pushed.
                return line("ldg 0") + line(index) + line(push()) + line("ldc 2") + line("ldc 4")
                    + line("aset") + line("drop") + line("adj 2");
            default:
                // The index itself is used up here instead of a copy, so the array is cell 2 and
                // one cell less is left to drop.
                return line("ldg 0") + line(index) + line("ldc 2") + line("aget") + line("stc 2")
                    + line("adj 1");
            }
        }
        default:
            // Takes the two numbers without a case of their own, 32 and 33.
            return line("reserve " + num(-3, 40));
        }
    }

    std::mt19937 random_;
};
} // namespace

// Loops in the shapes the assembler emits: counters, sums over an array, recursion, with the jumps
// that close them.
constexpr const char* kLoops = R"(
.extern "X_Now", "X_Later"
.func Count(n)
    reserve auto
    .locals i, s
loop:
    load $i
    load $n
    lt
    jz done
    load $s
    load $i
    push 3
    mul
    push 7
    add
    push 1000
    mod
    add
    store $s
    drop
    load $i
    push 1
    add
    store $i
    drop
    jmp loop
done:
    return $s
.endf

.func Fib(n)
    reserve auto
    load $n
    push 2
    lt
    jz recurse
    return $n
recurse:
    load $n
    push 1
    sub
    push 1
    calla &Fib, "Fib"
    load $n
    push 2
    sub
    push 1
    calla &Fib, "Fib"
    add
    return
.endf

.func Arrays(n)
    reserve auto
    .locals i, s, a
    adj -6
    push 6
    mkarr
    store $a
    drop
fill:
    load $i
    push 7
    lt
    jz filled
    load $i
    push 2
    mul
    load $i
    load $a
    aset
    drop
    lib "X_Later"
    drop
    load $i
    push 1
    add
    store $i
    drop
    jmp fill
filled:
    push -1
    store $i
    drop
sum:
    load $i
    push 6
    le
    jz done
    load $s
    load $i
    load $a
    aget
    add
    store $s
    drop
    load $i
    push 1
    add
    store $i
    drop
    jmp sum
done:
    return $s
.endf
)";

TEST(FastFormTest, LoopsRunAlike)
{
    // With 0 the loop of Count never runs, and with 2 it goes round twice: 7 + 10 = 17. Fib
    // recurses from 2 on. Arrays ignores n: it fills up to index 6 and sums from -1 to 6, so it
    // passes both ends of its 6 cells each time.
    for (int32_t n : {0, 1, 2, 12})
        expect_same_runs(assemble(kLoops, "loops"), "loops", {n});
}

// The budget runs out at each jump of a loop, fused or not: the kill must come at the same address.
TEST(FastFormTest, AnExhaustedBudgetKillsAtTheSameJump)
{
    Program loops = assemble(kLoops, "loops");
    // Neighbouring budgets such as 11, 12 and 13 move the end on by one jump each, so it falls on
    // different jumps within the same loop; 0 is a budget that is empty from the start.
    for (int64_t transfers : {0, 1, 2, 3, 11, 12, 13, 40, 41, 42})
        expect_same_runs(loops, "loops with " + std::to_string(transfers) + " transfers", {12}, transfers);
}

// A part after the first one fails: the error names that part's address, and the parts before it ran.
TEST(FastFormTest, AFusedInstructionFailsAtThePartThatFails)
{
    struct Case {
        const char* name;
        const char* body; // the part after the label "bad" is the one that fails, if one does (the
                          // bodies do not clean their stacks: ret may fail after it)
        bool fails;
    };
    // F is called without arguments: its frame holds 3 cells, and k5 makes 4.
    const Case cases[] = {
        {"stc past the stack after a step", "k5\nldc 1\nk1\nadd\nbad:\nstc 6\ndrop\nret", true},
        {"stc at the stack's last cell after a step", "k5\nldc 1\nk1\nadd\nbad:\nstc 5\ndrop\nret", false},
        {"stc inside the stack after a step", "k5\nldc 1\nk1\nadd\nbad:\nstc 2\ndrop\nret", false},
        {"ldc past the stack in a comparison", "k5\nldc 1\nbad:\nldc 6\nlt\njz out\nout:\nret", true},
        {"ldc at the stack's last cell in a comparison", "k5\nldc 1\nbad:\nldc 5\nlt\njz out\nout:\nret",
            false},
        {"an index past the array's end", "k0\nk0\nk2\nmkarr\nk2\nldc 1\nldc 3\nbad:\naget\nret", true},
        {"the array's last index", "k0\nk0\nk2\nmkarr\nk1\nldc 1\nldc 3\nbad:\naget\nret", false},
        {"the array's first index", "k0\nk0\nk2\nmkarr\nk0\nldc 1\nldc 3\nbad:\naget\nret", false},
        {"an index below the array's start", "k0\nk0\nk2\nmkarr\nm1\nldc 1\nldc 3\nbad:\naget\nret", true},
    };
    for (const Case& c : cases) {
        std::string source = std::string(".func F()\n.depth ?\nreserve 8\n") + c.body + "\n.endf\n";
        scasm::Assembly assembly = scasm::assemble(source);
        ASSERT_TRUE(assembly.ok()) << c.name << "\n" << assembly.messages();
        Program program(assembly.program.begin(), assembly.program.end());
        // This comparison starts F with kArguments, so its frame differs from the one the table
        // counts on; it only asks that both forms do the same.
        expect_same_runs(program, c.name);
        // The table's cell numbers hold for a call without arguments, so the check of the address
        // needs a run of its own.
        std::vector<std::string> trace = run(program, false, {}, kTransfers);
        std::string errors;
        for (const std::string& line : trace)
            if (line.rfind("error", 0) == 0)
                errors += line + "\n";
        // The listing's lines begin with their address in hex.
        size_t label = assembly.listing.find("bad:");
        ASSERT_NE(label, std::string::npos) << c.name;
        // Steps back to the start of the label's line. If the label is on the first line, rfind
        // gives npos, and adding 1 wraps around to 0, which is the right place.
        size_t line = assembly.listing.rfind('\n', label) + 1;
        char address[16];
        std::snprintf(
            address, sizeof(address), "[%06lx]", std::stoul(assembly.listing.substr(line, 4), nullptr, 16));
        // Cases that should not fail may still report an error further on, at ret, so the test
        // looks for this one address and not for an empty list. The brackets in the text make sure
        // that a whole address matches.
        if (c.fails)
            EXPECT_NE(errors.find(address), std::string::npos) << c.name << ": " << errors;
        else
            EXPECT_EQ(errors.find(address), std::string::npos) << c.name << ": " << errors;
    }
}

// Re-decoding after a rewrite of code words gives what a whole new translation gives.
TEST(FastFormTest, RedecodedEntriesMatchAFreshTranslation)
{
    std::mt19937 random(104);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        scasm::Assembly assembly = scasm::assemble(Generator(seed).program());
        ASSERT_TRUE(assembly.ok());
        ASSERT_NE(SE_OpenStoryBase(), nullptr);
        PLAT_SetMemoryFile("L/001.obj", assembly.program.data(), assembly.program.size());
        ASSERT_EQ(SE_LoadProgram(1), 1);
        StoryBase* base = gStoryBase;
        // The internal form has one entry more than the code has words; the entry past the last
        // word is compared as well.
        std::vector<SEInsn> fresh(base->codeLength + 1);
        for (int change = 0; change < 50; ++change) {
            uint32_t at = random() % base->codeLength;
            // Two words are changed only where a second one exists: with 10 words, a change at 9
            // is always a single word.
            uint32_t count = at + 1 < base->codeLength && random() % 2 ? 2 : 1;
            for (uint32_t i = 0; i < count; ++i)
                base->code[at + i] = static_cast<uint16_t>(random() % 3 ? random() % 96 : random());
            SE_RetranslateWords(base, at, count);
            // Despite its name, fresh receives the entries as SE_RetranslateWords left them. They
            // must be copied before the next line, which translates the whole code again and puts
            // the new result in base->fastCode.
            std::copy(base->fastCode, base->fastCode + base->codeLength + 1, fresh.begin());
            ASSERT_EQ(SE_TranslateCode(base), 1);
            // The whole table is compared, not only the changed words, because an entry before
            // them may have been fused with them and one after them may now begin elsewhere. The
            // changes pile up over the 50 rounds.
            for (uint32_t p = 0; p <= base->codeLength; ++p) {
                const SEInsn& a = fresh[p];
                const SEInsn& b = base->fastCode[p];
                // Compared field by field, so that padding bytes, if there are any, do not count.
                ASSERT_TRUE(a.handler == b.handler && a.kind == b.kind && a.a == b.a && a.b == b.b
                    && a.c == b.c && a.d == b.d)
                    << "seed " << seed << " change at " << at << ": entry " << p << " differs";
            }
        }
        SE_FreeProgram();
        SE_CloseStoryBase();
        PLAT_RemoveMemoryFiles();
    }
}

TEST(FastFormTest, SampleScriptsRunAlike)
{
    for (const auto& path : files_in(kSource / "sampledata" / "scripts", ".sasm")) {
        std::ifstream in(path);
        std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A script that does not assemble is reported by assemble under its path, and the loop
        // goes on to the next one.
        expect_same_runs(assemble(source, path.string()), path.string());
    }
}

TEST(FastFormTest, FuzzCorpusAndItsMutationsRunAlike)
{
    // One generator serves all files in sorted order, so adding a corpus file changes the
    // mutations of those sorted after it.
    std::mt19937 random(30);
    for (const auto& path : files_in(kSource / "fuzz" / "corpus" / "program_fuzz", ".obj")) {
        Program program = read_file(path);
        expect_same_runs(program, path.string());
        size_t first = 0;
        uint32_t count = 0;
        // Besides giving the range to mutate, this guarantees count > 0, which the remainder below
        // needs, and that every word of the range lies inside the file.
        ASSERT_TRUE(code_words(program, &first, &count)) << path;
        for (int m = 0; m < 150; ++m) {
            Program mutated = program;
            int changes = 1 + static_cast<int>(random() % 4);
            for (int c = 0; c < changes; ++c) {
                // Steps of 2 bytes from the first word keep each change on one whole code word.
                // The same word can be drawn twice, so the changes are an upper limit.
                size_t at = first + 2 * (random() % count);
                // Opcodes, small operands or anything.
                uint32_t word = random() % 3 == 0 ? random() % 96 : random() % 2 ? random() % 16 : random();
                // Code words are stored high byte first.
                mutated[at] = static_cast<uint8_t>(word >> 8);
                mutated[at + 1] = static_cast<uint8_t>(word);
            }
            expect_same_runs(mutated, path.string() + " mutation " + std::to_string(m));
        }
    }
}

TEST(FastFormTest, GeneratedProgramsRunAlike)
{
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        std::string source = Generator(seed).program();
        scasm::Assembly assembly = scasm::assemble(source);
        ASSERT_TRUE(assembly.ok()) << "seed " << seed << "\n" << assembly.messages() << source;
        expect_same_runs(Program(assembly.program.begin(), assembly.program.end()),
            "generated program " + std::to_string(seed));
        // expect_same_runs only records its failure, so the loop must ask for it. The first
        // program that differs is printed in full, ready to be assembled alone, and the remaining
        // seeds are skipped.
        if (HasFailure()) {
            std::fputs(source.c_str(), stderr);
            return;
        }
    }
}
