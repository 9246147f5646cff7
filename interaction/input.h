// What the user's input does: keys, the wheel, presses, moves and releases of the left button
// on the drawn gadgets, activation changes and dropped files; the pointer state that remembers
// which gadget holds the button; and the auto-repeat step of the frame loop. The window
// procedure decodes each message into plain values and calls these handlers.
#pragma once

#include <cstdint>

struct PointerState {
    bool close_pressed;
    bool knob_dragging;
    bool up_pressed;
    bool down_pressed;
    bool up_repeat;
    bool down_repeat;
    uint16_t drag_last_y;
    int16_t drag_grab;
};

extern PointerState pointer_state;

// Virtual-key codes of the keys the viewer answers to.
constexpr int KEY_ESCAPE = 0x1B;
constexpr int KEY_PAGE_UP = 0x21;
constexpr int KEY_PAGE_DOWN = 0x22;
constexpr int KEY_END = 0x23;
constexpr int KEY_HOME = 0x24;
constexpr int KEY_UP = 0x26;
constexpr int KEY_DOWN = 0x28;

// True when a press of the left button at (x, y) moves the window rather than a gadget.
bool press_moves_window(int16_t x, int16_t y);

void handle_key_down(int key);
void handle_key_up(int key);
void handle_wheel(int16_t delta);
// x and y: the 16-bit window coordinates of the message, taken as signed.
void handle_button_down(int16_t x, int16_t y);
void handle_mouse_move(int16_t x, int16_t y);
void handle_button_up(int16_t x, int16_t y);
void handle_activate_app();
// path: the first dropped file, or null when the system gave none.
void handle_drop(const char16_t *path);
void auto_repeat_step();
