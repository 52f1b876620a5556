/*
 * Maps each library function name to a slot and an index, entirely in constant data fixed at
 * compile time. A name's place in its own array is its index, and the place of that array in
 * kLibraryNameTables is its slot, so SE_GetPID, the thirteenth entry of the array at slot 4,
 * stands for slot 4, index 12. The arrays end in a null pointer because their length is lost once
 * they are reached through kLibraryNameTables. SE_NameCount recovers the length from the array
 * itself, and the assertions hold each length fixed, since an inserted or dropped entry would
 * renumber all the names after it.
 */
#pragma once
// The function names of every script-callable library, in index order. A script call names its
// function; the registry resolves the name to (slot, index) by its position in these tables, and the
// assembler checks every library name against them, so a misspelt name is an assembly error.

#include <cstddef>
#include <cstdint>

// Slot 4, indexes 0 to 64. Order is the contract here: a name put anywhere but directly before the
// terminator moves the later ones, so that a call to SE_GetPID would reach index 13 instead of 12.
// The spelling counts as well, including the lower-case SE_strcmp, because a script call is
// matched by its name.
inline constexpr const char* const kSENames[]
    = {"SE_PutS", "SE_PutI", "SE_DMprintf", "SE_Dprintf", "SE_Printf", "SE_ArrayAlloc", "SE_ArrayFree",
        "SE_ArrayRead", "SE_ArrayWrite", "SE_ArraySize", "SE_SysStructureRead", "SE_Objects", "SE_GetPID",
        "SE_KillTask", "SE_LoadText", "SE_ReadText", "SE_ExistsText", "SE_ObjectFunctionExists",
        "SE_ExportPrivateInfo", "SE_StringReadChar", "SE_StringWriteChar", "SE_StringLen",
        "SE_FilteredStringLen", "SE_StringStr", "SE_StringSub", "SE_ThisObject", "SE_LogFunc", "SE_LinFunc",
        "SE_LinFuncSum", "SE_CubicPoly", "SE_GGT", "SE_KGV", "SE_Distance3", "SE_MulFix", "SE_DivFix",
        "SE_MulDivFix", "SE_Sqrt", "SE_TableAlloc", "SE_TableFree", "SE_TableNew", "SE_TableAdd",
        "SE_TableFind", "SE_TableExists", "SE_TableSize", "SE_TableNext", "SE_TableRemove", "SE_SPrintf",
        "SE_StringSPrintf", "SE_VSPrintf", "SE_StringVSPrintf", "SE_MakeString", "SE_FreeString", "SE_Trace",
        "SE_Assert", "SE_SetProfiling", "SE_ObjectExists", "SE_GetTaskPC", "SE_FOpen", "SE_FClose",
        "SE_FPrintf", "SE_TaskList", "SE_strcmp", "SE_ShowCallStack", "SE_GetNum", "SE_QSortByName", nullptr};

// Slot 7, indexes 0 to 8. Slots 5 and 6 before it carry no table, so the slot cannot be found by
// counting the arrays in this header.
inline constexpr const char* const kDNames[]
    = {"D_InitDebugWindow", "D_CloseDebugWindow", "D_InitDebug", "D_AllocatedMem", "D_MaxMem",
        "D_GetDebugMask", "D_SetDebugMask", "D_SaveTGAScreenshot", "D_ExportPrivateInfo", nullptr};

// Slot 9. P_TimeDispatch receives the position in this array as its index and switches on it, so
// the PT_ constants and this order must change together: P_Delay is 0, P_WaitForStart 1 and
// P_GetTimeWarpFactorDisplay 18. A name added here without a case there would still resolve, but
// the call would end in the default branch, which reports a script error and answers 0.
inline constexpr const char* const kPTimeNames[] = {"P_Delay", "P_WaitForStart", "P_WaitForInterrupt",
    "P_Interrupt", "P_Random", "P_RandomLowNorm", "P_GetAbsSec", "P_GetAbsMilliSec", "P_GetAbsTime",
    "P_GetLastFrameDelay", "P_SetTimeWarpFactor", "P_GetTimeWarpFactor", "P_CmpSec", "P_AddSec", "P_CmpTime",
    "P_AddTime", "P_SetAbsTime", "P_SetTimeWarpFactorDisplay", "P_GetTimeWarpFactorDisplay", nullptr};

