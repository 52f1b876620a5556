#pragma once
// Save slots: slot n's file is "K<n>.sav" of the data root, or the fallback "C:/tal/imp<n>.sav" when
// that one cannot be had. Slot 99 is the save-name file, raw bytes a script passes in.

#include <cstdint>
#include <span>
#include <vector>

constexpr int16_t SAVE_NAME_SLOT = 99;
// The bytes of a save file that describe it: the tag and eight header words.
constexpr uint32_t kSaveDescriptionBytes = 36;

// The slot's file name, primary (fallback false) or fallback; empty when the pattern is missing.
bool SAV_SlotFileName(int16_t slot, bool fallback, char* name, uint32_t size);
// Writes the bytes as the slot's whole file: to the primary name, else to the fallback one. The file
// is the old one or the new one, never a part of either; a name that a catalogue holds is never
// written, since reads of that name would find the catalogue's member. 1 when written, else 0.
int32_t SAV_WriteSlotFile(int16_t slot, std::span<const uint8_t> bytes);
// The slot's whole file (primary name, then fallback, catalogues first); false when neither loads.
bool SAV_ReadSlotFile(int16_t slot, std::vector<uint8_t>* bytes);
// 1 when the slot's file opens for reading, else 0.
int32_t P_CheckGame(int16_t slot);
// Writes the text's first `length` bytes, at most up to and with its terminating zero, as the
// save-name file. 1 when written, else 0.
int32_t P_SaveSaveNames(const char* text, int32_t length);
// For each slot i below the array's size: fills the four cells of the element array in cell i with the
// slot's sector (high and low halves), game age and program time, or -1 each; answers the slot whose
// file was modified last (ties keep the lower slot), or -1.
int32_t P_LoadSaveNames(int32_t arrayId);
