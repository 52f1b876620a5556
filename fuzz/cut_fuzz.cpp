// Cut files: the input is the text of cut 1, read as the game reads "cut/00001.bod". A cut that loads must
// be whole (every left-out value filled, every next key inside its row, every key pointing at its cut),
// its packed form must load to the same cut, and every load, failed or not, must give back all it took.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine3d/services.h"
#include "fuzz/fuzz_common.h"
#include "system/services.h"
#include "tools/cuts/cut_writer.h"

namespace {
const std::string& text_name()
{
    static const std::string name = cuts::file_name(1, false);
    return name;
}
const std::string& packed_name()
{
    static const std::string name = cuts::file_name(1, true);
    return name;
}

void set_up_once()
{
    static bool done = false;
    if (done)
        return;
    fuzz_open_3d_base();
    // The cut table makes its buckets on its first entry and keeps them; make them now, so that every
    // input starts from the same memory.
    SYS_IdTableAdd(gB3DBase->cuts, 0, 1);
    SYS_IdTableRemove(gB3DBase->cuts, 0);
    done = true;
}

void check_whole(const J3DCut* cut)
{
    if (cut->cutNumber != 1 || cut->rowCount < 0 || cut->rowCount > kCutRowScratch || cut->placementFlags)
        __builtin_trap();
    for (int32_t r = 0; r < cut->rowCount; ++r) {
        const J3DRow& row = cut->rows[r];
        if (row.keyCount < 0 || row.keyCount > kCutMaxKeys || (row.keyCount > 0) != (row.keys != nullptr))
            __builtin_trap();
        for (int32_t k = 0; k < row.keyCount; ++k) {
            const J3DKey& key = row.keys[k];
            if ((key.flags & J3DKF_LEFT_OUT) || !(key.flags & J3DKF_FINAL) || key.cut != cut)
                __builtin_trap();
            if (key.nextKey < -1 || key.nextKey >= row.keyCount)
                __builtin_trap();
        }
    }
}

// Loads cut 1 afresh with the run flags; the listing of what loaded, or empty.
std::string load(uint32_t runFlags)
{
    gSystemBase->runFlags = runFlags;
    J3DCut* cut = J3D_LoadCut(1);
    if (!cut) {
        if (!J3D_CutLoadFailure()[0] || J3D_FindCut(1))
            __builtin_trap();
        return "";
    }
    check_whole(cut);
    std::string listing = cuts::describe(*cut);
    J3D_FreeCut(cut);
    return listing;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    set_up_once();
    const uint64_t before = fuzz_held_bytes();
    set_fuzz_file(packed_name().c_str(), "", 0);
    set_fuzz_file(text_name().c_str(), data, size);
    fuzz_check_packed_twin(data, size, text_name(), packed_name(), load(0), load);
    fuzz_check_given_back(before);
    return 0;
}
