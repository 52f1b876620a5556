#pragma once
// The text page format "T/%d.txt": lines of a decimal text id and one or more quoted pieces.
//
//   # a comment line            // also a comment
//   100 "Hello (a remark) world"
//   101 = "first half, "
//         "second half\n"
//
// Inside a piece a backslash escapes: octal digits give that byte, b n r t give 8 10 13 9, any other
// character gives itself. A remark in parentheses is left out. A raw line feed ends the piece and the
// entry. Lines with the id 0 or without a quote are skipped.

#include <cstdint>

// Receives one entry: its id and its text, terminated inside the page buffer. Answers false to stop.
using SETextPageSink = bool (*)(void* context, int32_t id, const char* text);

// Parses the page in place: each text is compacted over its own bytes and terminated there. The
// buffer holds the page's size bytes and one byte more, for the terminator of a text that the end of
// the page cuts. Answers the number of entries handed to the sink.
int32_t SE_ParseTextPage(char* buffer, uint32_t size, SETextPageSink sink, void* context);
