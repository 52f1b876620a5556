#pragma once
// Scenes of instance trees.

struct B3DScene;

// Frees the scene with every record in it and its camera.
void B3D_SceneFree(B3DScene* scene);
void SA_FreeGalaxyScene(B3DScene* scene);
void SA_FreeDustScene(B3DScene* scene);
// Stops the positional sound of every instance in the enabled sound scenes (the exit does this first).
void B3D_StopInstanceSounds();
