// The settings file reader: the store's parser on any bytes, the canonical text it writes back, and
// the settings code reading every value from such a file.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_common.h"
#include "platform/os/os.h"
#include "platform/settings_store/settings_store.h"
#include "system/settings.h"
#include "system/system_base.h"

namespace {
std::string gSettingsPath;

void set_up_once()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The store's file lives in the per-user folder, which is a scratch folder of the process.
    const char* folder = fuzz_scratch_folder().c_str();
    setenv("XDG_CONFIG_HOME", folder, 1);
    setenv("XDG_DATA_HOME", folder, 1);
    static char winCalled[] = "WinCalled";
    static char* vector[] = {winCalled, nullptr};
    if (!SYS_OpenSystemBase(1, vector, RUNF_CATALOGUES, &gSystemDescription))
        std::abort();
    gSettingsPath = PLAT_SettingsFilePath("Software\\Talvane\\CORVANE");
    PLAT_MakeParentFolders(gSettingsPath);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    set_up_once();
    const char* text = reinterpret_cast<const char*>(data);

    // What the writer makes of a parsed key parses to the same key.
    SettingsKey* key = PLAT_SettingsKeyFromText(text, size);
    std::string canonical = PLAT_SettingsKeyText(key);
    SettingsKey* again = PLAT_SettingsKeyFromText(canonical.data(), canonical.size());
    if (PLAT_SettingsKeyText(again) != canonical
        || PLAT_SettingsValueCount(again) != PLAT_SettingsValueCount(key))
        std::abort();
    PLAT_CloseSettingsKey(again);
    PLAT_CloseSettingsKey(key);

    // The settings code reads whatever the file holds.
    std::FILE* file = std::fopen(gSettingsPath.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    if (SYS_LoadSettings() != 1)
        std::abort();
    return 0;
}
