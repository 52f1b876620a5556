#include "world/damage.h"

// First form: contacts are found and their points set; catching wares, weapon hits, bouncing and
// shield damage come with the collision response.
void SA_RespondToCollision(SAObject*, SAObject*) { }
