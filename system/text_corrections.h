#pragma once
// Game texts the program replaces after a location starts, one list per language. Each list ends with
// an entry whose text id is 0.

#include <cstdint>

struct TextCorrection {
    int32_t textId;
    const char* text; // Windows-1252
};

extern const TextCorrection kEnglishCorrections[];
extern const TextCorrection kGermanCorrections[];

// The list of the language number: 49 German, anything else English.
const TextCorrection* SYS_TextCorrections(int32_t language);
