// The window decoration drawn into the canvas: the fixed frame, the arrows, the close and arrow
// gadgets and the scroller with its knob, each gadget in its normal (raised) or pressed
// (sunken) look. Nothing here copies into the screen buffer.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "render/canvas.h"

// 10 x 5 cells, row by row from the top, 1 = ink.
extern const uint8_t UP_ARROW_GLYPH[50];
extern const uint8_t DOWN_ARROW_GLYPH[50];

void draw_static_frame(Canvas &canvas);
void draw_arrow_glyphs(Canvas &canvas);
void draw_close_gadget(Canvas &canvas, bool pressed);
void draw_up_gadget(Canvas &canvas, bool pressed);
void draw_down_gadget(Canvas &canvas, bool pressed);
// The whole track with the knob at knob_top / knob_height.
void draw_scroller(Canvas &canvas, int knob_top, int knob_height, bool pressed);
