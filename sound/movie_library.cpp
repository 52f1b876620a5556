/*
 * Keeps the list of open movies and serves the script calls on them. MOV_CallFunction finds or
 * opens a record by number and acts on its stream. Playing only seeks and sets MOVF_PLAYING;
 * MOV_UpdateMovies then drives the flagged movies frame by frame until they end, loop or fail. A
 * record holds at most one waiting script, which is answered and then forgotten by the first event
 * that lets it go, such as a stop or a free. gMovieList is the shared state, and it is null while
 * the library is closed.
 */
#include "sound/movie_library.h"

#include <cstdio>

#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "script/services.h"
#include "sound/volumes.h"
#include "system/services.h"

ListHead* gMovieList = nullptr;

namespace {

MOVMovie* movie_of(ListNode* node)
{
    // Works because link is the first member of MOVMovie; it must stay there.
    return reinterpret_cast<MOVMovie*>(node);
}

void answer_requester(MOVMovie* movie, int32_t value)
{
    if (movie->requesterSlot && movie->requesterHandle)
        SE_ReplyToCaller(movie->requesterSlot, movie->requesterHandle, value);
    // Cleared after the reply, so a later stop or free of the same movie does not answer the
    // script twice.
    movie->requesterSlot = 0;
    movie->requesterHandle = 0;
}

// The movie of the number, opened with flags 0 when it is not in the list.
MOVMovie* find_or_open(int32_t number)
{
    if (MOVMovie* movie = MOV_FindMovie(number))
        return movie;
    char name[32];
    MOV_MovieFileName(number, name, sizeof name);
    return MOV_OpenMovie(name, number, 0);
}

// MOV_PlayMovie and MOV_PlayMovieFrom: the caller waits for the end, or is answered 0 at once.
void play_movie(int32_t callerSlot, int32_t callerHandle, int32_t number, const int32_t* positions)
{
    MOVMovie* movie = gMovieList ? find_or_open(number) : nullptr;
    if (!movie) {
        SE_ReplyToCaller(callerSlot, callerHandle, 0);
        return;
    }
    if (!MOV_StartMovie(
            movie, positions[0], positions[1], positions[2], positions[3], positions[4], positions[5])) {
        MOV_FreeMovieRecord(movie);
        SE_ReplyToCaller(callerSlot, callerHandle, 0);
        return;
    }
    // An earlier waiter is let go before the new caller takes its place; the other way round the
    // new caller would be answered at once. On success the new caller gets no reply here.
    answer_requester(movie, 1);
    movie->requesterSlot = callerSlot;
    movie->requesterHandle = callerHandle;
}

bool has_end(const MOVMovie* movie)
{
    // Function 1 passes -1, -1, -1, so no end is checked and the stream runs out by itself.
    return movie->endMinutes > 0 || movie->endSeconds > 0 || movie->endMilliseconds > 0;
}

// Whether the stream's position is at or past the movie's end position.
bool past_end(const MOVMovie* movie)
{
    // The end is in milliseconds, the stream position in microseconds. An end of 1 min 2 s 500 ms
    // is 62500, reached when the position is 62500000.
    const int64_t end
        = int64_t(movie->endMinutes) * 60000 + int64_t(movie->endSeconds) * 1000 + movie->endMilliseconds;
    return MOV_StreamPosition(movie->stream) / 1000 >= end;
}

RBM* target_of(MOVMovie* movie)
{
    if (movie->flags & MOVF_TEXTURE) {
        movie->target = R3D_LockTexture(movie->textureSlot, 1);
        return movie->target;
    }
    movie->target = nullptr;
    return gDisplay ? (gDisplay->back ? gDisplay->back : gDisplay->visible) : nullptr;
}

} // namespace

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

void MOV_MovieFileName(int32_t number, char* name, size_t size)
{
    // 5 gives "mov/00005.dat" and -12 gives "T/000012.wav". Widening to long long lets the lowest
    // int32_t be negated.
    if (number >= 0)
        std::snprintf(name, size, "mov/%05d.dat", number);
    else
        std::snprintf(name, size, "T/%06lld.wav", -static_cast<long long>(number));
}

MOVMovie* MOV_FindMovie(int32_t number)
{
    if (!gMovieList)
        return nullptr;
    for (ListNode* node = SYS_FirstNode(gMovieList); node; node = SYS_NextNode(node))
        if (movie_of(node)->number == number)
            return movie_of(node);
    return nullptr;
}

