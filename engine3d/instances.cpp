/*
 * Makes and frees the records of instances, lights and cameras, and keeps each record's body, glow
 * children and device resources in step. A new record gets an id in the instance table of the base
 * and goes to the unattached list; freeing takes its chain members and children along and makes
 * the other modules forget it before the memory goes. Setting a body is the central path: it may
 * clone the body, then drops the old glows, swaps the body and its resources, and attaches new
 * glows. The uploaded flag pairs upload with release, so repeated calls of either do no harm.
 */
#include "engine3d/instances.h"

#include <cstring>

#include "engine3d/b3d_base.h"
#include "engine3d/bodies.h"
#include "engine3d/hooks.h"
#include "engine3d/meshes.h"
#include "engine3d/scene.h"
#include "engine3d/takes.h"
#include "engine3d/timed_effects.h"
#include "script/services.h"
#include "system/services.h"

namespace {

// A glow child stands this much (0.05) in front of its glow point.
constexpr Fixed kGlowLift = 3276;
// The sound block a body gets from its instance's type: no cone, full words.
constexpr int32_t kNoCone = 360;
constexpr int16_t kFullSoundWord = 255;

// The memory comes cleared, so the callers set only the fields that must not be 0. Id 0 means that
// the table took no entry; the record is then given back and the caller sees null, as it does
// without an open base.
B3DInstance* alloc_record()
{
    if (!gB3DBase)
        return nullptr;
    auto* record = static_cast<B3DInstance*>(B3D_AllocMem(sizeof(B3DInstance), MEMF_CLEAR));
    if (!record)
        return nullptr;
    int32_t id = SYS_IdTableNewId(gB3DBase->instances, reinterpret_cast<intptr_t>(record));
    if (!id) {
        SYS_FreeMem(record, sizeof(B3DInstance));
        return nullptr;
    }
    record->id = id;
    return record;
}

// The steps every kind shares after its own: no children, the identity rotation, the unattached list.
B3DInstance* finish_record(B3DInstance* record)
{
    SYS_InitList(&record->children);
    SYS_FixMatrixFromAngles(record->rotation, 0, 0, 0);
    SYS_AddTail(&gB3DBase->unattached, &record->node);
    return record;
}

// A camera's scene field names the scene it is the camera of, so a camera is never "in" a scene.
bool in_enabled_scene(const B3DInstance* record)
{
    return record->scene && !(record->flags & B3DF_CAMERA) && (record->scene->flags & B3DSF_ENABLED);
}

// A flare instance lives in the flare-check scene and in its light's chain. Freed on its own, it leaves
// the chain of the light that owns it.
void leave_owner_chain(B3DInstance* record)
{
    // A record has no pointer to its owner, so every record in the table is searched. Key 0 both
    // starts the walk and ends it.
    IdTable* table = gB3DBase->instances;
    for (int32_t key = SYS_IdTableNextKey(table, 0); key; key = SYS_IdTableNextKey(table, key)) {
        auto* owner = SYS_IdTableFindRecord<B3DInstance>(table, key);
        if (!owner || owner == record)
            continue;
        for (B3DInstance** link = &owner->attachedChain; *link; link = &(*link)->chainLink)
            if (*link == record) {
                *link = record->chainLink;
                record->chainLink = nullptr;
                return;
            }
    }
}

// A light in the renderer's flare list leaves it.
void leave_flare_list(B3DInstance* record)
{
    // The step limit, one more than the number of records, ends the walk even if the links form a
    // ring. The list runs through chainLink, the same field that links the members of an attached
    // chain.
    uint32_t limit = gB3DBase->instances->count + 1;
    for (B3DInstance** link = &gB3DBase->flareLights; *link && limit; link = &(*link)->chainLink, --limit)
        if (*link == record) {
            *link = record->chainLink;
            return;
        }
}

// Frees the record with all it owns. chainMember is true when the caller has already unlinked the
// record from its owner's chain, which saves the search for that owner.
void free_record(B3DInstance* record, bool chainMember)
{
    // A script waiting on the record's job is answered first, while its slot and handle are still
    // there. The flag is cleared before the reply.
    if (record->job.flags & J3DJ_WAITING) {
        record->job.flags &= ~J3DJ_WAITING;
        SE_ReplyToCaller(record->job.waitingSlot, record->job.waitingHandle, 1);
    }
    // The member is unlinked before it is freed, so the loop always goes on from a valid head.
    while (B3DInstance* member = record->attachedChain) {
        record->attachedChain = member->chainLink;
        member->chainLink = nullptr;
        free_record(member, true);
    }
    // The loop ends because each call removes the child's node from this list; the next first
    // child is read afresh every time.
    while (ListNode* child = SYS_FirstNode(&record->children))
        free_record(B3D_InstOf(child), false);
    // This test and the release below read record->scene, so both must come before the scene is
    // set to null.
    if (!chainMember && record->scene && record->scene == gB3DBase->flareCheckScene
        && !(record->flags & B3DF_CAMERA))
        leave_owner_chain(record);
    if (record->flags & B3DF_CAMERA) {
        // The scene loses its camera only if it is still this one; another camera may have taken
        // its place.
        if (record->scene && record->scene->camera == record)
            record->scene->camera = nullptr;
    } else if (record->scene) {
        if (record->scene->flags & B3DSF_ENABLED)
            B3D_ReleaseInstResources(record);
    }
    record->scene = nullptr;
    // Nothing may keep pointing at the record: takes, the dust field, the timed lists and the renderer's
    // anchors forget it.
    J3D_ForgetInstance(record);
    B3D_ForgetDustInstance(record);
    B3D_ForgetTimedInstance(record);
    if (gB3DBase->flareProbe == record)
        gB3DBase->flareProbe = nullptr;
    if (record->flags & B3DF_LIGHT)
        leave_flare_list(record);
    SYS_Remove(&record->node);
    SYS_IdTableRemove(gB3DBase->instances, record->id);
    // A body number with a variant is a private copy made for one instance and goes with it. A
    // body of variant 0 may be shown by others and stays loaded.
    if (record->bodyNumber != kNoBody && B3D_BodyVariant(record->bodyNumber) != 0)
        B3D_FreeBody(B3D_FindLoadedBody(record->bodyNumber));
    SYS_FreeText(&record->name);
    std::memset(static_cast<void*>(record), 0, sizeof(B3DInstance));
    SYS_FreeMem(record, sizeof(B3DInstance));
}

void free_body_children(B3DInstance* record)
{
    ListNode* node = SYS_FirstNode(&record->children);
    while (node) {
        // The next node is fetched first, because freeing the child wipes its node. Children
        // without the body-child flag were not made by the body and stay.
        ListNode* next = SYS_NextNode(node);
        if (B3D_InstOf(node)->flags & B3DF_BODY_CHILD)
            free_record(B3D_InstOf(node), false);
        node = next;
    }
}

void* body_block(uint32_t size)
{
    // The callers use the block without a test, so running out of memory must end in P_Leave and
    // not in a null answer.
    void* block = B3D_AllocBodyMem(size, MEMF_CLEAR);
    if (!block)
        P_Leave(kExitOutOfMemory);
    return block;
}

// Copies the entries byte by byte, so pointers inside them still lead to the source's data; a
// caller whose entries hold pointers has to replace them, as copy_part does.
template<typename T> T* copy_table(const T* table, int32_t count)
{
    if (!table || count <= 0)
        return nullptr;
    auto* copy = static_cast<T*>(body_block(static_cast<uint32_t>(count * sizeof(T))));
    std::memcpy(static_cast<void*>(copy), table, count * sizeof(T));
    return copy;
}

B3DPart* copy_part(const B3DPart* part)
{
    auto* copy = static_cast<B3DPart*>(body_block(sizeof(B3DPart)));
    std::memcpy(copy->centre, part->centre, sizeof copy->centre);
    copy->radius = part->radius;
    std::memcpy(copy->boxCentre, part->boxCentre, sizeof copy->boxCentre);
    std::memcpy(copy->boxHalfExtents, part->boxHalfExtents, sizeof copy->boxHalfExtents);
    copy->flags = part->flags;
    copy->polygonCount = part->polygonCount;
    copy->polygons = copy_table(part->polygons, part->polygonCount);
    // The copied polygons still point at the source's corner tables. Each gets tables of its own,
    // or null when it has no corners, so that nothing in the copy leads back to the source.
    for (int16_t k = 0; k < copy->polygonCount; ++k) {
        B3DPolygon& polygon = copy->polygons[k];
        if (polygon.cornerCount > 0) {
            polygon.cornerIndices = copy_table(polygon.cornerIndices, polygon.cornerCount);
            polygon.corners = copy_table(polygon.corners, polygon.cornerCount);
        } else {
            polygon.cornerIndices = nullptr;
            polygon.corners = nullptr;
        }
    }
    copy->useCount = 1;
    return copy;
}

B3DDetailGroup* copy_group(const B3DDetailGroup* group)
{
    auto* copy = static_cast<B3DDetailGroup*>(body_block(sizeof(B3DDetailGroup)));
    copy->vertexCount = group->vertexCount;
    copy->vertices = copy_table(group->vertices, group->vertexCount);
    copy->size = group->size;
    copy->flags = group->flags;
    copy->lodThreshold = group->lodThreshold;
    copy->useCount = 1;
    // The render list starts empty and is not copied, since its nodes belong to the source group.
    SYS_InitList(&copy->renderList);
    copy->partCount = group->partCount;
    if (copy->partCount > 0)
        copy->parts
            = static_cast<B3DPart**>(body_block(static_cast<uint32_t>(copy->partCount * sizeof(B3DPart*))));
    for (int16_t p = 0; p < copy->partCount; ++p) {
        B3DPart* part = group->parts[p];
        // Only changeable parts are duplicated. The others are shared, and the raised use count
        // records the additional holder.
        if (part->flags & B3DPF_CHANGEABLE) {
            copy->parts[p] = copy_part(part);
        } else {
            ++part->useCount;
            copy->parts[p] = part;
        }
    }
    return copy;
}

// A glow child of the record at a glow point.
void make_glow(B3DInstance* record, int16_t glowBody, const Fixed point[3], const char* name)
{
    B3DInstance* glow = B3D_InstAlloc();
    if (!glow)
        return;
    B3D_InstSetBody(glow, glowBody);
    // This has to follow B3D_InstSetBody, which overwrites the size with the body's own. A record
    // of size 0x20000 gets glows of 0x8000.
    glow->size = record->size / 4;
    B3D_InstSetPos(glow, point[0], point[1], point[2] - kGlowLift);
    SYS_FixMatrixFromAngles(glow->rotation, 0, 0, 0);
    glow->flags |= B3DF_BODY_CHILD | B3DF_RADIAL_ROLL | B3DF_CAMERA_ALIGNED;
    B3D_InstAddToInst(glow, record);
    // The parent field shows whether the attachment was accepted. A refused glow would otherwise
    // stay in the unattached list with no owner.
    if (glow->parent != record) {
        // A record that takes no children (a camera) keeps no glows either.
        free_record(glow, false);
        return;
    }
    // The name is set last because B3D_InstSetBody has already named the glow after its body.
    B3D_InstSetName(glow, name);
}

} // namespace

