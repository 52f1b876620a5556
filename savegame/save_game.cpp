#include "savegame/save_game.h"

#include "location/services.h"
#include "savegame/save_stream.h"
#include "script/services.h"
#include "system/services.h"
#include "world/services.h"

namespace {
constexpr int kReservedHeaderWords = 4;
} // namespace

int32_t SAV_AskWorldScript(const char* name)
{
    GalaxyBase* galaxy = gGalaxyBase;
    if (!galaxy || !galaxy->worldInitialised)
        return 0;
    galaxy->answerFlag = 0;
    SE_CallFunction(SLOT_GS, 0, kFlightScriptObject, name, 1, 0);
    return galaxy->answerValue;
}

int32_t SAV_GetCurrentSector()
{
    return SAV_AskWorldScript("GetCurrentSector");
}

SaveHeader SAV_CaptureHeader(int16_t location)
{
    SaveHeader header {};
    header.location = location ? location : gStartLocation;
    header.programTime = gStoryBase ? gStoryBase->programTime : 0;
    header.currentSector = SAV_GetCurrentSector();
    header.gameAge = SAV_AskWorldScript("GetAge");
    return header;
}

void SAV_WriteHeader(SaveWriter& out, const SaveHeader& header)
{
    out.putTag("KSA2");
    out.putI32(header.location);
    out.putI32(header.programTime);
    out.putI32(header.currentSector);
    out.putI32(header.gameAge);
    for (int i = 0; i < kReservedHeaderWords; ++i)
        out.put32(0);
}

bool SAV_ParseHeader(SaveReader& in, SaveHeader* header)
{
    *header = {};
    if (in.nextIs("KSAV")) {
        in.expectTag("KSAV");
        header->oldForm = true;
        header->location = in.getI32();
    } else if (in.expectTag("KSA2")) {
        header->location = in.getI32();
        header->programTime = in.getI32();
        header->currentSector = in.getI32();
        header->gameAge = in.getI32();
        in.skip(4 * kReservedHeaderWords);
    }
    // A location is a 16-bit number, and location 0 is no game.
    if (header->location <= 0 || header->location > 0x7fff)
        in.fail();
    return in.ok();
}
