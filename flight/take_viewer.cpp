// The take viewer: the cuts from 4000 up, each shown as its main body with every other row moving as a
// sub-instance along its path and the docking bays' animations one level further down, all looped.

#include <algorithm>

#include "engine3d/services.h"
#include "flight/body_viewer.h"
#include "flight/front_end.h"
#include "input/services.h"
#include "script/services.h"
#include "world/services.h"

namespace {
constexpr int16_t kFirstTakeCut = 4000;
constexpr int32_t kNoTypeText = 3751;
constexpr int32_t kNameRow = 450;
constexpr Fixed kTakeBackgroundSize = 1000000000;
constexpr uint32_t kNoCollisionModel = 0x4000;
constexpr uint32_t kGameSubInstance = 0x8000;

// The two instances belong to the current stage; they are taken out and released before the next
// one is built.
struct TakeStage : ViewerScene {
    B3DInstance* main;
    B3DInstance* background;
};

bool no_model(int32_t body)
{
    return std::ranges::find(kNoModelBodies, body) != std::end(kNoModelBodies);
}

bool shown_class(int32_t mainType)
{
    // The classes whose body can be the fixed centre of a take.
    return mainType == 4 || mainType == 5 || mainType == 6 || mainType == 7 || mainType == 18;
}

bool job_runs(const B3DInstance* record)
{
    // Both bits are tested, so a job marked ended counts as stopped even if its running bit is
    // still set.
    return (record->job.flags & J3DJ_RUNNING) && !(record->job.flags & J3DJ_ENDED);
}

template<typename F> void each_child(B3DInstance* parent, F f)
{
    // The next node is read after the call, so f must not unlink the child it is given.
    for (ListNode* node = SYS_FirstNode(&parent->children); node; node = SYS_NextNode(node))
        f(B3D_InstOf(node));
}

// A child of the parent playing row r of the cut.
B3DInstance* add_part(B3DInstance* parent, int32_t body, J3DCut* cut, int32_t row, const char* name)
{
    // Answers null when no instance can be allocated; the callers then skip that row.
    B3DInstance* part = B3D_InstAlloc();
    if (!part)
        return nullptr;
    B3D_InstSetBody(part, body);
    B3D_InstAddToInst(part, parent);
    B3D_InstSetName(part, name);
    part->flags |= kGameSubInstance;
    part->worldMarks = 1;
    J3D_JobStart(part, cut, row);
    return part;
}

void add_bay_parts(B3DInstance* sub, int32_t body)
{
    for (const DockingBayRow& bay : kDockingBays) {
        // A body can have several bay rows, and each adds its own cut. Cut 0 means there is
        // nothing to play.
        if (bay.body != body || bay.cut == 0)
            continue;
        J3DCut* cut = J3D_LoadCut(bay.cut);
        if (!cut)
            continue;
        // Rows without a positive body id are skipped, as is the bay's own body, which is already
        // there as the parent.
        for (int32_t r = 0; r < cut->rowCount; ++r)
            if (const int32_t b2 = cut->rows[r].rowId32; b2 > 0 && b2 != bay.body)
                add_part(sub, b2, cut, r, "Sub-Sub-Instance");
    }
}

// False when the viewer is to end: no cut from N down to 4000, or no main body in it.
bool build_stage(BodyViewer& viewer, TakeStage& stage)
{
    FE_ResetViewerStage(viewer, J3D_GameClock());
    J3DCut* cut = nullptr;
    // The number found stays in viewer.body, which later selects the type text. If 4003 has no cut
    // but 4002 has, the viewer goes on from 4002; with 4000 missing too, it ends.
    while (!(cut = J3D_LoadCut(viewer.body)))
        if (--viewer.body < kFirstTakeCut)
            return false;
    int32_t mainBody = 0;
    // The first row whose body belongs to a known type of a shown class becomes the main body, and
    // the loop stops there.
    for (int32_t r = 0; r < cut->rowCount && !mainBody; ++r) {
        int32_t mainType = 0, subType = 0;
        const auto body = static_cast<int16_t>(cut->rows[r].rowId32);
        if (SA_FindTypeByBody(body, &mainType, &subType) && shown_class(mainType))
            mainBody = body;
    }
    if (!mainBody || !(stage.main = B3D_InstAlloc()))
        return false;
    B3D_InstSetBody(stage.main, mainBody);
    if (no_model(mainBody))
        stage.main->flags |= kNoCollisionModel;
    // The main body gets no job of its own and stands still while the others move relative to it.
    // Every row naming the main body is skipped, not just the one that selected it.
    for (int32_t r = 0; r < cut->rowCount; ++r) {
        const int32_t b = cut->rows[r].rowId32;
        if (b <= 0 || b == mainBody)
            continue;
        B3DInstance* sub = add_part(stage.main, b, cut, r, "Sub-Instance");
        if (!sub)
            continue;
        // The rotation is cleared after add_part has started the job, so it overrides whatever the
        // start left there.
        if (no_model(b)) {
            sub->flags |= kNoCollisionModel;
            B3D_InstSetRot(sub, 0, 0, 0);
        }
        add_bay_parts(sub, b);
    }
    B3D_SetInstFixedLod(stage.main, viewer.detail);
    B3D_InstSetName(stage.main, SA_GetBodyTypeName(mainBody));
    B3D_InstAddToScene(stage.main, stage.scene);
    B3D_InstSetRot(stage.main, 0, 0, 0);
    // If the body cannot be loaded, the viewer still gets one detail group to work with.
    if (B3DBody* body = B3D_LoadBody(mainBody))
        viewer.detailGroups = body->groupCount;
    else
        viewer.detailGroups = 1;
    stage.background = FE_MakeViewerBackground(stage.scene, kTakeBackgroundSize);
    return true;
}

void restart(B3DInstance* record)
{
    // Starts the same row of the same cut again; a child without a cut is left alone.
    if (record->job.cut)
        J3D_JobStart(record, record->job.cut, record->job.row);
}

// Bay animations repeat as a group once all of theirs ended; the whole take once every sub-instance ended.
void loop_take(B3DInstance* main)
{
    // The first sub-instance still running ends the pass. Bay parts are therefore restarted only
    // below ended sub-instances that stand before it in the list.
    for (ListNode* node = SYS_FirstNode(&main->children); node; node = SYS_NextNode(node)) {
        B3DInstance* sub = B3D_InstOf(node);
        if (sub->job.cut && job_runs(sub))
            return;
        bool childRuns = false;
        each_child(sub, [&](B3DInstance* c) { childRuns = childRuns || job_runs(c); });
        if (!childRuns)
            each_child(sub, restart);
    }
    // Reached only when no sub-instance runs any more, so they all start in the same frame and
    // stay in step with each other.
    each_child(main, restart);
}
} // namespace

