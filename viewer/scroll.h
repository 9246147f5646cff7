// The scroll model: which 30 lines the text view shows and where the knob stands. A change of
// position marks the view to be drawn again.
#pragma once

#include <cstdint>

#include "viewer/state.h"

constexpr int MIN_KNOB_HEIGHT = 4;

void compute_knob(ScrollState &scroll, const Document &document);
// The knob computed again, and the text, the title bar and the raised scroller marked.
void refresh_view(Viewer &viewer);
void scroll_line_up(Viewer &viewer, bool redraw);
void scroll_line_down(Viewer &viewer, bool redraw);
void scroll_page_up(Viewer &viewer);
void scroll_page_down(Viewer &viewer);
void scroll_to_start(Viewer &viewer);
void scroll_to_end(Viewer &viewer);
// position: the requested knob top in track rows, 0..218. The knob is then drawn pressed.
void scroll_to_knob(Viewer &viewer, int32_t position);