MOVMovie* MOV_OpenMovie(const char* name, int32_t number, uint32_t streamFlags)
{
    if (!gMovieList)
        return nullptr;
    auto* movie = static_cast<MOVMovie*>(SYS_AllocMem(sizeof(MOVMovie), MEMF_CLEAR));
    if (!movie)
        return nullptr;
    // Flags of 0 choose by number: 2 gets texture slot 61, 1 and 3 get slot 66, all without audio;
    // 144 and 149 are voice and the rest music, both without video. Other flags are passed on as
    // given, and no slot is set.
    if (streamFlags == 0) {
        if (number == 1 || number == 2 || number == 3) {
            streamFlags = MOVF_NOAUDIO;
            movie->textureSlot = number == 2 ? 61 : 66;
            movie->flags |= MOVF_TEXTURE;
        } else if (number == 144 || number == 149) {
            streamFlags = MOVF_VOICE | MOVF_NOVIDEO;
        } else {
            streamFlags = MOVF_MUSIC | MOVF_NOVIDEO;
        }
    }
    movie->stream = MOV_OpenStream(name, streamFlags);
    if (!movie->stream) {
        SYS_FreeMem(movie, sizeof(MOVMovie));
        return nullptr;
    }
    movie->flags |= movie->stream->flags;
    SYS_AddHead(gMovieList, &movie->link);
    if (gSystemBase && (movie->flags & MOVF_VOICE))
        MOV_SetStreamVolume(movie->stream, SFX_StreamVolume(gSystemBase->voiceVolume));
    else if (gSystemBase && (movie->flags & MOVF_MUSIC))
        MOV_SetStreamVolume(movie->stream, SFX_StreamVolume(gSystemBase->musicVolume));
    movie->number = number;
    // The stream's flags were merged into this word above; clearing the bit keeps the new movie
    // idle until MOV_StartMovie.
    movie->flags &= ~MOVF_PLAYING;
    return movie;
}

int32_t MOV_StartMovie(MOVMovie* movie, int32_t fromMinutes, int32_t fromSeconds, int32_t fromMs,
    int32_t toMinutes, int32_t toSeconds, int32_t toMs)
{
    // The seek comes first, so a failure leaves the old end and flag in place. The stream does not
    // run yet: the next MOV_UpdateMovies starts it.
    if (!MOV_SeekStream(movie->stream, fromMinutes, fromSeconds, fromMs))
        return 0;
    movie->endMinutes = toMinutes;
    movie->endSeconds = toSeconds;
    movie->endMilliseconds = toMs;
    movie->flags |= MOVF_PLAYING;
    return 1;
}

int32_t MOV_StopMovieRecord(MOVMovie* movie)
{
    movie->flags &= ~MOVF_PLAYING;
    MOV_StopStream(movie->stream);
    return 1;
}

void MOV_FreeMovieRecord(MOVMovie* movie)
{
    // Must come before the free, as the record holds the script's slot and handle. After this
    // function any pointer to the movie is invalid.
    answer_requester(movie, 1);
    MOV_CloseStream(movie->stream);
    movie->stream = nullptr;
    SYS_Remove(&movie->link);
    SYS_FreeMem(movie, sizeof(MOVMovie));
}

void MOV_StopAllMovies()
{
    if (!gMovieList)
        return;
    for (ListNode* node = SYS_FirstNode(gMovieList); node; node = SYS_NextNode(node)) {
        MOVMovie* movie = movie_of(node);
        if (!(movie->flags & MOVF_PLAYING))
            continue;
        MOV_StopStream(movie->stream);
        movie->flags &= ~MOVF_PLAYING;
        answer_requester(movie, 1);
    }
}

void MOV_FreeAllMovies()
{
    if (!gMovieList)
        return;
    // Takes the head anew each time, because freeing a record unlinks it.
    while (ListNode* movie = SYS_FirstNode(gMovieList))
        MOV_FreeMovieRecord(movie_of(movie));
}

void MOV_CloseLibrary()
{
    if (!gMovieList)
        return;
    MOV_FreeAllMovies();
    SYS_FreeMem(gMovieList, sizeof(ListHead));
    gMovieList = nullptr;
}

int32_t MOV_PlayTextureMovie(const MOVTextureMovie* record, int32_t slot)
{
    MOVMovie* movie = gMovieList ? find_or_open(record->number) : nullptr;
    if (!movie || slot < 0 || slot >= kTextureSlots)
        return -1;
    movie->textureSlot = slot;
    movie->flags |= MOVF_TEXTURE;
    // No script waits for a texture movie: an earlier waiter is answered and none takes its place.
    // A failed start frees the movie, so the number returned below is read from the caller's
    // record.
    if (MOV_StartMovie(movie, record->fromMinutes, record->fromSeconds, record->fromMilliseconds,
            record->toMinutes, record->toSeconds, record->toMilliseconds))
        answer_requester(movie, 1);
    else
        MOV_FreeMovieRecord(movie);
    return record->number;
}

