// What the user's input does: keys, the wheel, presses, moves and releases of the left button
// on the drawn gadgets, activation changes and dropped files, and the auto-repeat step of a
// held arrow gadget. Each changes the viewer's state, marks what must be drawn again and adds
// what the window system must do to the effects.
#pragma once

#include <cstdint>

#include "viewer/state.h"

void handle_key_down(Viewer &viewer, int key, Effects &effects);
void handle_key_up(Viewer &viewer, int key);
void handle_wheel(Viewer &viewer, int16_t delta);
// x and y: the 16-bit window coordinates of the event, taken as signed.
void handle_button_down(Viewer &viewer, int16_t x, int16_t y, Effects &effects);
void handle_mouse_move(Viewer &viewer, int16_t x, int16_t y);
void handle_button_up(Viewer &viewer, int16_t x, int16_t y, Effects &effects);
void handle_activate_app(Viewer &viewer);
void auto_repeat_step(Viewer &viewer);
