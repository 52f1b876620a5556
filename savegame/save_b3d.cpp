/*
 * Moves the 3D engine's instances, scenes, takes and movies between live memory and the save file,
 * in separate steps for each direction. Capturing turns pointers into ids in plain structs and
 * writing puts those into the stream; parsing fills the same structs and checks them without
 * touching the engine, and applying builds live records from them. Instance trees travel as flat
 * pre-order lists whose child counts give the shape. Applying makes all records first and turns
 * ids back into pointers afterwards, since a record may refer to one that comes later. The view
 * slots follow the same four steps and have to be applied after the scenes and takes they name.
 */
#include "savegame/save_b3d.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "engine3d/services.h"
#include "savegame/save_stream.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"

namespace {
// The fixed part of a record, without the name that may follow. Parsing divides the bytes left by
// this and the next sizes to bound a count before it allocates or loops.
constexpr uint32_t kInstanceBytes = 4 * kSaveInstanceWords;
// Eleven 32-bit words, 11 * 4 = 44; the tag and the trees behind them are not included.
constexpr uint32_t kSceneBytes = 44;
// Nine words; the actor ids that follow are bounded separately.
constexpr uint32_t kTakeBytes = 36;
constexpr uint32_t kMovieBytes = 56;
constexpr int kReservedHeaderWords = 8;
// Limits the stack in parse_trees, and with it how deep the recursion of a later capture_tree can
// go on a tree nested that way.
constexpr size_t kMaxTreeDepth = 256;
// State of the running session that a loaded record can't have. It is masked out both when
// capturing and when making a record, so a file that carries these bits has no effect.
constexpr uint32_t kUnsavedFlags = B3DF_SOUND_PLAYING | B3DF_UPLOADED;

int32_t id_of(const B3DInstance* record)
{
    return record ? record->id : 0;
}

int32_t cut_number(const J3DCut* cut)
{
    return cut ? cut->cutNumber : 0;
}

// Appends the record and then its whole subtree, parent before children. parse_trees and
// count_trees depend on this order, because only the child count tells where a subtree ends.
void capture_tree(const B3DInstance* r, std::vector<SaveInstance>* out)
{
    // Zeroed, so words not set below are written as 0.
    SaveInstance s {};
    int32_t* w = s.words;
    int32_t children = 0;
    for (ListNode* n = SYS_FirstNode(&r->children); n; n = SYS_NextNode(n))
        ++children;
    w[SIW_ID] = r->id;
    w[SIW_CHILD_COUNT] = children;
    w[SIW_PARENT] = id_of(r->parent);
    w[SIW_SCENE] = r->scene ? r->scene->id : 0;
    std::memcpy(w + SIW_POSITION, r->position, 12);
    std::memcpy(w + SIW_ROTATION, r->rotation, 36);
    w[SIW_SIZE] = r->size;
    std::memcpy(w + SIW_WORLD_POSITION, r->worldPosition, 12);
    std::memcpy(w + SIW_WORLD_ROTATION, r->worldRotation, 36);
    std::memcpy(w + SIW_VIEW_POSITION, r->viewPosition, 12);
    std::memcpy(w + SIW_VELOCITY, r->velocity, 12);
    std::memcpy(w + SIW_VIEW_VELOCITY, r->viewVelocity, 12);
    w[SIW_SOUND_DISTANCE_KEY] = r->soundDistanceKey;
    w[SIW_SOUND_VOLUME] = r->soundVolume;
    w[SIW_APPLIED_SOUND_VOLUME] = r->appliedSoundVolume;
    w[SIW_FLAGS] = static_cast<int32_t>(r->flags & ~kUnsavedFlags);
    w[SIW_BODY] = r->bodyNumber;
    w[SIW_SOUND] = r->soundNumber;
    // The sound channel is not kept: -1 goes with the cleared playing flag.
    w[SIW_CHANNEL] = -1;
    w[SIW_DETAIL] = r->detailLevel;
    for (int k = 0; k < 3; ++k)
        w[SIW_LIGHT_COLOR + k] = r->lightColor[k];
    w[SIW_CHAIN] = id_of(r->attachedChain);
    w[SIW_CHAIN_LINK] = id_of(r->chainLink);
    w[SIW_LIGHT_RANGE] = r->lightRange;
    std::memcpy(w + SIW_ATTENUATION, r->lightAttenuation, 12);
    w[SIW_GLOW_BODY] = r->glowBody;
    w[SIW_WORLD_MARKS] = r->worldMarks;
    w[SIW_FLARE_VISIBILITY] = r->flareVisibility;
    w[SIW_OVERRIDE_EFFECT] = r->overrideEffect;
    // The length counts the closing zero, so a null name gives 0 and an empty one gives 1, and the
    // two stay distinct through a load. A name of five letters gives 6.
    if (r->name) {
        s.name = r->name;
        w[SIW_NAME_LENGTH] = static_cast<int32_t>(s.name.size() + 1);
    }
    int32_t* job = w + SIW_JOB;
    job[SJW_CURRENT_KEY] = r->job.currentKey;
    job[SJW_NEXT_KEY] = r->job.nextKey;
    job[SJW_TIME_INTO_KEY] = r->job.timeIntoKey;
    job[SJW_SEGMENT_END] = r->job.segmentEnd;
    job[SJW_FLAGS] = static_cast<int32_t>(r->job.flags);
    std::memcpy(job + SJW_ORIENTATION, r->job.orientation, 16);
    std::memcpy(job + SJW_POSITION_CONTROL, r->job.positionControl, 24);
    std::memcpy(job + SJW_TARGET_CONTROL, r->job.targetControl, 24);
    job[SJW_WAITING_SLOT] = r->job.waitingSlot;
    job[SJW_WAITING_HANDLE] = r->job.waitingHandle;
    // Cuts are saved by number and loaded again by it; 0 stands for no cut.
    w[SIW_JOB_CUT] = cut_number(r->job.cut);
    w[SIW_JOB_ROW] = r->job.row;
    out->push_back(std::move(s));
    for (ListNode* n = SYS_FirstNode(&r->children); n; n = SYS_NextNode(n))
        capture_tree(B3D_InstOf(n), out);
}

// The lens-flare check's camera and probe: the engine makes its own again after a load.
bool engine_own(const B3DInstance* record)
{
    // The check scene may not exist yet, so it is tested before its camera is read.
    const B3DBase* base = gB3DBase;
    return record == base->flareProbe || (base->flareCheckScene && record == base->flareCheckScene->camera);
}

// Only the roots are tested: leaving out a root leaves out everything below it.
void capture_list(const ListHead& list, std::vector<SaveInstance>* out)
{
    for (ListNode* n = SYS_FirstNode(&list); n; n = SYS_NextNode(n))
        if (!engine_own(B3D_InstOf(n)))
            capture_tree(B3D_InstOf(n), out);
}

// Recovers the number of roots from the flat list. With child counts 2, 0, 0, 0 the first record
// starts a tree and leaves two pending, the next two use those up, and the fourth finds none
// pending and starts a second tree: the result is 2.
int32_t count_trees(const std::vector<SaveInstance>& records)
{
    // Each tree's root is followed by its whole subtree.
    int32_t trees = 0;
    // 64 bits wide, so that adding up many 32-bit child counts can't overflow.
    int64_t pending = 0;
    for (const SaveInstance& r : records) {
        if (pending == 0)
            ++trees;
        else
            --pending;
        pending += r.words[SIW_CHILD_COUNT];
    }
    return trees;
}

// The name bytes follow their record only if its length word is above 0, and include the closing
// zero, which is what parse_trees expects to find.
void write_records(SaveWriter& out, const std::vector<SaveInstance>& records)
{
    for (const SaveInstance& r : records) {
        for (int32_t w : r.words)
            out.putI32(w);
        if (r.words[SIW_NAME_LENGTH] > 0)
            out.putBytes(r.name.c_str(), r.name.size() + 1);
    }
}

// `trees` instance trees in pre-order.
bool parse_trees(SaveReader& in, uint32_t trees, std::vector<SaveInstance>* out)
{
    // A stack of how many siblings are still to be read on each level, used in place of recursion.
    // One tree whose root has two leaves goes {1}, {0}, {0,2}, {0,1}, {0,0}, after which both
    // levels are popped and the loop ends.
    std::vector<uint32_t> pending {trees};
    // The callers have already bounded the tree count by the bytes left, so this can't ask for
    // more than the file could fill.
    out->reserve(out->size() + trees);
    while (!pending.empty() && in.ok()) {
        // A finished level is popped only here, so a parent's entry may stand at 0 while its
        // children are read above it.
        if (pending.back() == 0) {
            pending.pop_back();
            continue;
        }
        --pending.back();
        if (in.left() < kInstanceBytes) {
            in.fail();
            break;
        }
        SaveInstance r {};
        for (int32_t& w : r.words)
            w = in.getI32();
        const int32_t children = r.words[SIW_CHILD_COUNT];
        const int32_t nameLength = r.words[SIW_NAME_LENGTH];
        // Negative values are tested before the casts to unsigned. A child needs at least one full
        // fixed record, so a count above the bytes left divided by that size can't be true, and
        // neither can a name longer than the rest of the file.
        if (children < 0 || static_cast<uint32_t>(children) > in.left() / kInstanceBytes || nameLength < 0
            || static_cast<uint32_t>(nameLength) > in.left()) {
            in.fail();
            break;
        }
        if (nameLength > 0) {
            std::string name(static_cast<size_t>(nameLength), '\0');
            in.getBytes(name.data(), name.size());
            // A stored length of 10 with the bytes "abc" and a zero at the front becomes the name
            // "abc" with length 4.
            r.name = name.c_str(); // up to the first zero, which the length then counts
            r.words[SIW_NAME_LENGTH] = static_cast<int32_t>(r.name.size() + 1);
        }
        out->push_back(std::move(r));
        if (children > 0) {
            // The first entry counts the roots, so a tree may have at most 257 levels. A record
            // without children pushes nothing and is accepted on the deepest level.
            if (pending.size() > kMaxTreeDepth) {
                in.fail();
                break;
            }
            pending.push_back(static_cast<uint32_t>(children));
        }
    }
    return in.ok();
}

// Unique ids, and parent references that end at a record without a parent.
bool check_instances(const SaveB3D& s)
{
    // Maps each instance id to its parent id across the unattached list and all scenes together,
    // because they share one id table once applied. The emplace fails on an id already seen, which
    // rejects the file.
    std::map<int32_t, int32_t> parents;
    auto add = [&](const std::vector<SaveInstance>& records) {
        for (const SaveInstance& r : records)
            if (r.words[SIW_ID] < 1 || r.words[SIW_ID] > kMaxId
                || !parents.emplace(r.words[SIW_ID], r.words[SIW_PARENT]).second)
                return false;
        return true;
    };
    if (!add(s.unattached))
        return false;
    for (const SaveScene& scene : s.scenes)
        if (!add(scene.trees))
            return false;
    // Follows the parents upwards from each record. Meeting the record itself is a cycle; a cycle
    // further up that doesn't contain it is caught by the step count, which can't exceed the
    // number of records on a straight path. A parent id that isn't in the file ends the walk like
    // 0 does. Without this check relink could tie records into a ring with no root, and a walk
    // over it would not end.
    for (const auto& [id, parent] : parents) {
        int32_t at = parent;
        for (size_t steps = 0; at != 0; ++steps) {
            if (at == id || steps > parents.size())
                return false;
            auto found = parents.find(at);
            at = found == parents.end() ? 0 : found->second;
        }
    }
    return true;
}

// Builds a live record from the saved words, enters it in the id table and puts it on the
// unattached list. Parent and scene stay null until relink, when all records exist. Changes to the
// fields copied here have to be mirrored in capture_tree.
B3DInstance* make_instance(const SaveInstance& s)
{
    auto* r = static_cast<B3DInstance*>(B3D_AllocMem(sizeof(B3DInstance), MEMF_CLEAR));
    if (!r)
        return nullptr;
    const int32_t* w = s.words;
    SYS_InitList(&r->children);
    r->id = w[SIW_ID];
    std::memcpy(r->position, w + SIW_POSITION, 12);
    std::memcpy(r->rotation, w + SIW_ROTATION, 36);
    r->size = w[SIW_SIZE];
    std::memcpy(r->worldPosition, w + SIW_WORLD_POSITION, 12);
    std::memcpy(r->worldRotation, w + SIW_WORLD_ROTATION, 36);
    std::memcpy(r->viewPosition, w + SIW_VIEW_POSITION, 12);
    std::memcpy(r->velocity, w + SIW_VELOCITY, 12);
    std::memcpy(r->viewVelocity, w + SIW_VIEW_VELOCITY, 12);
    r->soundDistanceKey = w[SIW_SOUND_DISTANCE_KEY];
    r->soundVolume = static_cast<int16_t>(w[SIW_SOUND_VOLUME]);
    r->appliedSoundVolume = static_cast<int16_t>(w[SIW_APPLIED_SOUND_VOLUME]);
    // Masked again, since the words come from a file.
    r->flags = static_cast<uint32_t>(w[SIW_FLAGS]) & ~kUnsavedFlags;
    r->bodyNumber = w[SIW_BODY];
    r->soundNumber = w[SIW_SOUND];
    r->soundChannel = -1;
    r->detailLevel = w[SIW_DETAIL];
    for (int k = 0; k < 3; ++k)
        r->lightColor[k] = static_cast<int16_t>(w[SIW_LIGHT_COLOR + k]);
    r->lightRange = w[SIW_LIGHT_RANGE];
    std::memcpy(r->lightAttenuation, w + SIW_ATTENUATION, 12);
    r->glowBody = static_cast<int16_t>(w[SIW_GLOW_BODY]);
    r->worldMarks = static_cast<int16_t>(w[SIW_WORLD_MARKS]);
    r->flareVisibility = w[SIW_FLARE_VISIBILITY];
    r->overrideEffect = w[SIW_OVERRIDE_EFFECT];
    r->savedChildCount = w[SIW_CHILD_COUNT];
    const int32_t* job = w + SIW_JOB;
    r->job.currentKey = static_cast<int16_t>(job[SJW_CURRENT_KEY]);
    r->job.nextKey = static_cast<int16_t>(job[SJW_NEXT_KEY]);
    r->job.timeIntoKey = job[SJW_TIME_INTO_KEY];
    r->job.segmentEnd = job[SJW_SEGMENT_END];
    r->job.flags = static_cast<uint32_t>(job[SJW_FLAGS]);
    std::memcpy(r->job.orientation, job + SJW_ORIENTATION, 16);
    std::memcpy(r->job.positionControl, job + SJW_POSITION_CONTROL, 24);
    std::memcpy(r->job.targetControl, job + SJW_TARGET_CONTROL, 24);
    r->job.waitingSlot = job[SJW_WAITING_SLOT];
    r->job.waitingHandle = job[SJW_WAITING_HANDLE];
    r->job.cut = w[SIW_JOB_CUT] ? J3D_LoadCut(w[SIW_JOB_CUT]) : nullptr;
    r->job.row = w[SIW_JOB_ROW];
    // The length word tells an empty name, which is still allocated, from a missing one, which
    // stays null.
    if (!s.name.empty() || w[SIW_NAME_LENGTH] > 0)
        r->name = B3D_ReplaceName(nullptr, s.name.c_str());
    if (SYS_IdTableAdd(gB3DBase->instances, r->id, reinterpret_cast<intptr_t>(r)) < 0) {
        SYS_FreeMem(r, sizeof(B3DInstance));
        return nullptr;
    }
    // Added at the tail to keep the file's order, which relink relies on for the order of
    // children.
    SYS_AddTail(&gB3DBase->unattached, &r->node);
    return r;
}

// Stops at the first failure; the records made before it stay in the table and on the list.
bool make_instances(const std::vector<SaveInstance>& records)
{
    for (const SaveInstance& s : records)
        if (!make_instance(s))
            return false;
    return true;
}

// Moves every unattached record to its parent or scene and resolves its references.
void relink(const SaveB3D& state)
{
    // Finds the saved words of a live record by id. The pointers go into the state passed in, so
    // it must not change while they are in use.
    std::map<int32_t, const SaveInstance*> saved;
    for (const SaveInstance& r : state.unattached)
        saved[r.words[SIW_ID]] = &r;
    for (const SaveScene& scene : state.scenes)
        for (const SaveInstance& r : scene.trees)
            saved[r.words[SIW_ID]] = &r;
    // In the order of the unattached list, which is the file's: children join their parents' lists in
    // their saved order.
    std::vector<B3DInstance*> records;
    // Copied to a vector first: the loop below moves nodes to other lists, and following a moved
    // node's link would continue in the wrong list.
    for (ListNode* n = SYS_FirstNode(&gB3DBase->unattached); n; n = SYS_NextNode(n))
        records.push_back(B3D_InstOf(n));
    for (B3DInstance* r : records) {
        // A record that was not in the file keeps its place.
        auto found = saved.find(r->id);
        if (found == saved.end())
            continue;
        const int32_t* w = found->second->words;
        // The records of an attached chain belong to the chain alone and are in no list, so the file
        // holds none of them: an id there could only name a record that a list owns, which the chain
        // would free a second time. The chain stays empty.
        r->scene = B3D_FindScene(w[SIW_SCENE]);
        // A known parent wins over the scene. A record without one joins its scene's list unless
        // it is a camera, and all others stay unattached. Cameras are kept off the scene's list
        // because a scene refers to its camera by pointer instead. A parent id that names no
        // record is treated as none.
        if (B3DInstance* parent = w[SIW_PARENT] ? B3D_FindInst(w[SIW_PARENT]) : nullptr) {
            r->parent = parent;
            SYS_Remove(&r->node);
            SYS_AddTail(&parent->children, &r->node);
        } else if (r->scene && !(r->flags & B3DF_CAMERA)) {
            SYS_Remove(&r->node);
            SYS_AddTail(&r->scene->instances, &r->node);
        }
    }
}
} // namespace

