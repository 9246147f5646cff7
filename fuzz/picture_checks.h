// Checks of the viewer's picture in the canvas, for the viewer fuzz target: the text view and
// the title bar against a plain drawing of what they must show, from the lines of a plain
// reading of the line rules. Compiled without the fuzzer's comparison tracing: they look at
// every pixel and byte and guide nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/canvas.h"

namespace fuzz {

// The lines of text by the plain reading of the line rules (tests/support/line_rules.h).
std::vector<std::string> plain_lines(const std::string &text);

// The pixels of the title bar's text area and of the text view.
struct Picture {
    std::vector<uint32_t> pixels;
};

// Keeps what the canvas shows there in picture.
void take_picture(const Canvas &canvas, Picture *picture);
// The canvas shows the picture in the title bar's text area and the text view.
bool shows_picture(const Canvas &canvas, const Picture &picture);

// The text view, x 4..644 and y 11..250: row r shows lines[top + r] (blank past the last line),
// each byte in its glyph, black ink on grey paper.
bool text_view_shows(const Canvas &canvas, const std::vector<std::string> &lines, int32_t top);

// The title bar's text area, x 31..659 and y 1..8: the title for name (the prompt when it is
// empty) and, for more than a page of line_count lines, the position from top_line on top of
// it, black ink on blue.
bool title_bar_shows(const Canvas &canvas, const std::string &name, int32_t line_count,
                     int32_t top_line);

} // namespace fuzz