// Slot 10. These names share the P_ prefix with the table of slot 9, so the prefix alone does not
// tell the slot; a search for a P_ name has to consider both tables, and no name may stand in
// both.
inline constexpr const char* const kPNames[] = {"P_LoadLocation", "P_AddTool", "P_DeleteTool",
    "P_ReplaceTool", "P_Leave", "P_CheckGame", "P_LoadGame", "P_SaveGame", "P_SaveSaveNames",
    "P_LoadSaveNames", "P_SetEngineFlags", "P_ClearEngineFlags", "P_GetSysFlags", "P_SaveConfig", "P_Load",
    "P_Save", "P_PrepareInterruption", "P_ViewRBMFullscreen", nullptr};

// Slot 12. The CD_ names sit in the middle, at indexes 22 to 26, and belong to the same slot as
// the SFX_ names around them. Grouping them at the end would move SFX_GetMODVolume from 27 to 22
// and renumber the names that follow it.
inline constexpr const char* const kSFXNames[] = {"SFX_LoadSample", "SFX_PlaySample", "SFX_LoadMOD",
    "SFX_PlayMOD", "SFX_StopMOD", "SFX_FreeMOD", "SFX_SetFXVolume", "SFX_SetMODVolume", "SFX_GetSampleLenInK",
    "SFX_StopSample", "SFX_FindSample", "SFX_FreeSample", "SFX_SetMasterVolume", "SFX_GetMasterVolume",
    "SFX_SetMODAttributes", "SFX_ReadMODAttributes", "SFX_GetSampleSec", "SFX_GetSampleMilliSec",
    "SFX_SetChannelInfo", "SFX_ExportPrivateInfo", "SFX_SetPanningState", "SFX_GetPanningState", "CD_Stop",
    "CD_PlayTrack", "CD_SetVolume", "CD_GetNumTracks", "CD_GetTrackLength", "SFX_GetMODVolume",
    "SFX_GetFXVolume", "SFX_GetFlags", "SFX_SetFlags", "SFX_GetLanguage", "SFX_SetLanguage",
    "SFX_SetVoiceVolume", "SFX_SetMusicType", nullptr};

// Slot 16. Two prefixes share one index range: the B3D_ names take 0 to 36 and the J3D_ names go
// on from 37 to 44, so a new B3D_ name has to go after J3D_TakeFree to leave the J3D_ indexes as
// they are.
inline constexpr const char* const kB3DNames[] = {"B3D_InstAlloc", "B3D_LightAlloc", "B3D_InstFree",
    "B3D_InstSetBody", "B3D_LightFree", "B3D_CameraAlloc", "B3D_CameraFree", "B3D_SceneAlloc",
    "B3D_SceneClear", "B3D_SceneFree", "B3D_SceneEnable", "B3D_SceneDisable", "B3D_InstAddToScene",
    "B3D_InstDeleteFromScene", "B3D_LightAddToScene", "B3D_LightDeleteFromScene", "B3D_CameraAddToScene",
    "B3D_CameraDeleteFromScene", "B3D_InstAddToInst", "B3D_SetEngineFlags", "B3D_ClearEngineFlags",
    "B3D_GetEngineFlags", "B3D_InstSetPos", "B3D_InstSetRot", "B3D_LightSetColor", "B3D_LightSetRange",
    "B3D_LightSetAttenuation", "B3D_SceneGetCamera", "B3D_InstSetSize", "B3D_InstSetOverrideEffect",
    "B3D_InstSetInvis", "B3D_InstSetSizeUsed", "B3D_InstGetFlags", "B3D_InstSetFlags", "B3D_SceneSetViewPort",
    "B3D_SceneSetFocus", "B3D_FreeAllBodies", "J3D_JobStart", "J3D_JobStartS", "J3D_JobStop", "J3D_PathFind",
    "J3D_TakeAlloc", "J3D_TakeStart", "J3D_TakeStop", "J3D_TakeFree", nullptr};

