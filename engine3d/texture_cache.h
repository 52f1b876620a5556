#pragma once
// The texture cache: pages of texture surfaces into which the slots' pictures are uploaded on demand.

// Marks every entry of every page in use empty, so that the next lookups upload their pictures again:
// after the display device restored lost surfaces, whose contents are gone.
void R3D_MarkTextureCacheEmpty();
