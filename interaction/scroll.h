// The scroll model: which 30 lines the text view shows, where the knob stands, and the redraw
// that shows a change of position.
#pragma once

#include <cstdint>

constexpr int MIN_KNOB_HEIGHT = 4;

void compute_knob();
void update_scroller(bool pressed);
void refresh_view();
void scroll_line_up(bool redraw);
void scroll_line_down(bool redraw);
void scroll_page_up();
void scroll_page_down();
void scroll_to_start();
void scroll_to_end();
// position: the requested knob top in track rows, 0..218.
void scroll_to_knob(int32_t position);