// Index 157 is an unused place of the table; its empty name resolves no script call.
inline constexpr const char* const kSANames[] = {"SA_AllocObject", "SA_FreeObject", "SA_FindObject",
    "SA_SetEventObject", "SA_GetEventObject", "SA_FlyObjectIntoContainer", "SA_FlyObjectBeforeContainer",
    "SA_CollisionObject", "SA_AvoidObjectCollision", "SA_ClearObjectFromCarrier", "SA_ClearObjectFromHangar",
    "SA_FlyObjectOutOfSector", "SA_WarpObjectAway", "SA_FindNearestEnemy", "SA_FindNearestEnemyByStrength",
    "SA_AttackObject", "SA_AttackObjectBig", "SA_EscortObject", "SA_CaptureObject", "SA_FireOnObject",
    "SA_StopObject", "SA_TurnToObject", "SA_ShootMissileOnObject", "SA_SetCurrentMissile", "SA_StartObject",
    "SA_SetPos", "SA_SetRot", "SA_SetLight", "SA_SetCount", "SA_MoveObjectIntoContainer",
    "SA_MoveLaserIntoContainer", "SA_GetLaserPosition", "SA_FindObjectTypeInContainer", "SA_FindObjectType",
    "SA_FindObjectSubTypeInContainer", "SA_FindObjectSubType", "SA_StartInHangar",
    "SA_StartAllShipsFromHangar", "SA_Idle", "SA_GetMainType", "SA_GetSubType", "SA_GetType", "SA_GetSize",
    "SA_GetCount", "SA_GetSpeed", "SA_GetMaxSpeed", "SA_GetAcceleration", "SA_GetStepX", "SA_GetStepY",
    "SA_GetStepZ", "SA_MovePos", "SA_ForceMove", "SA_DumpObject", "SA_DumpSectorScene", "SA_GetRelation",
    "SA_SetRelation", "SA_SetGroupRelation", "SA_SetGroup", "SA_SetSafePos", "SA_SetRelativePos",
    "SA_SetExternalView", "SA_SetGalaxy", "SA_LeaveObject", "SA_LoadCutScene", "SA_FreeCutScene",
    "SA_GetScene", "SA_GetTrackingAim", "SA_SetTrackingAim", "SA_GetBody", "SA_GetCompBody", "SA_GetMat",
    "SA_MatNearestPen", "SA_MatRectFill", "SA_MatTextBlock", "SA_MatTextWidth", "SA_MatTextBlockHeight",
    "SA_GetMatTextArray", "SA_GetObjectTextID", "SA_GetTypeTextID", "SA_DisplayText", "SA_DisplayMessage",
    "SA_DisplayMessageWithDuration", "SA_DisplayStaticText", "SA_DisplayNavMap", "SA_DisplayCameraMessage",
    "SA_SetGlide", "SA_GetMaxShipTypeLasers", "SA_Distance", "SA_MaxDistance", "SA_CheckDistances",
    "SA_CheckDockingClose", "SA_DoObjectSound", "SA_KillObject", "SA_GetShield", "SA_GetMaxShield",
    "SA_SetShield", "SA_SetMaxAvoidShield", "SA_GetLaser", "SA_GetMaxLaser", "SA_SetLaser", "SA_GetStrength",
    "SA_DrawRadar", "SA_GetTypeMaxSpeed", "SA_GetTypeAcceleration", "SA_GetTypeStepX", "SA_GetTypeStepY",
    "SA_GetTypeStepZ", "SA_GetTypeBody", "SA_GetTypeCompBody", "SA_SetComputer", "SA_GetInst3D",
    "SA_CheckRing", "SA_RecalculateRot", "SA_SetBayDoorContent", "SA_SetBayDoorStatus", "SA_GetPosX",
    "SA_GetPosY", "SA_GetPosZ", "SA_GetRotAlpha", "SA_GetRotBeta", "SA_GetRotGamma", "SA_GetDirX",
    "SA_GetDirY", "SA_GetDirZ", "SA_SetFlags", "SA_GetFlags", "SA_GetCourseType", "SA_GetCollisionObjects",
    "SA_GetDestination", "SA_GetCutID", "SA_SetPlayerLand", "SA_IsInApproach", "SA_LeaveOuterView",
    "SA_EnterOuterView", "SA_EnterTargetView", "SA_LeaveIdentifyView", "SA_EnterIdentifyView",
    "SA_SetIdentifyView", "SA_ClearIdentifyView", "SA_SetRearView", "SA_SetSpecialParameter1", "SA_SetWareID",
    "SA_SetAsPlayerObject", "SA_LandAllObjectsInHangar", "SA_IsDockingBlocked", "SA_FollowObject",
    "SA_FollowObjectByCut", "SA_GetCameraObject", "SA_ShowRelativeExplosion", "SA_SetHitRappelDelay",
    "SA_SetDesiredSpeed", "SA_SetSpeed", "SA_IsSafePos", "SA_SetExtraSpeed", "SA_SetExtraRotSpeed",
    "SA_StartTake", "SA_StopTake", "", "SA_GetLaserFired", "SA_GetMissileFired", "SA_GetLaserHits",
    "SA_GetMissileHits", "SA_GetTotalDistance", "SA_SetGrid", "SA_GetGrid", "SA_SetPlayerBoost",
    "SA_SetPause", "SA_BuildGalaxyMap", "SA_ClearGalaxyMap", "SA_DrawObjectSymbol", "SA_DrawObjectSymbol3D",
    "SA_DrawLineToSymbol", "SA_GetShipTypeCockpitBody", "SA_GetShipTypeMaxLaserType",
    "SA_GetShipTypeMaxShieldType", "SA_GetShipTypeMaxNumShields", "SA_GetShipTypeMaxRocketType",
    "SA_GetShipTypeMaxNumRockets", "SA_GetShipTypeMaxExtraSpeed", "SA_GetShipTypeMaxExtraRotSpeed",
    "SA_GetShipTypeTradeContainerSize", "SA_GetShipTypeMaxTradeContainerSize",
    "SA_GetShipTypePowerGeneration", "SA_AllocTextInst", "SA_GetTypeVolume", "SA_GetTypeRelValue",
    "SA_GetTypePriMaxP", "SA_GetTypeSecMaxP", "SA_GetTypeGSubType", "SA_GetLaserTypeEnergyMax",
    "SA_GetShieldTypeEnergyMax", "SA_GetMass", "SA_SetMass", "SA_FreeAllBodies", "SA_SetToHangarPos",
    "SA_OpenHangarDoors", "SA_GetShipTypeDockBaySize", "SA_FlyBigShipBeforeDockPos", "SA_RotateToAngles",
    "SA_GlidePos", nullptr};