// Reads the engine without changing it. With no engine the result is the cleared state, which can
// still be written.
void SAV_CaptureB3D(SaveB3D* s)
{
    *s = {};
    const B3DBase* base = gB3DBase;
    if (!base)
        return;
    s->baseWord = base->engineFlags;
    capture_list(base->unattached, &s->unattached);
    for (ListNode* n = SYS_FirstNode(&base->sceneList); n; n = SYS_NextNode(n)) {
        const B3DScene* scene = B3D_SceneOf(n);
        if (scene == base->flareCheckScene)
            continue; // the engine makes its own again
        SaveScene r {};
        r.id = scene->id;
        r.flags = scene->flags;
        r.cameraId = id_of(scene->camera);
        r.rectangle[0] = scene->rectangle[EDGE_LEFT];
        r.rectangle[1] = scene->rectangle[EDGE_RIGHT];
        r.rectangle[2] = scene->rectangle[EDGE_UPPER];
        r.rectangle[3] = scene->rectangle[EDGE_LOWER];
        r.focus = scene->focus;
        // Stored as 16.16 fixed point: a scale of 1.5 becomes 98304, and dividing by 65536 on
        // loading gives 1.5 again. Anything finer than 1/65536 is cut off.
        r.nearValue = static_cast<int32_t>(std::trunc(static_cast<double>(scene->deviceScale) * 65536.0));
        capture_list(scene->instances, &r.trees);
        s->scenes.push_back(std::move(r));
    }
    // Key 0 starts the walk and also ends it.
    for (int32_t id = SYS_IdTableNextKey(base->takes, 0); id; id = SYS_IdTableNextKey(base->takes, id)) {
        const auto* take = SYS_IdTableFindRecord<J3DTake>(base->takes, id);
        SaveTake t {};
        t.id = take->id;
        t.cutNumber = cut_number(take->cut);
        // Derived from the cut, so it says nothing that the cut number doesn't.
        t.running = take->cut ? 1 : 0;
        t.waitingHandle = take->waitingHandle;
        t.waitingSlot = take->waitingSlot;
        t.sceneId = take->scene ? take->scene->id : 0;
        t.cameraId = id_of(take->camera);
        // Writes a 0 for each actor if the list is missing, so that the number of ids matches the
        // count and each actor keeps its index.
        for (int32_t k = 0; k < take->actorCount; ++k)
            t.actors.push_back(take->actors ? id_of(take->actors[k]) : 0);
        s->takes.push_back(std::move(t));
    }
    if (gMovieList)
        for (ListNode* n = SYS_FirstNode(gMovieList); n; n = SYS_NextNode(n)) {
            // The cast needs the list node to be the first member of the movie record.
            const auto* m = reinterpret_cast<const MOVMovie*>(n);
            s->movies.push_back({m->number, m->flags, m->textureSlot, m->requesterHandle, m->requesterSlot,
                {m->endMinutes, m->endSeconds, m->endMilliseconds}});
        }
}

