// The window decoration drawn into the canvas: the fixed frame, the arrows, the close and arrow
// gadgets and the scroller with its knob, each gadget in its normal (raised) or pressed
// (sunken) look. Nothing here copies into the screen buffer.
#pragma once

#include <cstdint>

// 10 x 5 cells, row by row from the top, 1 = ink.
extern const uint8_t UP_ARROW_GLYPH[50];
extern const uint8_t DOWN_ARROW_GLYPH[50];

void draw_static_frame();
void draw_arrow_glyphs();
void draw_close_gadget(bool pressed);
void draw_up_gadget(bool pressed);
void draw_down_gadget(bool pressed);
// The whole track, x 649..658, y 12..229, with the knob at knob_top / knob_height.
void draw_scroller(bool pressed);