// Slot 18. The first three names differ from those of slot 17 only in the prefix and have the same
// indexes 0 to 2, so an index means nothing without its slot.
inline constexpr const char* const kGSNames[] = {"GS_AllocObject", "GS_FreeObject", "GS_FindObject",
    "GS_GetSectorObject", "GS_AddGate", "GS_RemoveGate", "GS_Route", "GS_RouteLen", "GS_GetGates", nullptr};

// Slot 20, the last one; its position is what sets kLibraryNameSlots to 21.
inline constexpr const char* const kMOVNames[]
    = {"MOV_LoadMovie", "MOV_PlayMovie", "MOV_FreeMovie", "MOV_StopMovie", "MOV_ConnectMovieToTexture",
        "MOV_PlayMovieFrom", "MOV_SetRateMovie", "MOV_SetVolumeMovie", nullptr};

// Number of names of a table, without its terminator.
template<size_t N> constexpr int32_t SE_NameCount(const char* const (&)[N])
{
    // Taking the array by reference keeps its size N in the type; a plain pointer, such as an
    // entry of kLibraryNameTables, does not compile here. N includes the closing null pointer, so
    // the 66 entries of kSENames give 65. Empty names are counted like the others.
    return static_cast<int32_t>(N - 1);
}

// These checks catch a slip the compiler would otherwise accept: without a comma, two neighbouring
// string literals join into one, which loses a name and shifts the rest. The count then falls by
// one and the build stops. Two swapped names keep the count and pass unnoticed, so the order needs
// care of its own.
static_assert(SE_NameCount(kSENames) == 65);
static_assert(SE_NameCount(kDNames) == 9);
static_assert(SE_NameCount(kPTimeNames) == 19);
static_assert(SE_NameCount(kPNames) == 18);
static_assert(SE_NameCount(kSFXNames) == 35);
static_assert(SE_NameCount(kB3DNames) == 45);
// The 200 includes the empty name at 157. Removing that entry would move SA_GetLaserFired from 158
// to 157 and each later name with it.
static_assert(SE_NameCount(kSANames) == 200);
static_assert(SE_NameCount(kGSNames) == 9);
static_assert(SE_NameCount(kMOVNames) == 8);

// Valid slots are 0 to 20, so a slot number has to be below this before it indexes
// kLibraryNameTables, and the entry found may still be null. Raising the number without adding
// initialisers leaves the new slots null; lowering it makes the initialiser list too long to
// compile.
constexpr int kLibraryNameSlots = 21;

// The name table every slot carries once its library has opened; null for the empty slots and for
// slot 1, which only receives answers.
inline constexpr const char* const* kLibraryNameTables[kLibraryNameSlots]
    = {nullptr, nullptr, nullptr, nullptr, kSENames, nullptr, nullptr, kDNames, nullptr, kPTimeNames, kPNames,
        nullptr, kSFXNames, nullptr, nullptr, nullptr, kB3DNames, kSANames, kGSNames, nullptr, kMOVNames};