int32_t FE_GetCutTypeTextId(int32_t cut)
{
    // Without this test, cut 0 would match the first type whose own cut number is 0.
    if (cut == 0)
        return kNoTypeText;
    const SATypeTables& tables = SA_TypeTables();
    // The order decides which type names a cut that several share: class 6 is searched first, then
    // 5, 7 and 18.
    for (int32_t mainType : {6, 5, 7, 18}) {
        if (mainType >= kClassCount)
            continue;
        const SATypeRecord* table = tables.tables[mainType];
        for (int32_t i = 0; table && i < tables.counts[mainType]; ++i) {
            const SATypeRecord& t = table[i];
            // The cut number sits in a different part of the record for each class, so the class
            // must pick the member.
            const int32_t id = mainType == 7 ? t.ship.cutId : mainType == 18 ? t.gate.cutId : t.station.cutId;
            if (id == cut)
                return t.textId;
        }
    }
    return kNoTypeText;
}

const char* FE_GetTextString(int32_t textId)
{
    const char* text = SE_GetStringText(SE_ReadText(textId));
    // A missing or empty text becomes a single blank, so callers always get a string with
    // something in it.
    return text && *text ? text : " ";
}

void FE_ViewTakes()
{
    TakeStage stage {};
    BodyViewer viewer = FE_StartViewer(kFirstTakeCut, kFirstTakeCut);
    viewer.running = FE_OpenViewerScene(stage);
    const int32_t lines = FE_ViewerTextLines();
    // Each pass builds one stage, shows frames until stageGoesOn is cleared, and frees the stage
    // before the next build.
    while (viewer.running) {
        if (build_stage(viewer, stage))
            while (viewer.stageGoesOn) {
                const int32_t now = FE_BeginViewerFrame(viewer, stage.main);
                // Ended jobs are restarted before J3D_RunJobs, so they already advance in this
                // frame.
                loop_take(stage.main);
                const int16_t key = IN_ReadKey();
                J3D_RunJobs();
                B3D_RenderScenes();
                B3D_UpdateAQC();
                FE_EndViewerFrame(
                    viewer, key, now, lines, FE_GetTextString(FE_GetCutTypeTextId(viewer.body)), kNameRow);
            }
        else
            viewer.running = false;
        FE_FreeFromViewerScene(stage.main, stage.scene);
        FE_FreeFromViewerScene(stage.background, stage.scene);
    }
    FE_CloseViewerScene(stage);
}
