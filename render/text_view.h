// The text shown in the window: 30 lines of 80 glyphs from top_line on in the text view, and
// the title bar with the file's name and the position indicator. Drawn into the canvas only.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "render/canvas.h"

// Cells drawn as the title bar is, blue behind black glyphs: `length` cells from column
// `column` of line `line` on, going on at the next line's first cell after a line's last.
// length 0: none.
struct Highlight {
    int32_t line;
    int column;
    int length;
};

void draw_text_view(Canvas &canvas, const Document &document, int32_t top_line,
                    const Highlight &highlight = Highlight{0, 0, 0});

// What the title bar shows in place of the title while the find line is open: these glyphs,
// then the cursor, a cell of black. glyphs null: the title.
struct FindBar {
    const uint8_t *glyphs;
    int length;
};

void draw_title_bar(Canvas &canvas, const TitleName &title_name, const Document &document,
                    int32_t top_line, const FindBar &find = FindBar{nullptr, 0});

// The position indicator's percentage for 0 <= top_line < line_count - 30: top_line divided by
// line_count - 30, times 100, each step rounded to nearest to a 64-bit significand, truncated.
int position_percentage(int32_t top_line, int32_t line_count);

// The position indicator at the title bar's right end: "BEG" on the first page, "END" on the
// last, the percentage between them (" 42%"), and nothing ("") for a file of 30 lines or fewer.
struct PositionIndicator {
    char text[8];
};
PositionIndicator position_indicator(const Document &document, int32_t top_line);
