/*
 * Cuts the lines from top_line on into rows of cells and writes each row as characters, less its
 * trailing blanks.
 */
#include "viewer/shown_text.h"

#include "document/lines.h"
#include "render/glyph_characters.h"

void shown_text(const Viewer &viewer, ShownText &out) {
    const int32_t top = viewer.scroll.top_line;
    const int32_t left = viewer.document.line_count - top;
    // With 12 lines and top_line 0, left is 12 and 12 rows are cut; an empty document leaves just
    // the terminator.
    const int shown = left <= 0 ? 0 : left < TEXT_ROWS ? static_cast<int>(left) : TEXT_ROWS;
    uint8_t rows[TEXT_ROWS][TEXT_COLUMNS];
    if (shown > 0) {
        cut_lines(viewer.document, top, shown, rows);
    }
    char16_t *text = out.text;
    for (int row = 0; row < shown; ++row) {
        int end = TEXT_COLUMNS;
        while (end > 0 && glyph_character(rows[row][end - 1]) == u' ') {
            --end;
        }
        for (int column = 0; column < end; ++column) {
            *text++ = glyph_character(rows[row][column]);
        }
        *text++ = u'\n';
    }
    *text = 0;
    out.length = static_cast<int>(text - out.text);
}
