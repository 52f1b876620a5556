#pragma once
// The intro tables the front end reads: the caption table "demo.txt" and the picture table "pix.txt",
// each read once at start-up, the packed form (".pdb") first while packed data files are on.

#include <cstdint>

constexpr int32_t kIntroTableEntries = 100;
constexpr int32_t kDemoTextLength = 99;
constexpr int32_t kPixTextLength = 49;

// One caption: "page; time; duration; text;".
struct DemoEntry {
    int32_t page;
    int32_t time; // page time in milliseconds at which the caption shows
    int32_t duration; // milliseconds at full size
    char* text; // a block of the memory layer, at most kDemoTextLength characters
};

// One picture shown before a page: "page; seconds; name;".
struct PixEntry {
    int32_t page;
    int32_t seconds;
    char* name; // a block of the memory layer, at most kPixTextLength characters
};

extern DemoEntry gDemoEntries[kIntroTableEntries];
extern int32_t gDemoEntryCount;
extern PixEntry gPixEntries[kIntroTableEntries];
extern int32_t gPixEntryCount;

// 1 when the table was read (also when an invalid field ended it early), 0 when neither form of the
// file was found or memory ran out. A second load replaces the table.
int32_t SYS_LoadDemoTable();
int32_t SYS_LoadPixTable();
