#pragma once
// What a load repairs in the script state it has read: texts of older text pages replaced by their
// corrected forms, and the strings and arrays that programs compiled up to SAV_FIXUP_TIME leaked.

#include <cstdint>

struct LoadTextCorrection {
    int32_t textId;
    const char* text; // Windows-1252
};

// Each list ends with text id 0.
extern const LoadTextCorrection kLoadCorrectionsEnglish[];
extern const LoadTextCorrection kLoadCorrectionsGerman[];

// For each pair of the language's list (49 German, else English) whose text is held by a dynamic
// string, that string gets the corrected text. Texts of the string area stay.
void SAV_ApplyTextCorrections();
// Frees the two-cell arrays that name texts 683 or 1101014 in their second cell, and the dynamic strings
// named "<text> <suffix>" for the texts 7000208 to 7000217 and the suffix 7000207 (never the one that
// equals text 7000218).
void SAV_FixOldScriptState();
