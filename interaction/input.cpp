/*
 * Turns keys, wheel turns, pointer events and dropped files into scrolling, gadget redraws, window
 * moves and quitting. A press on a gadget or the knob is recorded in pointer_state, and later
 * moves and the release follow that record rather than the pointer's place. Draw calls change the
 * picture and present calls show it, so they come in that order. A held arrow scrolls through
 * auto_repeat_step, while keys and the wheel scroll at once.
 */
#include "interaction/input.h"

#include "document/document.h"
#include "interaction/scroll.h"
#include "render/canvas.h"
#include "render/frame.h"
#include "shell/platform.h"
#include "shell/viewer.h"

PointerState pointer_state;

namespace {

// Window rows are twice the canvas rows, so y 0 to 21 covers canvas rows 0 to 10.
bool inside_close_gadget(int x, int y) {
    return x >= 0 && x <= 17 && y >= 0 && y <= 21;
}

bool inside_up_gadget(int x, int y) {
    return x >= 645 && x <= 662 && y >= 462 && y <= 483;
}

bool inside_down_gadget(int x, int y) {
    return x >= 645 && x <= 662 && y >= 484 && y <= 505;
}

// Splits the track at the knob: above it pages up, below it pages down, on it starts a drag. With
// knob_top 50 and knob_height 20, y below 123 pages up, 123 to 163 grabs and 164 on pages down.
void press_on_track(int y) {
    const int top = scroll_state.knob_top;
    const int height = scroll_state.knob_height;
    if (y < 2 * top + 23) {
        scroll_page_up();
    } else if (y <= 2 * (top + height) + 23) {
        pointer_state.drag_last_y = static_cast<uint16_t>(y);
        pointer_state.knob_dragging = true;
        // Keeps the pointer's distance from the knob top in canvas rows, so the knob does not jump
        // when the drag starts: y 130 with top 50 gives 65 - 50 - 12 = 3.
        pointer_state.drag_grab = static_cast<int16_t>(y / 2 - top - 12);
        draw_scroller(true);
    } else {
        scroll_page_down();
    }
    present_scroller();
    platform_take_capture();
}

} // namespace

void handle_key_down(int key) {
    if (key == KEY_ESCAPE) {
        quit_viewer();
    }
    // A drag owns the scroll position, so other keys must not move it meanwhile.
    if (pointer_state.knob_dragging) {
        return;
    }
    switch (key) {
    case KEY_UP:
        // Drawn before scrolling because scroll_line_up(true) presents the whole picture, even
        // when already at the top.
        draw_up_gadget(true);
        scroll_line_up(true);
        break;
    case KEY_DOWN:
        draw_down_gadget(true);
        scroll_line_down(true);
        break;
    case KEY_PAGE_UP:
        scroll_page_up();
        break;
    case KEY_PAGE_DOWN:
        scroll_page_down();
        break;
    case KEY_HOME:
        scroll_to_start();
        break;
    case KEY_END:
        scroll_to_end();
        break;
    default:
        break;
    }
}

void handle_key_up(int key) {
    if (key == KEY_UP) {
        draw_up_gadget(false);
        present_arrow_gadgets();
    } else if (key == KEY_DOWN) {
        draw_down_gadget(false);
        present_arrow_gadgets();
    }
}

void handle_wheel(int16_t delta) {
    if (pointer_state.knob_dragging) {
        return;
    }
    // Only the sign of delta counts: three lines a call, with the redraw left to the last step.
    if (delta > 0) {
        scroll_line_up(false);
        scroll_line_up(false);
        scroll_line_up(true);
    } else {
        scroll_line_down(false);
        scroll_line_down(false);
        scroll_line_down(true);
    }
}

bool press_moves_window(int16_t x, int16_t y) {
    // These bounds repeat the tests of handle_button_down and must change with them: (650, 15)
    // lies above the track and moves the window, (650, 470) is an arrow.
    const bool close = x <= 17 && y <= 21;
    const bool track = x >= 649 && x <= 658 && y >= 24 && y <= 459;
    return !close && !track && (x <= 644 || y <= 461);
}

