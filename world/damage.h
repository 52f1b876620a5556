#pragma once
// Collision response, damage and destruction.

struct SAObject;

// Answers a contact between two objects of one sector that the collision pass found.
void SA_RespondToCollision(SAObject* a, SAObject* b);
