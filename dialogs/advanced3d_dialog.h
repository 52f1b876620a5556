#pragma once
// The advanced 3-D dialog: renderer optimisation switches, two statistics outputs and the frame-rate
// bounds of the automatic quality control. It asks for no device re-open.

#include <cstdint>

#include "platform/os/os.h"

// Direct3D flags of its boxes.
constexpr uint32_t kD3DNormals = 0x1000;
constexpr uint32_t kD3DFanOptimization = 0x2000;
constexpr uint32_t kD3DPolygonOptimizer = 0x10;
constexpr uint32_t kD3DPerspective = 0x4000;
constexpr uint32_t kD3DClipping = 0x4;
constexpr uint32_t kVideoScaleToWindow = 0x10000000;
// The most characters read from a bound's edit.
constexpr int32_t kFrameRateTextLength = 90;

// Both buttons end it with 1; OK takes the boxes and the bounds (text that is no number gives 0.0).
intptr_t DLG_Advanced3DProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
