/*
 * Keeps the find line's state in viewer.find and turns it into searches of the document's bytes.
 * Edits of the query go through search_again, which starts from the origin, while F3 and Enter go
 * through step, which starts from the current match. Both hand a found byte to show_match, which
 * records the match and scrolls if needed. The origin is set when the line opens and stays put
 * while the query is edited, so a longer query can still match at the same place.
 */
#include "viewer/find.h"

#include "document/lines.h"
#include "document/search.h"
#include "render/glyph_characters.h"
#include "viewer/scroll.h"
#include "viewer/shown_text.h"

namespace {

bool is_capital(char16_t character) {
    return character >= u'A' && character <= u'Z';
}

} // namespace

// Each character must read as at least one byte, which handle_typed and set_query check before
// they add it; otherwise bytes would be used unset here.
SearchPattern query_pattern(const FindLine &find) {
    // One capital makes the whole query exact: "abc" also finds "ABC", but "Abc" does not.
    bool capitals = false;
    for (int k = 0; k < find.length; ++k) {
        capitals = capitals || is_capital(find.query[k]);
    }
    SearchPattern pattern{};
    pattern.length = find.length;
    for (int k = 0; k < find.length; ++k) {
        uint8_t bytes[2];
        const int count = bytes_reading_as(find.query[k], bytes);
        pattern.either[k] = bytes[0];
        pattern.or_else[k] = count == 2 ? bytes[1] : bytes[0];
        const char16_t c = find.query[k];
        if (!capitals && c >= u'a' && c <= u'z') {
            // A position holds two alternatives, so the capital takes the place of a second byte
            // reading as the same letter.
            pattern.or_else[k] = static_cast<uint8_t>(c - u'a' + u'A');
        }
    }
    return pattern;
}

namespace {

// The lines that the match's cells lie on.
int32_t last_match_line(const FindLine &find) {
    const int64_t last_cell = int64_t{find.match_line} * 80 + find.match_column + find.length - 1;
    return static_cast<int32_t>(last_cell / 80);
}

// The match at `start` becomes the current one; the view moves to it when any of its cells is
// out of sight.
void show_match(Viewer &viewer, uint32_t start) {
    FindLine &find = viewer.find;
    const CellPlace place = place_of_byte(viewer.document, start);
    find.has_match = true;
    find.not_found = false;
    find.match_start = start;
    find.match_line = place.line;
    find.match_column = place.column;
    ScrollState &scroll = viewer.scroll;
    if (find.match_line < scroll.top_line || last_match_line(find) > scroll.top_line + 29) {
        int32_t top = find.match_line;
        if (top > scroll.max_top_line) {
            top = scroll.max_top_line;
        }
        // The floor of 0 comes after the upper limit, so a negative limit cannot become the top
        // line.
        scroll.top_line = top < 0 ? 0 : top;
        refresh_view(viewer);
    }
    viewer.redraw.view = true;
}

// Searches the query again from the origin, after a change of the query.
void search_again(Viewer &viewer) {
    FindLine &find = viewer.find;
    find.has_match = false;
    find.not_found = false;
    viewer.redraw.view = true;
    // An empty query is neither a match nor "Not found"; the view stays where the last search left
    // it.
    if (find.length == 0) {
        return;
    }
    const uint32_t start = find_next(viewer.document, query_pattern(find), find.origin);
    if (start == NO_MATCH) {
        find.not_found = true;
    } else {
        show_match(viewer, start);
    }
}

// The next match after the current one, or the previous before it; without one, at or after
// the origin, or before it. Finding nothing leaves the current match and the view.
void step(Viewer &viewer, bool forward) {
    FindLine &find = viewer.find;
    viewer.redraw.view = true;
    uint32_t start = NO_MATCH;
    if (find.length > 0) {
        const SearchPattern pattern = query_pattern(find);
        if (forward) {
            // One byte past the match's start, not past its end, so overlapping matches are found:
            // "aa" in "aaa" matches at 0 and then at 1.
            const uint32_t from = find.has_match ? find.match_start + 1 : find.origin;
            start = find_next(viewer.document, pattern, from);
        } else {
            const uint32_t before = find.has_match ? find.match_start : find.origin;
            start = find_previous(viewer.document, pattern, before);
        }
    }
    if (start == NO_MATCH) {
        find.not_found = true;
    } else {
        show_match(viewer, start);
    }
}

// Opens the find line at the view's top line.
void open_find_line(Viewer &viewer) {
    FindLine &find = viewer.find;
    find.open = true;
    find.not_found = false;
    find.has_match = false;
    const Document &document = viewer.document;
    // An empty document has no top line whose offset could be taken, so the search starts at byte
    // 0.
    find.origin = document.line_count > 0 ? line_offset(document, viewer.scroll.top_line) : 0;
    viewer.redraw.view = true;
}

void copy_lines(Viewer &viewer, Effects &effects) {
    if (viewer.document.line_count == 0) {
        return; // nothing on show: the clipboard keeps what it has
    }
    shown_text(viewer, viewer.copied);
    Effect copy{Effect::Copy};
    copy.text = viewer.copied.text;
    effects.add(copy);
}

} // namespace

