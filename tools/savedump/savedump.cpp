/*
 * Prints a parsed save as plain text, one line for a group heading and indented lines for records
 * below it. The entry point parses the bytes against the given program, then passes the program,
 * script, 3D and world parts to one helper each, in that order, and ends with the view line and a
 * closing tag. The helpers share nothing but the output string, to which they append, so the order
 * of the calls is the order of the text. Some groups are shown as counts without their contents.
 */
#include "tools/savedump/savedump.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "savegame/save_game.h"
#include "savegame/save_stream.h"

namespace savedump {
namespace {
// Formats one line printf-style and adds the newline itself, so formats carry none. The buffer
// holds 511 characters and the terminator; vsnprintf cuts longer text there, and the newline still
// follows.
void line(std::string* out, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *out += text;
    *out += '\n';
}

// Prints clocks, pending waits and sound state. Wait lists and modules get a count line first, so
// an empty list still leaves a visible group.
void dump_program_state(const SaveProgramState& s, std::string* out)
{
    line(out, "SYSB clock %d s %d ms, frame delay %u ms, game time %u ms", s.clockSeconds,
        s.clockMilliseconds, s.frameDelay, s.gameTime);
    line(out, "PROB clock %d s %d ms, engine flags 0x%04x, answer word 0x%04x", s.baseSeconds,
        s.baseMilliseconds, s.engineFlags, s.answerWord);
    // The two wait lists have the same record type, so one loop prints both, each under its own
    // tag.
    for (const auto& [tag, waits] : {std::pair {"PDEL", &s.timedWaits}, std::pair {"PDEW", &s.startWaits}}) {
        line(out, "%s %zu waits", tag, waits->size());
        for (const SaveWaitRecord& w : *waits)
            line(out, "  due %u, slot %u handle %d, object %d, flags 0x%x", w.due, w.slot, w.handle, w.object,
                w.flags);
    }
    line(out, "SFXA");
    // The bound is inclusive: the entry at index kSavedChannels, after the real channels, holds
    // the pending request and is labelled so.
    for (int c = 0; c <= kSavedChannels; ++c) {
        const SFXChannel& ch = s.channels[c];
        // An entry whose priority and requester words are all zero is left out, even if it still
        // carries a sample id.
        if (ch.priority || ch.requesterSlot || ch.requesterHandle)
            line(out, "  %s %d: sample %d, priority %d, ends %d s %d ms, buffer %u, requester %d/%d",
                c == kSavedChannels ? "pending" : "channel", c, ch.sampleId, ch.priority, ch.endSecond,
                ch.endMillisecond, ch.bufferIndex, ch.requesterSlot, ch.requesterHandle);
    }
    line(out, "SFXB module %d, music volume %u, channels %d", s.currentModule, s.musicVolume, s.channelCount);
    line(out, "SFXC %zu modules", s.modules.size());
    for (const SaveModuleRecord& m : s.modules)
        line(out, "  slot %u \"%s\" attributes 0x%x", m.slot, m.name.c_str(), m.attributes);
    line(out, "SFXM CD request %d/%d track %d", s.cdRequest.slot, s.cdRequest.handle, s.cdRequest.track);
}

// Prints the script machine's saved state. Globals and strings appear with their values, while
// arrays, tables and dynamic objects are reduced to ids and sizes, and static objects and texts to
// counts.
void dump_script_state(const SaveScriptState& s, std::string* out)
{
    // The remark about the check word appears only on a mismatch; the rest of the group is printed
    // either way.
    line(out, "STOR location %d, %d globals, program time 0x%08x, save flags 0x%x%s", s.location,
        s.globalCount, static_cast<uint32_t>(s.programTime), s.saveFlags,
        s.checksMatch ? "" : " (a check word differs)");
    line(out, "  last ids: object %d, array %d, table %d, task %d, string %d", s.lastIds[SLI_OBJECT],
        s.lastIds[SLI_ARRAY], s.lastIds[SLI_TABLE], s.lastIds[SLI_TASK], s.lastIds[SLI_STRING]);
    // This runs over the values actually held in the list, not over the count printed in the
    // heading.
    for (size_t k = 0; k < s.globals.size(); ++k)
        line(out, "  global %zu = %d", k, s.globals[k]);
    line(out, "OBJE %zu static objects with variables", s.objects.size());
    line(out, "INST %zu dynamic objects", s.dynamicObjects.size());
    for (const SaveDynamicObject& o : s.dynamicObjects)
        line(out, "  object %d of %d, %zu cells", o.id, o.classId, o.cells.size());
    line(out, "TASK %zu tasks", s.tasks.size());
    for (const SaveTask& t : s.tasks)
        line(out, "  task %d: state %d, pc %d, sp %d of %d, self %d, answer %d/%d", t.id, t.state, t.pc, t.sp,
            t.stackSize, t.selfId, t.answerSlot, t.answerHandle);
    line(out, "ARRA %zu arrays", s.arrays.size());
    for (const SaveArray& a : s.arrays)
        line(out, "  array %d, length %d", a.id, a.length);
    line(out, "DSTR %zu strings", s.strings.size());
    for (const SaveString& str : s.strings)
        line(out, "  string %d \"%s\"", str.id, str.text.c_str());
    line(out, "TABL %zu tables", s.tables.size());
    for (const SaveTable& t : s.tables)
        line(out, "  table %d, %zu pairs", t.id, t.pairs.size());
    line(out, "TEXT %zu texts", s.texts.size());
}

// Shared by the unattached records and the records of each scene. The caller prints the heading
// with the count.
void dump_instances(const std::vector<SaveInstance>& records, std::string* out)
{
    // The last three text arguments are the opening separator and quote, the name, and the closing
    // quote. All three are empty for a nameless record, so its line ends after the body number.
    for (const SaveInstance& r : records)
        line(out, "  instance %d: parent %d, scene %d, %d children, flags 0x%x, body %d%s%s%s",
            r.words[SIW_ID], r.words[SIW_PARENT], r.words[SIW_SCENE], r.words[SIW_CHILD_COUNT],
            r.words[SIW_FLAGS], r.words[SIW_BODY], r.name.empty() ? "" : ", \"", r.name.c_str(),
            r.name.empty() ? "" : "\"");
}

// Prints the 3D state: unattached instances first, then each scene followed directly by its own
// instances, then takes and movies.
void dump_b3d(const SaveB3D& s, std::string* out)
{
    line(out, "B3D  base word 0x%x, %zu scenes, %zu takes", s.baseWord, s.scenes.size(), s.takes.size());
    line(out, "INST %zu unattached records", s.unattached.size());
    dump_instances(s.unattached, out);
    for (const SaveScene& scene : s.scenes) {
        // The near value is printed as its raw numerator over 65536, so 32768 reads as one half
        // and no rounding hides a difference between two saves.
        line(out, "SCEN scene %d: flags 0x%x, camera %d, focus %d, near %d/65536, %zu records", scene.id,
            scene.flags, scene.cameraId, scene.focus, scene.nearValue, scene.trees.size());
        dump_instances(scene.trees, out);
    }
    for (const SaveTake& t : s.takes)
        line(out, "TAKE take %d: cut %d, scene %d, camera %d, %zu actors", t.id, t.cutNumber, t.sceneId,
            t.cameraId, t.actors.size());
    line(out, "MOVA %zu movies", s.movies.size());
    for (const SaveMovie& m : s.movies)
        line(out, "  movie %d, flags 0x%x, texture slot %d", m.number, m.flags, m.textureSlot);
}

// Prints the galaxy, sector, objects, effects and instruments. Fixed word arrays are read through
// index constants, apart from the galaxy words, which are picked by number.
void dump_world(const SaveWorld& s, std::string* out)
{
    line(out, "GALA initialised %d, built %d, static data %d", s.galaxyWords[0], s.galaxyWords[1],
        s.galaxyWords[3]);
    line(out, "SECT shown %d, running %d, %d top-level objects, player %d, camera %d",
        s.sectorWords[SSW_SHOWN], s.sectorWords[SSW_RUNNING], s.sectorWords[SSW_TOP_LEVEL],
        s.sectorWords[SSW_PLAYER], s.sectorWords[SSW_CAMERA]);
    line(out, "OBJE %zu objects", s.objects.size());
    // The type word packs two numbers: bits 16 to 23 are the class and the low 16 bits a signed
    // subtype. A word of 0x0012FFFE prints as class 18 subtype -2; the cast to int16_t is what
    // keeps the subtype's sign.
    for (const SaveObject& o : s.objects)
        line(out, "  object %d: class %d subtype %d, container %d, instance %d%s%s%s", o.words[SOW_ID],
            (o.words[SOW_TYPE] >> 16) & 0xff, static_cast<int16_t>(o.words[SOW_TYPE] & 0xffff),
            o.words[SOW_CONTAINER], o.words[SOW_INST], o.name.empty() ? "" : ", \"", o.name.c_str(),
            o.name.empty() ? "" : "\"");
    line(out, "LOGO %s", s.logo ? "a personal logo" : "none");
    line(out, "EXPL %zu explosions, %zu smoke instances", s.explosions.size(), s.smokes.size());
    line(out, "STAR spotlight %d, %d particles", s.dustSpotlight, s.dustCount);
    const int32_t* w = s.instruments;
    int shown = 0;
    // Adds up the shown words themselves, which gives the number of visible elements as long as
    // each word is 0 or 1.
    for (const auto& slot : s.hud)
        shown += slot[SHW_SHOWN];
    line(out, "INS  lock state %d, target %d, camera %d, slide %d at %d, message %d, nav map %d",
        w[INW_LOCK_STATE], w[INW_TARGET], w[INW_CAMERA], w[INW_SLIDE_STATE], w[INW_SLIDE_POS],
        w[INW_MESSAGE_STATE], w[INW_NAV_MAP_STATE]);
    line(out, "INS3 %d of %d elements shown", shown, kSaveHudSlots);
}
} // namespace

// Parses the whole file before printing anything, so a failed parse yields one line with the
// file's size and no partial groups. The program has to be the one of the save's location, because
// the parser reads the file against it.
std::string dump(std::span<const uint8_t> bytes, const StoryBase& program)
{
    // The game is held on the heap, which keeps the large parsed structure off the stack.
    auto game = std::make_unique<SaveGame>();
    std::string out;
    if (!SAV_ParseGame(bytes, program, game.get())) {
        line(&out, "not a save file of this program, or a damaged one (%zu bytes)", bytes.size());
        return out;
    }
    const SaveHeader& h = game->header;
    line(&out, "%s location %d, program time 0x%08x, sector %d, age %d", h.oldForm ? "KSAV" : "KSA2",
        h.location, static_cast<uint32_t>(h.programTime), h.currentSector, h.gameAge);
    dump_program_state(game->program, &out);
    dump_script_state(game->script, &out);
    dump_b3d(game->b3d, &out);
    dump_world(game->world, &out);
    std::string scenes;
    // Each id brings its own leading blank, so scenes 3 and 7 print as "scenes 3 7" and an empty
    // list leaves just "scenes".
    for (int32_t id : game->view.scenes)
        scenes += " " + std::to_string(id);
    line(&out, "STL1 scenes%s, take %d, cut %d", scenes.c_str(), game->view.take, game->view.cut);
    line(&out, "/KSA");
    return out;
}

} // namespace savedump
