#pragma once
// The movie list and the MOV_ library (slot 20): scripts load, play, stop and free movies, connect
// them to texture slots and set their rate and volume; a script that plays a movie waits for its end.
// The streams themselves are in movie_stream.h.

#include <cstdint>

#include "sound/movie_stream.h"
#include "system/services.h"

struct RBM;

// Movie flags; the stream flags (movie_stream.h, MOVF_MUSIC and MOVF_VOICE) share the word.
constexpr uint32_t MOVF_LOOP = 0x001;
constexpr uint32_t MOVF_PLAYING = 0x002;
constexpr uint32_t MOVF_TEXTURE = 0x004; // connected to a texture slot

constexpr int32_t kMOVFunctionCount = 8;
constexpr int kMOVArguments = 7; // the most any function takes

// One open movie of the movie list, newest first.
struct MOVMovie {
    ListNode link;
    int32_t number; // 0 and up: "mov/%05d.dat"; negative: the spoken text "T/%06d.wav" of -number
    int32_t requesterHandle; // the script waiting for the movie's end; 0/0 = nobody
    int32_t requesterSlot;
    int32_t endMinutes, endSeconds, endMilliseconds; // none positive: play to the end of the stream
    MOVStream* stream;
    RBM* target; // set every frame while connected to a texture slot; null draws into the back buffer
    uint32_t flags; // MOVF_* and the stream flags given at open
    int32_t textureSlot;
};

// A texture animation's movie: its number and where it plays from and to.
struct MOVTextureMovie {
    int32_t number;
    int32_t fromMinutes, fromSeconds, fromMilliseconds;
    int32_t toMinutes, toSeconds, toMilliseconds;
};

extern ListHead* gMovieList;

ListHead* MOV_OpenLibrary(uint32_t movieFlags);
// The file name of a movie number into `name` (at least 16 bytes).
void MOV_MovieFileName(int32_t number, char* name, size_t size);
// The first movie of the list with the number, or null.
MOVMovie* MOV_FindMovie(int32_t number);
// A new movie at the head of the list, its stream open; null when the stream does not open.
MOVMovie* MOV_OpenMovie(const char* name, int32_t number, uint32_t streamFlags);
// Seeks to the start and keeps the end; 1, or 0 when the seek fails.
int32_t MOV_StartMovie(MOVMovie* movie, int32_t fromMinutes, int32_t fromSeconds, int32_t fromMs,
    int32_t toMinutes, int32_t toSeconds, int32_t toMs);
int32_t MOV_StopMovieRecord(MOVMovie* movie);
// Answers the movie's waiting script with 1, closes its stream, unlinks and frees the record.
void MOV_FreeMovieRecord(MOVMovie* movie);
// Stops every playing movie and answers its waiting caller with 1; the movies stay in the list.
void MOV_StopAllMovies();
// Frees every movie of the list as MOV_FreeMovieRecord does; the list head stays for the next location.
void MOV_FreeAllMovies();
// Frees every movie and the list head.
void MOV_CloseLibrary();
// The movie of a texture animation into the slot: the record's number, or -1 when it cannot connect.
int32_t MOV_PlayTextureMovie(const MOVTextureMovie* record, int32_t slot);
// The per-frame movie step: next frames, ends and loops. Answers 1.
int32_t MOV_UpdateMovies();
int32_t MOV_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
// The same with the argument values read (kMOVArguments of them).
int32_t MOV_CallFunction(int32_t callerSlot, int32_t callerHandle, int32_t index, const int32_t* args);