void handle_button_down(int16_t x, int16_t y) {
    if (x <= 17 && y <= 21) {
        pointer_state.close_pressed = true;
        draw_close_gadget(true);
        present_close_gadget();
        platform_take_capture();
    } else if (x >= 649 && x <= 658 && y >= 24 && y <= 459) {
        press_on_track(y);
    } else if (x <= 644 || y <= 461) {
        platform_start_window_move(x, y);
    } else if (y >= 484) {
        // Pressing only arms the repeat; the scrolling itself comes from auto_repeat_step.
        pointer_state.down_pressed = true;
        pointer_state.down_repeat = true;
        draw_down_gadget(true);
        present_arrow_gadgets();
        platform_take_capture();
    } else {
        pointer_state.up_pressed = true;
        pointer_state.up_repeat = true;
        draw_up_gadget(true);
        present_arrow_gadgets();
        platform_take_capture();
    }
}

void handle_mouse_move(int16_t x, int16_t y) {
    if (pointer_state.close_pressed) {
        draw_close_gadget(inside_close_gadget(x, y));
        present_close_gadget();
    } else if (pointer_state.knob_dragging) {
        if (static_cast<uint16_t>(y) == pointer_state.drag_last_y) {
            return;
        }
        if (document.line_count > 30) {
            // Undoes the grab: with drag_grab 3, y 150 gives 75 - 3 - 12 = 60 as the new knob top.
            int32_t position = y / 2 - pointer_state.drag_grab - 12;
            if (position < 0) {
                position = 0;
            } else if (position > 218) {
                position = 218;
            }
            scroll_to_knob(position);
        }
        pointer_state.drag_last_y = static_cast<uint16_t>(y);
    } else if (pointer_state.up_pressed) {
        const bool inside = inside_up_gadget(x, y);
        // Leaving the arrow pauses the repeat but keeps up_pressed, so coming back resumes it.
        pointer_state.up_repeat = inside;
        draw_up_gadget(inside);
        present_arrow_gadgets();
    } else if (pointer_state.down_pressed) {
        const bool inside = inside_down_gadget(x, y);
        pointer_state.down_repeat = inside;
        draw_down_gadget(inside);
        present_arrow_gadgets();
    }
}

void handle_button_up(int16_t x, int16_t y) {
    platform_release_capture();
    if (pointer_state.close_pressed) {
        pointer_state.close_pressed = false;
        if (inside_close_gadget(x, y)) {
            quit_viewer();
        }
    } else if (pointer_state.knob_dragging) {
        pointer_state.knob_dragging = false;
        draw_scroller(false);
        present_scroller();
    } else if (pointer_state.up_pressed) {
        pointer_state.up_pressed = false;
        pointer_state.up_repeat = false;
        draw_up_gadget(false);
        present_arrow_gadgets();
    } else if (pointer_state.down_pressed) {
        pointer_state.down_pressed = false;
        pointer_state.down_repeat = false;
        draw_down_gadget(false);
        present_arrow_gadgets();
    }
}

// Forgets any press still on record, so no drag or repeat carries over, and draws the gadgets
// raised.
void handle_activate_app() {
    pointer_state.close_pressed = false;
    pointer_state.knob_dragging = false;
    pointer_state.up_pressed = false;
    pointer_state.down_pressed = false;
    pointer_state.up_repeat = false;
    pointer_state.down_repeat = false;
    draw_close_gadget(false);
    draw_scroller(false);
    draw_up_gadget(false);
    draw_down_gadget(false);
    present_close_gadget();
    present_arrow_gadgets();
    present_scroller();
}

void handle_drop(const char16_t *path) {
    // A null or empty path loads nothing, yet the window still comes to the front.
    if (path != nullptr && path[0] != 0) {
        load_document(path);
    }
    platform_bring_to_front();
}

void auto_repeat_step() {
    if (pointer_state.up_repeat) {
        scroll_line_up(true);
    } else if (pointer_state.down_repeat) {
        scroll_line_down(true);
    }
}