// The scan goes upwards and stops at the second hit, so bytes[0] is the lowest byte that reads as
// the character. A single hit is written to both places; with none, bytes is left unset and must
// not be read.
int bytes_reading_as(char32_t character, uint8_t (&bytes)[2]) {
    // The space is answered before the scan, so other bytes whose glyph reads as a space are not
    // taken for it.
    if (character == U' ') {
        bytes[0] = bytes[1] = 0x20;
        return 1;
    }
    int count = 0;
    for (int byte = 0x21; byte <= 0xFF && count < 2; ++byte) {
        if (glyph_character(static_cast<uint8_t>(byte)) == character && character != U' ') {
            bytes[count++] = static_cast<uint8_t>(byte);
        }
    }
    if (count == 1) {
        bytes[1] = bytes[0];
    }
    return count;
}

// The 11 in the array's size is the length of "Not found: ", the longer label. No zero is written
// after the glyphs, so the caller needs the returned length.
int find_bar_glyphs(const FindLine &find, uint8_t (&glyphs)[11 + MOST_QUERY_CHARACTERS]) {
    const char *const label = find.not_found ? "Not found: " : "Find: ";
    int length = 0;
    for (const char *c = label; *c != 0; ++c) {
        glyphs[length++] = static_cast<uint8_t>(*c);
    }
    for (int k = 0; k < find.length; ++k) {
        uint8_t bytes[2];
        bytes_reading_as(find.query[k], bytes);
        glyphs[length++] = bytes[0];
    }
    return length;
}

Highlight match_highlight(const FindLine &find) {
    if (!find.open || !find.has_match) {
        return Highlight{0, 0, 0};
    }
    return Highlight{find.match_line, find.match_column, find.length};
}

// Copying, Ctrl+F and F3 work whether the line is open or closed; the keys below the open check
// belong to the find line only while it is open.
bool handle_find_key(Viewer &viewer, int key, uint8_t modifiers, Effects &effects) {
    FindLine &find = viewer.find;
    const bool ctrl = (modifiers & MODIFIER_CTRL) != 0;
    const bool shift = (modifiers & MODIFIER_SHIFT) != 0;
    if (ctrl && (key == KEY_C || key == KEY_INSERT)) {
        copy_lines(viewer, effects);
        return true;
    }
    if (ctrl && key == KEY_F) {
        if (!find.open) {
            find.length = 0;
            find.query[0] = 0;
            open_find_line(viewer);
        }
        return true;
    }
    if (key == KEY_F3) {
        const bool was_open = find.open;
        if (!was_open) {
            open_find_line(viewer); // with the last query
        }
        // A closed line with no last query is only opened. With one, the step starts from the new
        // origin, since opening cleared the match.
        if (was_open || find.length > 0) {
            step(viewer, !shift);
        }
        return true;
    }
    if (!find.open) {
        return false;
    }
    switch (key) {
    // Taken here while the line is open, so that Escape closes it and does not reach
    // handle_key_down, where it ends the viewer.
    case KEY_ESCAPE:
        close_find_line(viewer);
        return true;
    case KEY_ENTER:
        step(viewer, !shift);
        return true;
    case KEY_BACKSPACE:
        // Backspace counts as handled even when there is nothing left to delete.
        if (find.length > 0) {
            find.query[--find.length] = 0;
            search_again(viewer);
        }
        return true;
    default:
        return false;
    }
}

void handle_typed(Viewer &viewer, char32_t character) {
    FindLine &find = viewer.find;
    if (!find.open) {
        // The '/' that opens the line is not put in the query; typed again while the line is open,
        // it is an ordinary character.
        if (character == U'/') {
            find.length = 0;
            find.query[0] = 0;
            open_find_line(viewer);
        }
        return;
    }
    uint8_t bytes[2];
    if (find.length == MOST_QUERY_CHARACTERS || bytes_reading_as(character, bytes) == 0) {
        return;
    }
    find.query[find.length++] = static_cast<char16_t>(character);
    find.query[find.length] = 0;
    search_again(viewer);
}

void set_query(Viewer &viewer, const char16_t *text) {
    FindLine &find = viewer.find;
    if (!find.open) {
        open_find_line(viewer);
    }
    // Copied after the line was opened, so that assigning it back keeps the open flag and the new
    // origin. Characters that no glyph reads as, and those beyond the limit, are dropped; a null
    // text counts as empty.
    FindLine wanted = find;
    wanted.length = 0;
    for (const char16_t *c = text; c != nullptr && *c != 0; ++c) {
        uint8_t bytes[2];
        if (wanted.length < MOST_QUERY_CHARACTERS && bytes_reading_as(*c, bytes) > 0) {
            wanted.query[wanted.length++] = *c;
        }
    }
    wanted.query[wanted.length] = 0;
    bool same = wanted.length == find.length;
    for (int k = 0; same && k < find.length; ++k) {
        same = wanted.query[k] == find.query[k];
    }
    // Setting the same query again runs no search, so a match reached by stepping stays current.
    if (!same) {
        find = wanted;
        search_again(viewer);
    }
}

void close_find_line(Viewer &viewer) {
    FindLine &find = viewer.find;
    if (find.open) {
        viewer.redraw.view = true;
    }
    find.open = false;
    find.not_found = false;
    find.has_match = false;
}
