#pragma once
// Hangars: ships parked in a container's contents to be launched later, in launch order (the player's
// ship first, ships of kind 1 last); their launch from the container's bay or dock point into the sector
// that holds the container; and the end of all docking flights into a container.

struct SAObject;

// Parks the object in the container with SAF_LAUNCHING; its instance stays where it is. The script that
// parked it waits on it until the launch.
void SA_StartInHangar(SAObject* object, SAObject* container);
// Launches every parked object of the container in list order; the doors then stay open 15 s.
void SA_StartAllShipsFromHangar(SAObject* container);
// Places the object at the container's bay or dock point facing out, starts it at 5000 (or its lower
// top speed) in the container's sector and answers its waiting script with 1. When the player's ship
// leaves, other ships near the bay are moved aside. Nothing while the container lies in no sector.
void SA_LaunchFromHangar(SAObject* object, SAObject* container);
// Ends the flights of the ships of the player's sector into the container; their scripts get 1.
void SA_LandAllObjectsInHangar(SAObject* container);
