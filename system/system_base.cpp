#include "system/system_base.h"

#include "system/memory.h"

// First form: the defaults only. The command line, the catalogues and the registry come with the
// settings code.

SystemBase* gSystemBase = nullptr;

SystemDescription gSystemDescription = {
    "CORVANE",
    12,
    100,
    400,
    0,
    32,
    {
        "B/%05d.img",
        "C/%05d.msk",
        "D/%05d.dat",
        "V/%05d.bod",
        "L/%03d.obj",
        "L/%s",
        "S/%03d",
        "K%d.sav",
        "%02d.cat",
        "%c:/%02d.cat",
        "F/%s",
        "M/%s",
        "M/%s",
        "pic/w%d",
        "pic/f%d",
        "gad/%d.lbm",
        "P/%05d.pos",
        "T/%d.txt",
        "L/%d.rct",
        "T/%06d",
        "C:/tal/imp%d.sav",
        "C:/tal/%s.cfg",
        "B/%05d.pck",
        "C/%05d.pck",
        "raw/unused.raw",
        "Tex/%s.jpg",
        nullptr,
        "%s/M/%03d.mid",
        "Tex/%s.jpg",
        "V/%05d.pbd",
        "K",
        "mov/%05d.dat",
    },
    0x3fffffff,
    "cut/%05d.bod",
    "cut/%05d.pbd",
};

SystemBase* SYS_OpenSystemBase(int32_t argCount, char** argVector, uint32_t runFlags, SystemDescription* desc)
{
    auto* base = static_cast<SystemBase*>(SYS_AllocMem(sizeof(SystemBase), MEMF_CLEAR));
    if (!base)
        return nullptr;
    base->argCount = argCount;
    base->argVector = argVector;
    base->runFlags = (runFlags & ~RUNF_CATALOGUES) | RUNF_PACKED;
    base->description = desc;
    base->videoFlags = VIDF_DEFAULT;
    base->audioFlags = 0x103;
    base->inputFlags = 0x70000107;
    base->videoMode = {640, 480, 16, {}};
    base->d3dFlags = 0x283a95e;
    base->num3DSounds = 6;
    base->lowerFrameRate = 13.0;
    base->upperFrameRate = 17.0;
    base->detailLevel = 50;
    base->language = kLanguageEnglish;
    base->musicVolume = 245;
    base->effectsVolume = 235;
    base->voiceVolume = 235;
    base->masterVolume = 255;
    gSystemBase = base;
    return base;
}

int32_t SYS_CloseSystemBase(int32_t)
{
    if (!gSystemBase)
        return 0;
    SYS_FreeMem(gSystemBase, sizeof(SystemBase));
    gSystemBase = nullptr;
    SYS_FlushMemCaches();
    return 1;
}