B3DInstance* B3D_InstAlloc()
{
    B3DInstance* record = alloc_record();
    if (!record)
        return nullptr;
    record->flags &= ~B3DF_LIGHT;
    record->bodyNumber = kNoBody;
    record->soundNumber = -1;
    record->soundChannel = -1;
    return finish_record(record);
}

B3DInstance* B3D_LightAlloc()
{
    B3DInstance* record = alloc_record();
    if (!record)
        return nullptr;
    record->flags |= B3DF_LIGHT;
    record->size = 0;
    record->bodyNumber = kNoBody;
    return finish_record(record);
}

B3DInstance* B3D_CameraAlloc()
{
    B3DInstance* record = alloc_record();
    if (!record)
        return nullptr;
    record->flags = (record->flags | B3DF_CAMERA) & ~B3DF_LIGHT;
    record->bodyNumber = kNoBody;
    return finish_record(record);
}

void B3D_InstFree(B3DInstance* record)
{
    if (record && gB3DBase)
        free_record(record, false);
}

int32_t B3D_InstSetName(B3DInstance* record, const char* text)
{
    if (record)
        record->name = B3D_ReplaceName(record->name, text);
    return 1;
}

// The old text is freed before the new one is copied, so text must not point into old. The caller
// has to store the answer, as its former pointer is no longer valid.
char* B3D_ReplaceName(char* old, const char* text)
{
    SYS_FreeText(&old);
    return text ? SYS_CopyText(text) : nullptr;
}

