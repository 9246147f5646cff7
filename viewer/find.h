// The find line and copying: the keys and typed characters that open the find line, edit its
// query and step from match to match, and the key that copies the lines on show. A search
// finds the query in the file's bytes; the current match is shown highlighted, and the view
// moves to it when any of it is out of sight.
#pragma once

#include "document/search.h"
#include "render/text_view.h"
#include "viewer/state.h"

// A key of the find line or of copying: true when it was one and has been handled, false for
// every other key, which the viewer's keys then take.
bool handle_find_key(Viewer &viewer, int key, uint8_t modifiers, Effects &effects);

// A typed character: '/' opens the find line; while it is open, a character is added to the
// query when some byte's glyph reads as it.
void handle_typed(Viewer &viewer, char32_t character);

// The whole query at once, opening the find line if it is closed.
void set_query(Viewer &viewer, const char16_t *text);

// Closes the find line, the highlight with it; the query is kept as the last query.
void close_find_line(Viewer &viewer);

// The bytes that a typed character stands for: those whose glyph reads as it (the space only
// for 0x20, and none for a control code). Returns how many, 0 to 2, into bytes.
int bytes_reading_as(char32_t character, uint8_t (&bytes)[2]);

// What the title bar shows while the find line is open: "Find: " or "Not found: " and the
// query, each character as the glyph of the first byte that reads as it. Returns the length.
int find_bar_glyphs(const FindLine &find, uint8_t (&glyphs)[11 + MOST_QUERY_CHARACTERS]);

// The query as the search takes it: each character the bytes that read as it, an ASCII letter
// in either case unless the query holds a capital ASCII letter.
SearchPattern query_pattern(const FindLine &find);

// The cells of the current match, for the text view; none while there is no current match.
Highlight match_highlight(const FindLine &find);