// Order and width of every field have to match SAV_ParseB3D, as the stream has no field names,
// only the section tags. The header is 16 words: eight used or zero, then eight reserved.
void SAV_WriteB3D(SaveWriter& out, const SaveB3D& s)
{
    out.putTag("B3D ");
    // The number of roots, not of records: the reader finds the descendants through the child
    // counts.
    out.putI32(count_trees(s.unattached));
    out.put32(static_cast<uint32_t>(s.scenes.size()));
    out.put32(s.baseWord);
    out.putI32(s.currentScene);
    out.putI32(s.instanceRefs[0]);
    out.putI32(s.instanceRefs[1]);
    out.put32(0);
    out.put32(static_cast<uint32_t>(s.takes.size()));
    for (int i = 0; i < kReservedHeaderWords; ++i)
        out.put32(0);
    out.putTag("INST");
    write_records(out, s.unattached);
    out.putTag("SCEN");
    for (const SaveScene& scene : s.scenes) {
        out.putI32(scene.id);
        out.putI32(count_trees(scene.trees));
        out.put32(scene.flags);
        out.putI32(scene.cameraId);
        out.putI32(scene.otherId);
        for (int32_t edge : scene.rectangle)
            out.putI32(edge);
        out.putI32(scene.focus);
        out.putI32(scene.nearValue);
        out.putTag("INST");
        write_records(out, scene.trees);
    }
    out.putTag("TAKE");
    for (const SaveTake& t : s.takes) {
        // The seventh word is a zero that the reader passes over. The number of actors comes
        // fifth, ahead of the ids themselves, which follow the nine words.
        for (int32_t w : {t.id, t.cutNumber, t.running, t.waitingHandle,
                 static_cast<int32_t>(t.actors.size()), t.waitingSlot, 0, t.sceneId, t.cameraId})
            out.putI32(w);
        for (int32_t actor : t.actors)
            out.putI32(actor);
    }
    out.putTag("/B3D");
}

