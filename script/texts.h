#pragma once
// The text table: the texts of the loaded text pages "T/%d.txt" by text id. Each text is a dynamic
// string; the table keeps {text id, string handle} sorted by text id.

#include <cstdint>

// Reads the page and adds its entries to the text table; 1 when the page was read, 0 when it could not
// be read or no memory was left. A page loaded twice adds its entries twice.
int32_t SE_LoadText(int32_t page);
// The string handle of the text with the id, or 0 when no loaded page holds it.
int32_t SE_ReadText(int32_t textId);
// The text with that id, or " " when no page holds it; for the engine's own messages, so a missing
// text is no script error.
const char* SE_GetTextString(int32_t textId);
