#pragma once
// The GPU copy of a surface for the OpenGL back ends: a texture in the surface's format with a framebuffer
// on it, and a depth buffer for a render target with a z-buffer.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "platform/ddraw/ddraw.h"

struct GlSurface {
    GLuint texture;
    GLuint framebuffer;
    GLuint depth; // 0 without a depth buffer
    GLenum internalFormat, format, type;
};

// Gives the surface its GPU copy (idempotent; adds the depth buffer when asked) and installs the transfer
// hooks. A new GPU copy starts behind the CPU copy. Null when the surface's format has no GL form.
GlSurface* gl_surface_attach(DDSurface* surface, bool withDepth);
GlSurface* gl_surface_of(const DDSurface* surface);
