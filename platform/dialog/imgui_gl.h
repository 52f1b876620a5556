#pragma once
// The OpenGL declarations the UI library's OpenGL 3 back end is compiled with, in place of the loader
// it ships: that loader stores one function pointer past the end of its table.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