void B3D_InstSetPos(B3DInstance* record, Fixed x, Fixed y, Fixed z)
{
    if (!record)
        return;
    record->position[0] = x;
    record->position[1] = y;
    record->position[2] = z;
}

void B3D_InstSetRot(B3DInstance* record, int32_t a, int32_t b, int32_t c)
{
    if (record)
        SYS_FixMatrixFromAngles(record->rotation, a, b, c);
}

void B3D_LightSetColor(B3DInstance* light, int32_t red, int32_t green, int32_t blue)
{
    if (!light)
        return;
    light->lightColor[0] = static_cast<int16_t>(red);
    light->lightColor[1] = static_cast<int16_t>(green);
    light->lightColor[2] = static_cast<int16_t>(blue);
}

// Everything that can fail comes before the first change, so an answer of 0 leaves the record with
// its former body, size, name and children.
int32_t B3D_InstSetBody(B3DInstance* record, int32_t n)
{
    if (!record)
        return 0;
    // The comparison includes the variant. If body 5 is shown as private copy 1, the record holds
    // 5 | 1 << 16 = 65541: asking for 65541 ends here, but asking for 5 again makes a new copy.
    // Body 0 is always set anew.
    if (record->bodyNumber != 0 && record->bodyNumber == n)
        return 1;
    B3DBody* body = B3D_LoadBody(n);
    if (!body)
        return 0;
    if (B3D_BodyVariant(n) == 0 && (body->flags & B3DBF_PRIVATE_COPIES)) {
        // Without a free variant number the body is refused rather than shown as body 0.
        int32_t copy = B3D_CloneBody(n);
        body = copy ? B3D_LoadBody(copy) : nullptr;
        if (!body)
            return 0;
        n = copy;
    }
    // The glows of the old body go first, then its device resources, and only then does the number
    // change. The old private copy is freed after that, when the record no longer uses it.
    free_body_children(record);
    bool enabled = in_enabled_scene(record);
    if (enabled)
        B3D_ReleaseInstResources(record);
    int32_t old = record->bodyNumber;
    record->bodyNumber = n;
    // A private copy that the record showed before is its own; it goes with the change.
    if (old != kNoBody && old != n && B3D_BodyVariant(old) != 0)
        B3D_FreeBody(B3D_FindLoadedBody(old));
    // The size is that of the first detail group, or 0 for a body without groups; a size set
    // earlier on the record is lost.
    record->size = body->groupCount > 0 ? body->groups[0]->size : 0;
    record->soundNumber = body->soundNumber;
    record->name = B3D_ReplaceName(record->name, body->name);
    if (enabled)
        B3D_UploadInst(record);
    // The glows come last because they take their size from the record's new size.
    B3D_AttachGlows(record);
    return 1;
}

