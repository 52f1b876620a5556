#pragma once
// The motion pass of the world step: for one sector it decides what every object wants this frame.
// Passive objects spin by their type, laser shots expire, missiles home, the outer-view camera object
// follows its subject, ships recharge and run the handler of their course command; last, speeds ramp
// toward the desired speeds. The movement integration applies the motion later in the frame.

#include <cstdint>

#include "system/services.h"

struct B3DInstance;
struct SAObject;

// The largest alert level raised since the cockpit last read it; the cockpit resets it to 0.
extern int16_t gAlertLevel;

// One course handler: the ship and its class data are valid.
using SACourseHandler = void (*)(SAObject* ship);
constexpr int kCourseTypes = 33;

void SA_MoveObjects(SAObject* sector);
// Lasers and shields of the object's contents recharge; a ship above its maximum speed drains its shields.
void SA_RechargeEquipment(SAObject* object);
void SA_RaiseAlertLevel(int16_t level);
// Where a missile aims at the target: its position plus its body's reference point (the first point of
// the first part, turned by the world rotation and scaled by the size), or the position alone.
void SA_AimPoint(const B3DInstance* target, Fixed aim[3]);
// The handler of the course type (0..32); null for values without a command.
SACourseHandler SA_CourseHandler(uint16_t courseType);
// Ends the ship's command: course 0 and the waiting script answered with the value.
void SA_EndCourse(SAObject* ship, int32_t answer);
// A target other than the ship itself that lies directly in a sector.
bool SA_ValidTarget(const SAObject* ship, const SAObject* target);
// Whether a periodically evaluated command looks again this frame; when it does, the next time is set a
// random part of the evaluation interval ahead, so that many ships spread their work over frames.
bool SA_EvaluationDue(SAObject* ship);
// The handlers of the flying and turning commands.
void SA_AddFlyingCourses(SACourseHandler courses[]);
// The handlers of the pursuit commands.
void SA_AddPursuitCourses(SACourseHandler courses[]);
// The handler of collision avoidance.
void SA_AddAvoidanceCourse(SACourseHandler courses[]);
// Whether the ship heeds the other object as a threat: small ships ignore large ones, missiles, wares
// and equipment, nobody minds its own escort, and a capturing ship ignores what it may catch.
bool SA_IsRelevantThreat(SAObject* ship, SAObject* other);
