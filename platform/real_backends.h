#pragma once
// Installs the real back ends of every device (SDL2, OpenGL, OpenAL Soft, FFmpeg, libjpeg-turbo, the
// Flexible Collision Library, Dear ImGui).
void PLAT_UseRealBackEnds();