int32_t B3D_CloneBody(int32_t n)
{
    // The variant bits are cut off, so cloning a private copy clones the body it came from.
    int32_t number = n & 0xffff;
    B3DBody* source = B3D_LoadBody(number);
    if (!source)
        return 0;
    // The search for a free variant starts after the one given out last and wraps from 0x7fff to
    // 0; coming back to the start means that none is free. With lastVariant 4 and variant 5 still
    // loaded, body 12 gets variant 6 and the number 12 | 6 << 16 = 393228. Variant 0 is the source
    // itself, which is loaded by now.
    int32_t start = source->lastVariant & 0x7fff;
    int32_t v = start;
    for (;;) {
        v = v >= 0x7fff ? 0 : v + 1;
        if (v == start)
            return 0;
        if (!B3D_FindLoadedBody(number | v << 16))
            break;
    }
    auto* copy = static_cast<B3DBody*>(body_block(sizeof(B3DBody)));
    copy->groupCount = source->groupCount;
    if (copy->groupCount > 0)
        copy->groups = static_cast<B3DDetailGroup**>(
            body_block(static_cast<uint32_t>(copy->groupCount * sizeof(B3DDetailGroup*))));
    for (int16_t g = 0; g < copy->groupCount; ++g) {
        B3DDetailGroup* group = source->groups[g];
        // As with parts, a changeable group is duplicated and any other is shared by use count, so
        // changes made through this copy do not show in the source.
        if (group->flags & B3DGF_CHANGEABLE) {
            copy->groups[g] = copy_group(group);
        } else {
            ++group->useCount;
            copy->groups[g] = group;
        }
    }
    copy->soundNumber = source->soundNumber;
    copy->soundFlags = source->soundFlags;
    copy->outsideConeAngle = source->outsideConeAngle;
    copy->insideConeAngle = source->insideConeAngle;
    std::memcpy(copy->coneOrientation, source->coneOrientation, sizeof copy->coneOrientation);
    copy->minDistance = source->minDistance;
    copy->maxDistance = source->maxDistance;
    copy->soundWord1 = source->soundWord1;
    copy->soundWord2 = source->soundWord2;
    // A source without a name is allowed; only a failed copy of an existing name is treated as out
    // of memory.
    if (source->name && !(copy->name = SYS_CopyText(source->name)))
        P_Leave(kExitOutOfMemory);
    copy->laserMountCount = source->laserMountCount;
    copy->laserMounts = copy_table(source->laserMounts, source->laserMountCount);
    copy->engineGlowCount = source->engineGlowCount;
    copy->engineGlows = copy_table(source->engineGlows, source->engineGlowCount);
    copy->glowCount = source->glowCount;
    copy->glows = copy_table(source->glows, source->glowCount);
    copy->pointCount = source->pointCount;
    copy->points = copy_table(source->points, source->pointCount);
    copy->number = number | v << 16;
    B3D_AddBody(copy);
    // Remembering v makes the next search begin beyond it, so the number of a freed copy is not
    // reused until the variants have wrapped round.
    source->lastVariant = v;
    return copy->number;
}

