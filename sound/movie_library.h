#pragma once
// Movie playback and the MOV_ library.

#include <cstdint>

#include "system/types.h"

extern ListHead* gMovieList;

ListHead* MOV_OpenLibrary(uint32_t movieFlags);
// Answers every waiting caller with 1, closes every stream and frees the list.
void MOV_StopAllMovies();
int32_t MOV_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
