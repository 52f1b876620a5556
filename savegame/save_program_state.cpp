/*
 * Carries the clock, the two wait lists, the sound channels and modules and the CD request between
 * the live bases and a save file. Capture copies the live state into a SaveProgramState, write and
 * parse turn that record into tagged bytes and back, and apply puts it into the bases. Write and
 * parse must keep the same order and widths, because the file holds no lengths to resynchronise
 * by. Requesters whose sound cannot go on are collected as replies for the caller to send later,
 * when their tasks exist.
 */
#include "savegame/save_program_state.h"

#include <cstring>

#include "savegame/save_stream.h"
#include "script/services.h"
#include "system/services.h"

// Nothing here interprets this word: it is saved, and a load replaces it with the file's value, so
// the next save passes that on.
int16_t gSaveSoundExtraWord = 76;

namespace {
// Due time, handle and object take 4 bytes each, slot and flags 2 each: 12 + 4 = 16. It must
// follow write_waits, since getCount is given it as the size of one record.
constexpr uint32_t kWaitRecordBytes = 16;
constexpr uint32_t kMaxSavedWaits = 0xffff; // the reader's loop counter is 16 bits
// The last valid second, 8 h 59 min 59 s, which fits the clock's 16-bit field. In milliseconds the
// limit is 32,399,999.
constexpr int32_t kLastClockSecond = 32399;

// Slot 0 passes, as it must: a free channel's zeroed record has requester slot 0.
bool valid_slot(int32_t slot)
{
    return slot >= 0 && slot < kLibrarySlotCount;
}

void capture_waits(const ListHead& list, std::vector<SaveWaitRecord>* out)
{
    out->clear();
    for (ListNode* n = SYS_FirstNode(&list); n; n = SYS_NextNode(n)) {
        // The cast holds only while the link is the first member of WaitNode.
        const auto* node = reinterpret_cast<const WaitNode*>(n);
        out->push_back({static_cast<uint32_t>(node->dueTime), node->handle, node->object,
            static_cast<uint16_t>(node->slot), node->flags});
    }
}

void write_waits(SaveWriter& out, const char* tag, const std::vector<SaveWaitRecord>& waits)
{
    out.putTag(tag);
    out.put32(static_cast<uint32_t>(waits.size()));
    for (const SaveWaitRecord& w : waits) {
        out.put32(w.due);
        out.putI32(w.handle);
        out.putI32(w.object);
        out.put16(w.slot);
        out.put16(w.flags);
    }
}

bool parse_waits(SaveReader& in, const char* tag, std::vector<SaveWaitRecord>* waits)
{
    if (!in.expectTag(tag))
        return false;
    // The count is limited before the loop, and the loop also ends at the first failed read. A
    // record with a bad slot is still added, but the false result makes the whole list void.
    const uint32_t count = in.getCount(kMaxSavedWaits, kWaitRecordBytes);
    waits->clear();
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
        SaveWaitRecord w {};
        w.due = in.get32();
        w.handle = in.getI32();
        w.object = in.getI32();
        w.slot = in.get16();
        w.flags = in.get16();
        if (!valid_slot(w.slot))
            in.fail();
        waits->push_back(w);
    }
    return in.ok();
}

// Appends in saved order and does not clear the list first. When no node is left it returns false
// with the earlier ones already linked, which the caller has to tear down.
bool apply_waits(ListHead* list, const std::vector<SaveWaitRecord>& waits)
{
    for (const SaveWaitRecord& w : waits) {
        WaitNode* node = SYS_TakeWaitNode();
        if (!node)
            return false;
        node->slot = static_cast<int16_t>(w.slot);
        node->handle = w.handle;
        node->dueTime = static_cast<int32_t>(w.due);
        node->object = w.object;
        // The pool bit tells where this node came from, so the node keeps its own and the saved
        // one is dropped. Taking the saved bit would describe the node of the earlier run.
        node->flags = static_cast<uint16_t>(node->flags | (w.flags & ~WAITF_POOL));
        SYS_AddTail(list, &node->link);
    }
    return true;
}

// The pair -1, -1 means no end by time. One -1 alone is refused: -1 with 500 fails the test for a
// second of at least 0.
bool valid_end(int16_t second, int16_t millisecond)
{
    if (second == -1 && millisecond == -1)
        return true;
    return second >= 0 && second <= kLastClockSecond && millisecond >= 0 && millisecond <= 999;
}

// Uses the static description when the system base is missing or has none, so the result is never
// null.
SystemDescription* description()
{
    return gSystemBase && gSystemBase->description ? gSystemBase->description : &gSystemDescription;
}
} // namespace