// Movies are a section of their own, with fixed records of 56 bytes. Pointer fields are written as
// 0 to keep that size.
void SAV_WriteMovies(SaveWriter& out, const SaveB3D& s)
{
    out.putTag("MOVA");
    out.put16(static_cast<uint16_t>(s.movies.size()));
    for (const SaveMovie& m : s.movies) {
        // The list links and the two halves after them, then a word, the number, the requester, the
        // end, the stream and bitmap pointers (0), the flags and the texture slot.
        for (int k = 0; k < 2; ++k)
            out.put32(0);
        out.put16(0);
        out.put16(0);
        out.put32(0);
        out.putI32(m.number);
        out.putI32(m.requesterHandle);
        out.putI32(m.requesterSlot);
        for (int32_t e : m.end)
            out.putI32(e);
        out.put32(0);
        out.put32(0);
        out.put32(m.flags);
        out.putI32(m.textureSlot);
    }
    out.putTag("MOVD");
}

// Clears the state first, so it has to run before SAV_ParseMovies, which adds to the same struct.
// On false the struct may be partly filled and is not fit for applying.
bool SAV_ParseB3D(SaveReader& in, SaveB3D* s)
{
    *s = {};
    if (!in.expectTag("B3D "))
        return false;
    const uint32_t trees = in.get32();
    const uint32_t scenes = in.get32();
    s->baseWord = in.get32();
    s->currentScene = in.getI32();
    s->instanceRefs[0] = in.getI32();
    s->instanceRefs[1] = in.getI32();
    in.get32();
    const uint32_t takes = in.get32();
    in.skip(4 * kReservedHeaderWords);
    // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
    // overflowing. With 100 bytes left at most 100 / 44 = 2 scenes pass.
    if (!in.ok() || trees > in.left() / kInstanceBytes || scenes > in.left() / kSceneBytes
        || takes > in.left() / kTakeBytes)
        return false;
    if (!in.expectTag("INST") || !parse_trees(in, trees, &s->unattached) || !in.expectTag("SCEN"))
        return false;
    // Scene ids are checked apart from instance ids, since each kind has its own table; so are the
    // take ids further down.
    std::set<int32_t> sceneIds;
    for (uint32_t i = 0; i < scenes && in.ok(); ++i) {
        SaveScene scene {};
        scene.id = in.getI32();
        const uint32_t sceneTrees = in.get32();
        scene.flags = in.get32();
        scene.cameraId = in.getI32();
        scene.otherId = in.getI32();
        for (int32_t& edge : scene.rectangle)
            edge = in.getI32();
        scene.focus = in.getI32();
        scene.nearValue = in.getI32();
        if (scene.id < 1 || scene.id > kMaxId || !sceneIds.insert(scene.id).second
            || sceneTrees > in.left() / kInstanceBytes || !in.expectTag("INST")
            || !parse_trees(in, sceneTrees, &scene.trees))
            return false;
        s->scenes.push_back(std::move(scene));
    }
    if (!in.expectTag("TAKE"))
        return false;
    std::set<int32_t> takeIds;
    for (uint32_t i = 0; i < takes && in.ok(); ++i) {
        SaveTake t {};
        t.id = in.getI32();
        t.cutNumber = in.getI32();
        t.running = in.getI32();
        t.waitingHandle = in.getI32();
        const uint32_t actors = in.get32();
        t.waitingSlot = in.getI32();
        in.get32();
        t.sceneId = in.getI32();
        t.cameraId = in.getI32();
        // Each actor id takes four bytes, so the count is held to a quarter of the bytes left
        // before the list is resized to it.
        if (t.id < 1 || t.id > kMaxId || !takeIds.insert(t.id).second || actors > in.left() / 4
            || t.waitingSlot < 0 || t.waitingSlot > 20)
            return false;
        t.actors.resize(actors);
        for (int32_t& actor : t.actors)
            actor = in.getI32();
        s->takes.push_back(std::move(t));
    }
    // The instance check waits until the end because parents and duplicates may lie in different
    // scenes.
    return in.expectTag("/B3D") && check_instances(*s);
}

