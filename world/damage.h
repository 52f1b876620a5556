#pragma once
// Collision response, damage and destruction. A contact found by the collision pass may catch a ware,
// lets a weapon hit what it touched, or bounces two bodies off each other with damage by their relative
// speed; then each side is tested for destruction, which its script decides ("KilledBy") or which kills
// it at once. Damage is taken by shields only, one shield after the other in contents order.

#include <cstdint>

struct SAObject;

// The sounds of hits.
constexpr int32_t kSmallHitSound = 903;
constexpr int32_t kLargeHitSound = 904;

// Answers a contact between two objects of one sector that the collision pass found. The script events
// it raises may free or move either object; the response ends as soon as one of them has gone.
void SA_RespondToCollision(SAObject* a, SAObject* b);
// The damage of the source reaches the target's shields (a shield itself, or the shields of a ship,
// container, sector or gate); what is left when the last shield is empty is lost.
void SA_DamageObject(SAObject* target, SAObject* source, int32_t amount);
// The shield's charge becomes the new charge; the hit is shown at its container (the player's ship seen
// from the cockpit shakes instead).
void SA_ShowShieldHit(SAObject* shield, SAObject* source, int32_t charge);
// The sound of the source hitting the object, heard from the camera of the object's scene.
void SA_PlayHitSound(SAObject* hit, SAObject* source);
// The sound of that hit: the shot type's hit sound, none for a missile or a source larger than the hit
// object, else 904 when either is larger than 20,000, 903 otherwise; 0 for none.
int32_t SA_HitSound(SAObject* hit, SAObject* source);
// The controller's hit effect of the slot toward the direction: 1 done or force feedback off, 0 failed.
int32_t SA_PlayHitFeedback(int32_t slot, int32_t direction, int32_t unused);
// The cockpit shakes for the player's ship being hit; bigger ships shake for shorter times.
void SA_ShakeCockpitForHit();