// The record starts zeroed, so a base that does not exist is saved as zeros and the layout stays
// the same.
void SAV_CaptureProgramState(SaveProgramState* state)
{
    *state = {};
    if (const SystemBase* system = gSystemBase) {
        state->clockSeconds = system->clockSeconds;
        state->clockMilliseconds = system->clockMilliseconds;
        state->frameDelay = system->frameDelay;
        state->gameTime = system->gameTime;
        state->musicVolume = static_cast<uint16_t>(system->musicVolume);
    }
    if (const ProgramBase* program = gProgramBase) {
        state->baseSeconds = program->clockSeconds;
        state->baseMilliseconds = program->clockMilliseconds;
        state->engineFlags = static_cast<uint16_t>(program->engineFlags);
        state->answerWord = static_cast<uint16_t>(program->answerFlags);
        capture_waits(program->timedWaits, &state->timedWaits);
        capture_waits(program->startWaits, &state->startWaits);
    }
    if (const SoundEffectBase* sound = gSoundEffectBase) {
        for (int c = 0; c < kSavedChannels; ++c)
            if (sound->channels[c])
                state->channels[c] = *sound->channels[c];
        // The pending request takes the extra record behind the last channel, at index
        // kSavedChannels.
        if (sound->pending)
            state->channels[kSavedChannels] = *sound->pending;
        state->currentModule = sound->currentModule;
        // Slots count from 1, because 0 in currentModule means that no module plays. Unloaded
        // slots are left out, so each record carries its slot number.
        for (uint16_t slot = 1; slot <= kModuleSlots; ++slot) {
            const SFXModuleSlot& module = sound->modules[slot];
            if (module.loaded)
                state->modules.push_back({slot, module.name ? module.name : "", module.attributes});
        }
        state->cdRequest = sound->cdRequest;
    }
    state->channelCount = kSavedChannels;
    state->wordBeforeChannelCount = description()->reserved;
    state->extraWord = gSaveSoundExtraWord;
}

// The clock is widened to two 32-bit words here, while the program base's pair is written as
// 16-bit words; the parser reads each in its own width.
void SAV_WriteProgramState(SaveWriter& out, const SaveProgramState& s)
{
    out.putTag("SYSB");
    out.putI32(s.clockSeconds);
    out.putI32(s.clockMilliseconds);
    out.put32(s.frameDelay);
    out.put32(s.gameTime);
    out.putTag("PROB");
    out.putI16(s.baseSeconds);
    out.putI16(s.baseMilliseconds);
    out.put16(s.engineFlags);
    out.put16(s.answerWord);
    write_waits(out, "PDEL", s.timedWaits);
    write_waits(out, "PDEW", s.startWaits);

    out.putTag("SFXA");
    for (const SFXChannel& c : s.channels) {
        out.putI32(c.requesterSlot);
        out.putI32(c.requesterHandle);
        out.putI16(c.endSecond);
        out.putI16(c.endMillisecond);
        out.putI16(c.priority);
        out.put16(c.bufferIndex);
        out.putI32(c.sampleId);
    }
    out.putTag("SFXB");
    out.putI16(s.currentModule);
    out.put16(s.musicVolume);
    out.putI16(s.channelCount);
    out.putI16(s.wordBeforeChannelCount);
    out.putI16(s.extraWord);
    out.putTag("SFXC");
    out.put16(static_cast<uint16_t>(s.modules.size()));
    for (const SaveModuleRecord& m : s.modules) {
        out.put16(m.slot);
        // The length leaves out the terminating zero but the bytes include it: "abc" is written as
        // length 3 and 4 bytes.
        out.put16(static_cast<uint16_t>(m.name.size()));
        out.putBytes(m.name.c_str(), m.name.size() + 1);
        out.put16(m.attributes);
    }
    out.putTag("SFXM");
    out.putI32(s.cdRequest.slot);
    out.putI32(s.cdRequest.handle);
    out.putI32(s.cdRequest.track);
    out.putTag("SFXD");
}

