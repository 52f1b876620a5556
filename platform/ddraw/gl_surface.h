#pragma once
// The GPU copy of a surface for the OpenGL back ends: a texture in the surface's format with a framebuffer
// on it, and a depth buffer for a render target with a z-buffer.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <vector>

#include "platform/ddraw/ddraw.h"

struct GlSurface {
    GLuint texture;
    GLuint framebuffer;
    GLuint depth; // 0 without a depth buffer
    GLenum internalFormat, format, type;
    // A texture's sampling side, kept by the 3-D device: the write counts of the mip levels below the top
    // one as uploaded into `texture`, and the mask of the texels that equal the colour key (an R8 texture,
    // 0 until made) with the top level's write count and the key it was made for.
    std::vector<uint32_t> levelWrites = {};
    GLuint keyMask = 0;
    uint32_t keyWrites = 0;
    uint32_t keyValue = 0;
};

// Gives the surface its GPU copy (idempotent; adds the depth buffer when asked) and installs the transfer
// hooks. A new GPU copy starts behind the CPU copy. Null when the surface's format has no GL form.
GlSurface* gl_surface_attach(DDSurface* surface, bool withDepth);
GlSurface* gl_surface_of(const DDSurface* surface);
