#include "sound/movie_library.h"

#include "script/services.h"
#include "system/services.h"

ListHead* gMovieList = nullptr;

ListHead* MOV_OpenLibrary(uint32_t)
{
    auto* list = static_cast<ListHead*>(SYS_AllocMem(sizeof(ListHead), MEMF_CLEAR));
    if (!list)
        return nullptr;
    SYS_InitList(list);
    if (gStoryBase)
        gStoryBase->slots[SLOT_MOV] = {MOV_Dispatch, nullptr, nullptr, kMOVNames};
    gMovieList = list;
    return list;
}

// First form: no movie plays before the movie player exists, so there is nothing to stop.
void MOV_StopAllMovies() { }

void MOV_FreeAllMovies()
{
    if (!gMovieList)
        return;
    while (ListNode* movie = SYS_FirstNode(gMovieList))
        MOV_FreeMovieRecord(reinterpret_cast<MOVMovie*>(movie));
}

void MOV_CloseLibrary()
{
    if (!gMovieList)
        return;
    MOV_FreeAllMovies();
    SYS_FreeMem(gMovieList, sizeof(ListHead));
    gMovieList = nullptr;
}

void MOV_FreeMovieRecord(MOVMovie* movie)
{
    if (movie->requesterSlot && movie->requesterHandle)
        SE_ReplyToCaller(movie->requesterSlot, movie->requesterHandle, 1);
    movie->requesterSlot = 0;
    movie->requesterHandle = 0;
    if (movie->stream)
        MOV_CloseStream(movie->stream);
    movie->stream = nullptr;
    SYS_Remove(&movie->link);
    SYS_FreeMem(movie, sizeof(MOVMovie));
}

// First form: no stream can be opened before the movie player exists, so there is nothing to release.
void MOV_CloseStream(MOVStream*) { }
void MOV_SetStreamVolume(MOVStream*, int32_t) { }

// First form: nothing plays.
int32_t MOV_UpdateMovies()
{
    return 0;
}

// First form of the MOV_ library: every function answers 0 with a script error.
int32_t MOV_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t, int32_t, int32_t*)
{
    return SE_AnswerError(callerSlot, callerHandle);
}