// Adds one glow child for each engine glow and glow point of the body. It does not remove glows
// that are already there, so a second call doubles them; B3D_InstSetBody frees the old ones first.
// The answer is 1 even when no glow was made.
int32_t B3D_AttachGlows(B3DInstance* record)
{
    if (!record)
        return 1;
    B3DBody* body = B3D_LoadBody(record->bodyNumber);
    if (!body || (body->engineGlowCount <= 0 && body->glowCount <= 0))
        return 1;
    // A record that shows its own glow body gets no glows: each glow would carry the same glows again,
    // without end.
    int16_t glowBody = record->glowBody ? record->glowBody : kDefaultGlowBody;
    if (glowBody == record->bodyNumber)
        return 1;
    record->glowBody = glowBody;
    for (int32_t k = body->engineGlowCount - 1; k >= 0; --k)
        make_glow(record, glowBody, body->engineGlows[k].position, "Engine Glow Body");
    for (int32_t k = body->glowCount - 1; k >= 0; --k)
        make_glow(record, glowBody, body->glows[k].position, "Glow Body");
    return 1;
}

// Writes the sound block into the body and not only into the record, so every instance showing the
// same body number shares it; only a private copy keeps it to one instance.
void B3D_InstSetBodyExtra(B3DInstance* record, int32_t n)
{
    if (!record || record->bodyNumber == kNoBody)
        return;
    B3DBody* body = B3D_LoadBody(record->bodyNumber);
    if (!body)
        return;
    body->soundNumber = static_cast<int16_t>(n);
    body->soundFlags = 1;
    body->outsideConeAngle = kNoCone;
    body->insideConeAngle = kNoCone;
    body->coneOrientation[0] = 0;
    body->coneOrientation[1] = 0;
    body->coneOrientation[2] = kFixedOne;
    body->soundWord1 = kFullSoundWord;
    body->soundWord2 = kFullSoundWord;
    // Three times the record's size at the time of the call: 0x10000 gives 0x30000. A later change
    // of size does not update it. The unsigned product wraps on overflow instead of being
    // undefined.
    body->minDistance = static_cast<int32_t>(3u * static_cast<uint32_t>(record->size));
    body->maxDistance = -1;
    record->soundNumber = n;
}

