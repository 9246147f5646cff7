// The base of every layer. Where everything is in the window: every rectangle of the picture in
// canvas coordinates, and the one mapping between the window's rows and the canvas's. The
// canvas is 663 x 253 pixels; the window shows every canvas row twice, so it is 663 x 506.
#pragma once

#include <cstdint>

// Columns x0..x1 and rows y0..y1 of the canvas, both ends included.
struct Rect {
    int x0;
    int y0;
    int x1;
    int y1;
};

constexpr int width_of(const Rect &r) {
    return r.x1 - r.x0 + 1;
}

constexpr int height_of(const Rect &r) {
    return r.y1 - r.y0 + 1;
}

constexpr int CANVAS_WIDTH = 663;
constexpr int CANVAS_HEIGHT = 253;
constexpr int SCREEN_HEIGHT = 2 * CANVAS_HEIGHT;

constexpr Rect WHOLE_WINDOW = {0, 0, CANVAS_WIDTH - 1, CANVAS_HEIGHT - 1};
constexpr Rect CLOSE_GADGET = {0, 0, 17, 10};
// The blue behind the title's glyphs; the position indicator stands at its right end.
constexpr Rect TITLE_BAR = {31, 1, 659, 8};
// 30 rows of 80 glyph cells from (4, 11), and one column to their right that is never inked.
constexpr Rect TEXT_AREA = {4, 11, 644, 250};
constexpr Rect UP_GADGET = {645, 231, 662, 241};
constexpr Rect DOWN_GADGET = {645, 242, 662, 252};
constexpr Rect ARROW_GADGETS = {645, 231, 662, 252};
// The scroller's track; the knob lies inside it, knob_top rows below its top.
constexpr Rect TRACK = {649, 12, 658, 229};
constexpr int TRACK_HEIGHT = height_of(TRACK);

// The knob's rows in the canvas.
constexpr int knob_first_row(int knob_top) {
    return TRACK.y0 + knob_top;
}
constexpr int knob_last_row(int knob_top, int knob_height) {
    return TRACK.y0 + knob_top + knob_height - 1;
}

// Window rows: canvas row y shows as window rows 2y and 2y + 1. The division truncates toward
// zero, so window rows -1 and 0 both fall on canvas row 0, as the knob drag has always taken them.
constexpr int canvas_row(int window_y) {
    return window_y / 2;
}
constexpr int first_window_row(int canvas_y) {
    return 2 * canvas_y;
}
constexpr int last_window_row(int canvas_y) {
    return 2 * canvas_y + 1;
}

// The hit tests, in window coordinates (16-bit, signed, as the window system hands them over).

// The close gadget takes a press with no lower bound on x or y: under a capture the window is
// handed presses left of and above it, and those count for the close gadget.
constexpr bool press_on_close_gadget(int x, int y) {
    return x <= CLOSE_GADGET.x1 && y <= last_window_row(CLOSE_GADGET.y1);
}

// A move or release counts on the close gadget only inside it.
constexpr bool inside_close_gadget(int x, int y) {
    return x >= CLOSE_GADGET.x0 && x <= CLOSE_GADGET.x1 && y >= first_window_row(CLOSE_GADGET.y0) &&
           y <= last_window_row(CLOSE_GADGET.y1);
}

constexpr bool on_track(int x, int y) {
    return x >= TRACK.x0 && x <= TRACK.x1 && y >= first_window_row(TRACK.y0) &&
           y <= last_window_row(TRACK.y1);
}

// Below the track and right of the text area: the two arrow gadgets, the lower half the down
// gadget. Everything else that is no gadget moves the window.
constexpr bool on_arrow_gadgets(int x, int y) {
    return x >= ARROW_GADGETS.x0 && y >= first_window_row(ARROW_GADGETS.y0);
}
constexpr bool on_down_gadget_half(int y) {
    return y >= first_window_row(DOWN_GADGET.y0);
}

constexpr bool inside_up_gadget(int x, int y) {
    return x >= UP_GADGET.x0 && x <= UP_GADGET.x1 && y >= first_window_row(UP_GADGET.y0) &&
           y <= last_window_row(UP_GADGET.y1);
}

constexpr bool inside_down_gadget(int x, int y) {
    return x >= DOWN_GADGET.x0 && x <= DOWN_GADGET.x1 && y >= first_window_row(DOWN_GADGET.y0) &&
           y <= last_window_row(DOWN_GADGET.y1);
}

// A press on the track above this window row pages up. The knob takes presses from one window
// row above its first (the window row that shows the track row above it) to its last.
constexpr int knob_press_first_row(int knob_top) {
    return first_window_row(knob_first_row(knob_top)) - 1;
}
constexpr int knob_press_last_row(int knob_top, int knob_height) {
    return last_window_row(knob_last_row(knob_top, knob_height));
}

// True when a press of the left button at (x, y) moves the window rather than a gadget.
constexpr bool press_moves_window(int x, int y) {
    return !press_on_close_gadget(x, y) && !on_track(x, y) && !on_arrow_gadgets(x, y);
}

// Where a window of window_extent pixels starts so that it is centred on a screen of
// screen_extent pixels; the division truncates toward zero.
constexpr int centred_origin(int screen_extent, int window_extent) {
    return (screen_extent - window_extent) / 2;
}

// Where the window starts on a screen: centred where it fits, else at the screen's edge, so that
// the title bar and the close gadget at its top left are never off the screen.
constexpr int on_screen_origin(int screen_extent, int window_extent) {
    return window_extent <= screen_extent ? centred_origin(screen_extent, window_extent) : 0;
}