// Appends to the movies already in the struct. The count is tested against the full record size up
// front, so the loop needs no check of its own.
bool SAV_ParseMovies(SaveReader& in, SaveB3D* s)
{
    if (!in.expectTag("MOVA"))
        return false;
    const uint16_t count = in.get16();
    if (count > in.left() / kMovieBytes)
        return false;
    for (uint16_t i = 0; i < count; ++i) {
        SaveMovie m {};
        // Two list links, two halves and a word: 8 + 4 + 4 bytes.
        in.skip(16);
        m.number = in.getI32();
        m.requesterHandle = in.getI32();
        m.requesterSlot = in.getI32();
        for (int32_t& e : m.end)
            e = in.getI32();
        // The two zeroed pointers.
        in.skip(8);
        m.flags = in.get32();
        m.textureSlot = in.getI32();
        s->movies.push_back(m);
    }
    return in.expectTag("MOVD");
}

// Expects a state that passed parsing and engine tables in which its ids are still free. The order
// matters: instances and scenes, then the links between them, then cameras, then the takes that
// point at both. On false, whatever was made so far remains, so the caller can't take the engine
// to be unchanged.
bool SAV_ApplyB3D(const SaveB3D& s)
{
    B3DBase* base = gB3DBase;
    if (!base)
        return false;
    base->engineFlags = s.baseWord;
    if (!make_instances(s.unattached))
        return false;
    for (const SaveScene& saved : s.scenes) {
        auto* scene = static_cast<B3DScene*>(B3D_AllocMem(sizeof(B3DScene), MEMF_CLEAR));
        if (!scene)
            return false;
        SYS_InitList(&scene->instances);
        scene->id = saved.id;
        scene->flags = saved.flags;
        scene->rectangle[EDGE_LEFT] = saved.rectangle[0];
        scene->rectangle[EDGE_RIGHT] = saved.rectangle[1];
        scene->rectangle[EDGE_UPPER] = saved.rectangle[2];
        scene->rectangle[EDGE_LOWER] = saved.rectangle[3];
        scene->focus = saved.focus;
        // Divided as a double and narrowed to float only at the end.
        scene->deviceScale = static_cast<float>(saved.nearValue / 65536.0);
        if (SYS_IdTableAdd(base->scenes, scene->id, reinterpret_cast<intptr_t>(scene)) < 0) {
            SYS_FreeMem(scene, sizeof(B3DScene));
            return false;
        }
        // In the table and on the list before relink runs, which looks scenes up by id.
        SYS_AddTail(&base->sceneList, &scene->node);
        // A scene's trees also start on the unattached list; relink moves them over.
        if (!make_instances(saved.trees))
            return false;
    }
    relink(s);
    // Every record of a scene's tree names that scene, as its root does.
    for (ListNode* n = SYS_FirstNode(&base->sceneList); n; n = SYS_NextNode(n))
        for (ListNode* root = SYS_FirstNode(&B3D_SceneOf(n)->instances); root; root = SYS_NextNode(root))
            B3D_PropagateScene(B3D_InstOf(root));
    // A scene's camera is a camera record whose own scene is that scene, so that no record is the
    // camera of two scenes (each would free it).
    for (const SaveScene& saved : s.scenes)
        if (B3DScene* scene = B3D_FindScene(saved.id)) {
            // Comes after the scenes have been spread down the trees, since the test compares the
            // camera's own scene. A camera that fails it leaves the scene with none.
            B3DInstance* camera = B3D_FindInst(saved.cameraId);
            scene->camera
                = camera && (camera->flags & B3DF_CAMERA) && camera->scene == scene ? camera : nullptr;
        }
    // A record outside every scene names a scene only as that scene's camera; its tree follows it.
    for (ListNode* n = SYS_FirstNode(&base->unattached); n; n = SYS_NextNode(n)) {
        // Needs the scene cameras set just before: a camera that wasn't accepted there loses its
        // scene here, as does any other loose root. The call below then gives the root's value,
        // null included, to its subtree.
        B3DInstance* root = B3D_InstOf(n);
        if (root->scene && !((root->flags & B3DF_CAMERA) && root->scene->camera == root))
            root->scene = nullptr;
        B3D_PropagateScene(root);
    }
    for (const SaveTake& saved : s.takes) {
        J3DTake* take = static_cast<J3DTake*>(B3D_AllocCutMem(sizeof(J3DTake), MEMF_CLEAR));
        if (!take)
            return false;
        take->id = saved.id;
        take->cut = saved.cutNumber ? J3D_LoadCut(saved.cutNumber) : nullptr;
        take->waitingHandle = saved.waitingHandle;
        // A waiting handle with slot 0 is given to SLOT_SE. So slot 0 with handle 57 becomes
        // SLOT_SE, slot 12 with handle 57 stays 12, and slot 0 with handle 0 stays 0, as nobody
        // waits.
        take->waitingSlot = saved.waitingSlot || !saved.waitingHandle ? saved.waitingSlot : SLOT_SE;
        take->scene = B3D_FindScene(saved.sceneId);
        take->camera = B3D_FindInst(saved.cameraId);
        if (SYS_IdTableAdd(base->takes, take->id, reinterpret_cast<intptr_t>(take)) < 0) {
            SYS_FreeMem(take, sizeof(J3DTake));
            return false;
        }
        if (!saved.actors.empty()) {
            const auto bytes = static_cast<uint32_t>(saved.actors.size() * sizeof(B3DInstance*));
            take->actors = static_cast<B3DInstance**>(B3D_AllocCutMem(bytes, MEMF_CLEAR));
            if (!take->actors)
                return false;
            // Set only once the list exists, so a failed allocation leaves a take with no actors
            // rather than a count over a null list.
            take->actorCount = static_cast<int32_t>(saved.actors.size());
            for (size_t k = 0; k < saved.actors.size(); ++k)
                take->actors[k] = B3D_FindInst(saved.actors[k]);
        }
    }
    for (const SaveMovie& m : s.movies) {
        // A movie that is already open is reused. The texture flag is held back from the open call
        // and set below together with the slot it belongs to.
        if (!MOV_FindMovie(m.number)) {
            char name[32];
            MOV_MovieFileName(m.number, name, sizeof name);
            MOV_OpenMovie(name, m.number, m.flags & ~MOVF_TEXTURE);
        }
        // The movie is looked up again because opening it may have failed; then there is nothing
        // to attach the slot to.
        if (m.textureSlot)
            if (MOVMovie* movie = MOV_FindMovie(m.number)) {
                movie->textureSlot = m.textureSlot;
                movie->flags |= MOVF_TEXTURE;
            }
    }
    B3D_RestoreScenes();
    // Replaces what the capture left out: the flare check's probe, scene and camera.
    B3D_EnsureFlareCheck();
    return true;
}

