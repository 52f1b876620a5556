#pragma once
// Movie playback and the MOV_ library.

#include <cstdint>

#include "system/services.h"

struct MOVStream; // the decoder of one movie file
struct RBM;

// Movie flags.
constexpr uint32_t MOVF_LOOP = 0x001;
constexpr uint32_t MOVF_PLAYING = 0x002;
constexpr uint32_t MOVF_TEXTURE = 0x004; // connected to a texture slot

// One open movie of the movie list, newest first.
struct MOVMovie {
    ListNode link;
    int32_t number; // 0 and up: "mov/%05d.dat"; negative: a spoken text
    int32_t requesterHandle; // the script waiting for the movie's end; 0/0 = nobody
    int32_t requesterSlot;
    int32_t endMinutes, endSeconds, endMilliseconds; // none positive: play to the end of the stream
    MOVStream* stream;
    RBM* target; // null draws into the back buffer
    uint32_t flags; // MOVF_* and the stream flags given at open
    int32_t textureSlot;
};

extern ListHead* gMovieList;

ListHead* MOV_OpenLibrary(uint32_t movieFlags);
// Stops every playing movie and answers its waiting caller with 1; the movies stay in the list.
void MOV_StopAllMovies();
// Frees every movie of the list as MOV_FreeMovieRecord does; the list head stays for the next location.
void MOV_FreeAllMovies();
// Frees every movie and the list head.
void MOV_CloseLibrary();
// Answers the movie's waiting script with 1, closes its stream, unlinks and frees the record.
void MOV_FreeMovieRecord(MOVMovie* movie);
// Stops and releases a movie stream.
void MOV_CloseStream(MOVStream* stream);
// The volume of a stream's sound, in millibels.
void MOV_SetStreamVolume(MOVStream* stream, int32_t millibels);
// The per-frame movie step: next frames, ends and loops. Its answer is the logic step's.
int32_t MOV_UpdateMovies();
int32_t MOV_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
