// The line rules over the file's bytes: the one pass that counts the lines and builds the
// document's line index, and the cutting of any line into its 80 cells when it is shown.
//
// The rules: CR moves back to column 1; LF begins a new line; TAB blanks the cells up to the
// last of its group of 8 (keeping that one) and moves to the next group; any other byte is
// stored at the column, which then grows by 1. A line that reaches column 80 is full: the next
// line begins at once, and a LF right after it is taken as its end. Every line begins at
// column 0, so a line's first byte is all that cutting it needs.
#pragma once

#include <cstdint>

#include "document/document.h"

// A line of more bytes than this is cut once, on load, and kept in the document's long lines.
constexpr uint32_t LONG_LINE_BYTES = 512;
// A mark is kept at least every 64 lines and wherever a line begins more than this many bytes
// after the last mark, so that finding a line never walks more than a few KiB.
constexpr uint32_t MARK_SPAN_BYTES = 4096;

// Makes data (size bytes followed by a 0, from platform_allocate) the document's text and builds
// its line index, big data in pieces on as many workers as the platform runs at once. The
// document must hold no text. False when the index cannot be allocated: the data is then
// released and the document stays empty.
bool take_text(Document &document, uint8_t *data, uint32_t size);

// Cuts lines first .. first + count - 1 of the document, all below line_count, into rows of 80
// cells. Reads a bounded number of bytes, however long the file or its lines.
void cut_lines(const Document &document, int32_t first, int32_t count, uint8_t (*rows)[80]);

// Where line `line` (below line_count) begins in the data.
uint32_t line_offset(const Document &document, int32_t line);

// The cell that the byte at `offset` (below size; no CR, LF or TAB) is stored in by the line
// rules. Walks from the last mark before it: a few KiB, or the line itself where it is long.
struct CellPlace {
    int32_t line;
    int column;
};
CellPlace place_of_byte(const Document &document, uint32_t offset);

// The bits of the bytes p[0..15] that are LF, CR and TAB (bit b for p[b]). Exposed so that the
// vector and the word-at-a-time forms can be checked against each other.
struct SpecialBytes {
    uint32_t lf;
    uint32_t cr;
    uint32_t tab;
};
SpecialBytes find_special_bytes(const uint8_t *p);
SpecialBytes find_special_bytes_by_words(const uint8_t *p);