// Empty slots are stored as 0, and without a slot table all of them are.
void SAV_CaptureViewSlots(SaveViewSlots* slots)
{
    *slots = {};
    if (const SceneSlots* v = gSceneSlots) {
        for (int k = 0; k < kSceneSlotScenes; ++k)
            slots->scenes[k] = v->scenes[k] ? v->scenes[k]->id : 0;
        slots->take = v->take ? v->take->id : 0;
        slots->cut = cut_number(v->cutDefinition);
    }
}

void SAV_WriteViewSlots(SaveWriter& out, const SaveViewSlots& slots)
{
    out.putTag("STL1");
    for (int32_t id : slots.scenes)
        out.putI32(id);
    out.putI32(slots.take);
    out.putI32(slots.cut);
    out.putTag("/STL");
}

// The section has a fixed number of words and no counts, so the closing tag is what shows that the
// layout matched.
bool SAV_ParseViewSlots(SaveReader& in, SaveViewSlots* slots)
{
    if (!in.expectTag("STL1"))
        return false;
    for (int32_t& id : slots->scenes)
        id = in.getI32();
    slots->take = in.getI32();
    slots->cut = in.getI32();
    return in.expectTag("/STL");
}

// Runs after SAV_ApplyB3D, because scenes and takes are found by id among the live records; the
// cut is loaded by its number instead. Each slot is overwritten, so one saved as 0 is cleared and
// no pointer from before the load is left in it.
void SAV_ApplyViewSlots(const SaveViewSlots& slots)
{
    SceneSlots* v = gSceneSlots;
    if (!v)
        return;
    for (int k = 0; k < kSceneSlotScenes; ++k)
        v->scenes[k] = slots.scenes[k] ? B3D_FindScene(slots.scenes[k]) : nullptr;
    v->take = slots.take ? J3D_FindTake(slots.take) : nullptr;
    v->cutDefinition = slots.cut ? J3D_LoadCut(slots.cut) : nullptr;
}