int32_t MOV_UpdateMovies()
{
    if (!gMovieList)
        return 1;
    ListNode* node = SYS_FirstNode(gMovieList);
    while (node) {
        MOVMovie* movie = movie_of(node);
        node = SYS_NextNode(node); // the movie may leave the list below
        if (!(movie->flags & MOVF_PLAYING))
            continue;
        RBM* target = target_of(movie);
        // A texture movie without its slot's bitmap skips the frame instead of drawing on the screen.
        int32_t r = MOV_UpdateStream(movie->stream, target);
        if ((movie->flags & MOVF_TEXTURE) && target)
            R3D_LockTexture(movie->textureSlot, 0); // uploaded again
        // r is 0 for a failed stream, 1 for one that goes on and 2 for its end. A chosen end
        // position turns 1 into 2, so both kinds of end share the code below.
        if (r == 1 && has_end(movie) && past_end(movie)) {
            MOV_StopStream(movie->stream);
            r = 2;
        }
        if (r == 2) {
            // A loop goes back to 0, not to the position the movie was started from, and a failed
            // seek drops the movie below. A movie that ends without looping stays in the list for
            // another play; number 0 also keeps its flag and its waiting script.
            if (movie->flags & MOVF_LOOP) {
                if (!MOV_SeekStream(movie->stream, 0, 0, 0))
                    r = 0;
            } else if (movie->number != 0) {
                movie->flags &= ~MOVF_PLAYING;
                answer_requester(movie, 1);
            }
        }
        if (r == 0) {
            if (movie->number != 0)
                movie->flags &= ~MOVF_PLAYING;
            MOV_FreeMovieRecord(movie);
        }
    }
    return 1;
}

int32_t MOV_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t, int32_t* args)
{
    int32_t values[kMOVArguments];
    // All seven are read whatever the function takes; function 5 uses args[1] to args[6] as its
    // two positions.
    for (int k = 0; k < kMOVArguments; ++k)
        values[k] = SE_Arg(args, k + 1); // argument 1 is the first of the script's call
    return MOV_CallFunction(callerSlot, callerHandle, index, values);
}

// Functions 1 and 5 return before the common reply at the end, since play_movie answers a failure
// itself and a success is answered later, when the movie lets its waiter go. A second reply here
// would end the script's wait too early.
int32_t MOV_CallFunction(int32_t callerSlot, int32_t callerHandle, int32_t index, const int32_t* args)
{
    if (index < 0 || index >= kMOVFunctionCount)
        return SE_AnswerError(callerSlot, callerHandle);
    const int32_t number = args[0];
    MOVMovie* movie = MOV_FindMovie(number);
    int32_t answer = 0;
    switch (index) {
    case 0:
        if (!movie) {
            char name[32];
            MOV_MovieFileName(number, name, sizeof name);
            movie = MOV_OpenMovie(name, number, static_cast<uint32_t>(args[1]));
        }
        answer = movie ? 1 : 0;
        break;
    case 1: {
        const int32_t toEnd[6] = {0, 0, 0, -1, -1, -1};
        play_movie(callerSlot, callerHandle, number, toEnd);
        return 1;
    }
    case 2:
        if (movie && movie->stream) {
            MOV_FreeMovieRecord(movie);
            answer = 1;
        }
        break;
    case 3:
        if (movie) {
            MOV_StopMovieRecord(movie);
            answer_requester(movie, 1);
            answer = 1;
        }
        break;
    case 4:
        if (movie && args[1] >= 0 && args[1] < kTextureSlots) {
            movie->textureSlot = args[1];
            movie->flags |= MOVF_TEXTURE;
            answer = 1;
        }
        break;
    case 5:
        play_movie(callerSlot, callerHandle, number, args + 1);
        return 1;
    case 6:
        // The script's rate has 100000 as normal speed, so 50000 gives 0.5. Without the movie the
        // answer is 0.
        answer = movie ? MOV_SetStreamRate(movie->stream, args[1] / 100000.0) : 0;
        break;
    case 7:
        answer = movie ? MOV_SetStreamVolume(movie->stream, SFX_StreamVolume(args[1])) : 0;
        break;
    default:
        break;
    }
    SE_ReplyToCaller(callerSlot, callerHandle, answer);
    return 1;
}