bool SAV_ParseProgramState(SaveReader& in, SaveProgramState* s)
{
    *s = {};
    if (!in.expectTag("SYSB"))
        return false;
    // Read into 32-bit locals so that the range is tested before narrowing. Cast first, 65541
    // would pass as second 5.
    const int32_t seconds = in.getI32();
    const int32_t milliseconds = in.getI32();
    s->frameDelay = in.get32();
    s->gameTime = in.get32();
    if (seconds < 0 || seconds > kLastClockSecond || milliseconds < 0 || milliseconds > 999
        || s->gameTime > static_cast<uint32_t>(kLastClockSecond) * 1000 + 999)
        in.fail();
    s->clockSeconds = static_cast<int16_t>(seconds);
    s->clockMilliseconds = static_cast<int16_t>(milliseconds);
    if (!in.expectTag("PROB"))
        return false;
    s->baseSeconds = in.getI16();
    s->baseMilliseconds = in.getI16();
    s->engineFlags = in.get16();
    s->answerWord = in.get16();
    if (!parse_waits(in, "PDEL", &s->timedWaits) || !parse_waits(in, "PDEW", &s->startWaits))
        return false;

    if (!in.expectTag("SFXA"))
        return false;
    for (SFXChannel& c : s->channels) {
        c.requesterSlot = in.getI32();
        c.requesterHandle = in.getI32();
        c.endSecond = in.getI16();
        c.endMillisecond = in.getI16();
        c.priority = in.getI16();
        c.bufferIndex = in.get16();
        c.sampleId = in.getI32();
        // in.fail() does not leave the loop; the remaining channels are read and the failure shows
        // in the function's result.
        if (!valid_slot(c.requesterSlot) || !valid_end(c.endSecond, c.endMillisecond))
            in.fail();
    }
    if (!in.expectTag("SFXB"))
        return false;
    s->currentModule = in.getI16();
    s->musicVolume = in.get16();
    s->channelCount = in.getI16();
    s->wordBeforeChannelCount = in.getI16();
    s->extraWord = in.getI16();
    // 0 is allowed and means that no module is current.
    if (s->currentModule < 0 || s->currentModule > kModuleSlots)
        in.fail();
    if (!in.expectTag("SFXC"))
        return false;
    // This count has no limit of its own beyond 16 bits; a file that ends early stops the loop
    // through in.ok().
    const uint16_t modules = in.get16();
    for (uint16_t i = 0; i < modules && in.ok(); ++i) {
        SaveModuleRecord m {};
        m.slot = in.get16();
        const uint16_t length = in.get16();
        // One more byte for the zero. The sum is made as size_t, so a length of 65535 gives 65536
        // and does not wrap to 0.
        std::string name(static_cast<size_t>(length) + 1, '\0');
        in.getBytes(name.data(), name.size());
        m.name = name.c_str(); // up to the first zero
        m.attributes = in.get16();
        // SAV_ApplyProgramState uses the slot as an index into the module table, so a bad one must
        // not get past this point.
        if (m.slot < 1 || m.slot > kModuleSlots)
            in.fail();
        s->modules.push_back(std::move(m));
    }
    if (!in.expectTag("SFXM"))
        return false;
    s->cdRequest.slot = in.getI32();
    s->cdRequest.handle = in.getI32();
    s->cdRequest.track = in.getI32();
    if (!valid_slot(s->cdRequest.slot))
        in.fail();
    return in.expectTag("SFXD") && in.ok();
}

// Needs a state that parsed completely, since it tests no ranges itself. False means that the wait
// nodes ran out.
bool SAV_ApplyProgramState(const SaveProgramState& s, std::vector<SaveReply>* replies)
{
    if (SystemBase* system = gSystemBase) {
        system->clockSeconds = s.clockSeconds;
        system->clockMilliseconds = s.clockMilliseconds;
        system->frameDelay = s.frameDelay;
        system->gameTime = s.gameTime;
    }
    if (ProgramBase* program = gProgramBase) {
        program->clockSeconds = s.baseSeconds;
        program->clockMilliseconds = s.baseMilliseconds;
        program->engineFlags = s.engineFlags;
        program->answerFlags = s.answerWord;
        if (!apply_waits(&program->timedWaits, s.timedWaits)
            || !apply_waits(&program->startWaits, s.startWaits))
            return false;
    }
    SoundEffectBase* sound = gSoundEffectBase;
    if (!sound)
        return true;
    for (int c = 0; c < kSavedChannels; ++c) {
        SFXChannel channel = s.channels[c];
        // A channel that never ends by time cannot go on without its sound: it comes back free.
        if (channel.endSecond == -1 && channel.endMillisecond == -1) {
            // The requester would wait for ever for a sound that is gone, so it is owed the answer
            // 0. It is queued, not sent, because its task is not restored yet.
            if (channel.requesterSlot || channel.requesterHandle)
                replies->push_back({channel.requesterSlot, channel.requesterHandle, 0});
            channel = {};
        }
        if (sound->channels[c])
            *sound->channels[c] = channel;
    }
    if (sound->pending)
        *sound->pending = s.channels[kSavedChannels];
    sound->currentModule = s.currentModule;
    // The channel count stays the description's own: the channel records are fixed at 32.
    description()->reserved = s.wordBeforeChannelCount;
    gSaveSoundExtraWord = s.extraWord;
    const bool soundOff = gSystemBase && (gSystemBase->audioFlags & AUDF_MUSIC_OFF);
    for (const SaveModuleRecord& m : s.modules) {
        SFX_LoadMOD(0, m.slot, m.name.c_str());
        // Attributes are set only after loading and only in a slot that now holds a module; with
        // the music switched off they are left alone.
        if (!soundOff && sound->modules[m.slot].loaded)
            sound->modules[m.slot].attributes = m.attributes;
    }
    sound->cdRequest = s.cdRequest;
    // Only a request with both slot and handle has someone waiting. If the track does not start,
    // that task is owed 0 and the request is cleared, so it is not answered a second time.
    if (s.cdRequest.slot && s.cdRequest.handle && !CD_StartTrack(s.cdRequest.track)) {
        replies->push_back({s.cdRequest.slot, s.cdRequest.handle, 0});
        sound->cdRequest.slot = sound->cdRequest.handle = 0;
    }
    // Comes after the loading loop, because the current module must be in its slot before it can
    // play.
    if (sound->currentModule) {
        SFX_PlayMOD(0, 0, sound->currentModule);
        if (gSystemBase)
            SFX_SetMODVolume(static_cast<int16_t>(gSystemBase->musicVolume));
    }
    return true;
}