// Does nothing for a record that is already uploaded, is a camera or has no scene. The flag is set
// only on success, so a failed upload is tried again at the next call.
void B3D_UploadInst(B3DInstance* record)
{
    if (!record || (record->flags & (B3DF_UPLOADED | B3DF_CAMERA)) || !record->scene)
        return;
    int32_t made = 0;
    if (record->flags & B3DF_LIGHT)
        made = R3D_CreateInstanceLight(record, record->scene);
    else if (record->bodyNumber != kNoBody)
        made = R3D_BuildInstanceMesh(record);
    if (made)
        record->flags |= B3DF_UPLOADED;
}

// The children are visited even when the record itself had nothing to upload, so a record without
// a body can still carry visible ones.
void B3D_UploadInstTree(B3DInstance* record)
{
    if (!record)
        return;
    B3D_UploadInst(record);
    for (ListNode* node = SYS_FirstNode(&record->children); node; node = SYS_NextNode(node))
        B3D_UploadInstTree(B3D_InstOf(node));
}

void B3D_ReleaseInstResources(B3DInstance* record)
{
    if (!record || !(record->flags & B3DF_UPLOADED))
        return;
    if (!(record->flags & B3DF_LIGHT)) {
        if ((record->flags & B3DF_SOUND_PLAYING) && record->soundNumber != 0 && record->soundChannel >= 0)
            B3D_StopSound(record->soundNumber, record->soundChannel);
        // The channel is forgotten whether or not a sound was playing, so that a later release
        // cannot stop a sound that has since taken that channel.
        record->soundChannel = -1;
        record->flags &= ~B3DF_SOUND_PLAYING;
        R3D_FreeInstanceMesh(record, record->scene);
    } else if (record->deviceLight) {
        R3D_RemoveInstanceLight(record, record->scene);
    }
    // Cleared also for a light that has no device light, so the record can be uploaded again.
    record->flags &= ~B3DF_UPLOADED;
}

void B3D_ReleaseInstTree(B3DInstance* record)
{
    if (!record)
        return;
    // The children release their resources before their parent, the reverse of the upload order.
    for (ListNode* node = SYS_FirstNode(&record->children); node; node = SYS_NextNode(node))
        B3D_ReleaseInstTree(B3D_InstOf(node));
    B3D_ReleaseInstResources(record);
}

int32_t R3D_RemoveInstanceLight(B3DInstance* light, B3DScene* scene)
{
    if (!light || !light->deviceLight)
        return 1;
    // The answer tells only whether the viewport let go of the light; the record is freed either
    // way. With deviceLight null afterwards, a second call answers 1 and frees nothing twice.
    R3DLightRecord* record = light->deviceLight;
    int32_t answer = gD3D->deleteLight(R3D_SceneViewport(scene), record->light) == DD_OK ? 1 : 0;
    // The light goes whatever the viewport said: it leaves whichever viewport still holds it.
    gD3D->releaseLight(record->light);
    SYS_FreeMem(record, sizeof(R3DLightRecord));
    light->deviceLight = nullptr;
    return answer;
}
