#pragma once
// The texts of the loaded text pages, by text id.

#include <cstdint>

// The text with that id, or " " when no page holds it.
const char* SE_GetTextString(int32_t textId);
