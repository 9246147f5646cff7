// What the viewer knows about the file on show: the file's bytes with a compact index of where
// its 80-cell lines begin, the name for the title bar and the view position with the knob
// geometry; and the loader that fills them.
#pragma once

#include <cstdint>

#include "base/platform.h"

constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 30;
constexpr uint32_t MAX_FILE_SIZE = 0x10000000;

// Line `line` begins at byte `offset` of the data, at column 0.
struct LineMark {
    int32_t line;
    uint32_t offset;
};

// A line of more bytes than LONG_LINE_BYTES (a line can grow without bound through CRs), cut
// once when the file is loaded so that no redraw walks it again.
struct LongLine {
    int32_t line;
    uint32_t end; // where the next line begins
    uint8_t cells[80];
};

// The text: the file's bytes as read, cut into lines of 80 cells by the line rules whenever they
// are shown. No block is held while line_count is 0.
struct Document {
    uint8_t *data; // size bytes of the file, then a 0
    uint32_t size;
    // Where some lines begin, in line order: line 0, every 64th line, a line wherever more than
    // MARK_SPAN_BYTES have passed since the last mark, and the first line of a long line and of
    // the line after it. Any line is found by walking forward from the last mark before it.
    LineMark *marks;
    int32_t mark_count;
    LongLine *long_lines; // in line order; null when there are none
    int32_t long_line_count;
    int32_t line_count;
    Platform *platform = nullptr; // the home's files, memory and workers: where its blocks come
                                  // from and go back to
};

// Base name of the file last loaded, zero-terminated; empty until the first good load.
struct TitleName {
    char text[260];
};

// Releases the text; line_count becomes 0.
void free_document(Document &document);

// What a load did.
enum class Loaded {
    Text,   // the file's text replaced the document's, to be shown from its first line
    TooBig, // refused as too big (or of a size that cannot be told); nothing changed
    Failed, // it could not be read; nothing changed, unless the index could not be had after
            // the read, when the document is left empty
};

// Reads the file at path (UTF-16, zero-terminated) into the document and its base name into the
// title.
Loaded load_document(Document &document, TitleName &title_name, const char16_t *path);

// The base name that the title bar shows for path, as load_document stores it: the folder part
// ends at the platform's separator.
void make_title_name(const char16_t *path, char16_t separator, char *out);
