// What the viewer knows about the file on show: the text cut into 80-byte lines, the name for
// the title bar and the view position with the knob geometry; and the loader that fills them.
#pragma once

#include <cstdint>

constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 30;
constexpr int TRACK_HEIGHT = 218;
constexpr uint32_t MAX_FILE_SIZE = 0x10000000;

// line_count lines of exactly 80 bytes each; no table while line_count is 0.
struct Document {
    uint8_t **lines;
    int32_t line_count;
};

// Base name of the file last loaded, zero-terminated; empty until the first good load.
struct TitleName {
    char text[260];
};

struct ScrollState {
    int32_t top_line;
    int32_t max_top_line;
    int16_t knob_top;
    int16_t knob_height;
};

extern Document document;
extern TitleName title_name;
extern ScrollState scroll_state;

// Releases the text; line_count and top_line become 0. Everything else stays.
void free_document();

// Reads the file at path (UTF-16, zero-terminated) and shows it from its first line. True when
// the file is shown or refused as too big; false on every other failure.
bool load_document(const char16_t *path);

// The base name that the title bar shows for path, as load_document stores it.
void make_title_name(const char16_t *path, char *out);
