/*
 * Rewrites the panning flag of an existing configuration file in place: load the whole file,
 * change one bit, save the same bytes under the same name.
 */
#include "savegame/video_config.h"

#include <cstdio>
#include <cstring>

#include "sound/services.h"
#include "system/services.h"

int32_t P_SaveConfig()
{
    const SystemDescription* description
        = gSystemBase && gSystemBase->description ? gSystemBase->description : &gSystemDescription;
    const char* pattern = description->patterns[PAT_CONFIG];
    if (!pattern)
        return 0;
    char fullName[256];
    const int length = std::snprintf(fullName, sizeof fullName, pattern, kVideoConfigName);
    if (length < 0 || static_cast<size_t>(length) >= sizeof fullName)
        return 0;
    const char* slash = std::strrchr(fullName, '/');
    // With the pattern "C:/tal/%s.cfg" the two names tried are "video.cfg" and then
    // "C:/tal/video.cfg".
    const char* names[] = {slash ? slash + 1 : fullName, fullName};

    for (const char* name : names) {
        auto* file = static_cast<uint8_t*>(SYS_LoadFile(name, 0));
        if (!file)
            continue;
        const uint32_t size = gLastFileSize;
        int32_t written = 0;
        if (size >= kVideoConfigSize) {
            if (const SoundEffectBase* sound = gSoundEffectBase) {
                uint16_t flags = SYS_GetLE16(file + kVideoConfigFlagsOffset);
                flags = static_cast<uint16_t>(sound->panning ? flags | VCF_PANNING : flags & ~VCF_PANNING);
                SYS_PutLE16(file + kVideoConfigFlagsOffset, flags);
            }
            // Back where it was read: the short name's file is never made beside a full name's.
            written = SYS_SaveFile(file, size, name);
        }
        // Reached for a file that is too short as well, so the buffer is released on each path.
        // The first name that loads ends the search, even when nothing was written.
        SYS_FreeMem(file, size);
        return written;
    }
    return 0;
}
