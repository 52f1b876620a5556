#pragma once
// What the location life cycle gives the loops above it: loading, starting, stepping and unloading a
// location.
// Other folders include this header and none deeper.

#include "location/location.h"
