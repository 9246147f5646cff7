/*
 * Turns keys, the wheel and the left button into scrolling, gadget looks and effects. A press on
 * the close gadget, the knob or an arrow is recorded in viewer.pointer, and later moves and the
 * release follow that record rather than what lies under the pointer. The release or an activation
 * change clears it. The show_ helpers change a look together with its redraw mark, so that the new
 * look gets drawn.
 */
#include "viewer/input.h"

#include "viewer/scroll.h"
#include "base/layout.h"

namespace {

void show_close(Viewer &viewer, bool pressed) {
    viewer.looks.close = pressed;
    viewer.redraw.close = true;
}

void show_up(Viewer &viewer, bool pressed) {
    viewer.looks.up = pressed;
    viewer.redraw.arrows = true;
}

void show_down(Viewer &viewer, bool pressed) {
    viewer.looks.down = pressed;
    viewer.redraw.arrows = true;
}

void show_scroller(Viewer &viewer, bool pressed) {
    viewer.looks.knob = pressed;
    viewer.redraw.scroller = true;
}

void press_on_track(Viewer &viewer, int y, Effects &effects) {
    const int top = viewer.scroll.knob_top;
    const int height = viewer.scroll.knob_height;
    // Above the knob the press pages up, below it pages down, and on it a drag begins.
    if (y < knob_press_first_row(top)) {
        scroll_page_up(viewer);
    } else if (y <= knob_press_last_row(top, height)) {
        PointerState &pointer = viewer.pointer;
        pointer.drag_last_y = static_cast<uint16_t>(y);
        pointer.knob_dragging = true;
        // The distance in canvas rows from the knob's first row to the pressed row.
        // handle_mouse_move subtracts it, so the knob does not jump to put its top under the
        // pointer.
        pointer.drag_grab = static_cast<int16_t>(canvas_row(y) - knob_first_row(top));
        show_scroller(viewer, true);
    } else {
        scroll_page_down(viewer);
    }
    viewer.redraw.scroller = true; // shown after every press on the track, paged or not
    effects.add(Effect{Effect::TakeCapture});
}

} // namespace

void handle_key_down(Viewer &viewer, int key, Effects &effects) {
    // Tested before the drag, so Escape ends the viewer even while the knob is held; the other
    // keys do nothing until it is let go.
    if (key == KEY_ESCAPE) {
        effects.add(Effect{Effect::End});
        return;
    }
    if (viewer.pointer.knob_dragging) {
        return;
    }
    switch (key) {
    case KEY_UP:
        show_up(viewer, true);
        scroll_line_up(viewer, true);
        break;
    case KEY_DOWN:
        show_down(viewer, true);
        scroll_line_down(viewer, true);
        break;
    case KEY_PAGE_UP:
        scroll_page_up(viewer);
        break;
    case KEY_PAGE_DOWN:
        scroll_page_down(viewer);
        break;
    case KEY_HOME:
        scroll_to_start(viewer);
        break;
    case KEY_END:
        scroll_to_end(viewer);
        break;
    default:
        break;
    }
}

void handle_key_up(Viewer &viewer, int key) {
    if (key == KEY_UP) {
        show_up(viewer, false);
    } else if (key == KEY_DOWN) {
        show_down(viewer, false);
    }
}

void handle_wheel(Viewer &viewer, int16_t delta) {
    if (viewer.pointer.knob_dragging) {
        return;
    }
    // An event moves three lines whatever the size of delta, and a delta of 0 counts as down. Only
    // the third step refreshes the view, so the knob is computed once.
    if (delta > 0) {
        scroll_line_up(viewer, false);
        scroll_line_up(viewer, false);
        scroll_line_up(viewer, true);
    } else {
        scroll_line_down(viewer, false);
        scroll_line_down(viewer, false);
        scroll_line_down(viewer, true);
    }
}

void handle_button_down(Viewer &viewer, int16_t x, int16_t y, Effects &effects) {
    PointerState &pointer = viewer.pointer;
    if (press_on_close_gadget(x, y)) {
        pointer.close_pressed = true;
        show_close(viewer, true);
        effects.add(Effect{Effect::TakeCapture});
    } else if (on_track(x, y)) {
        // The order of the tests matters: what is neither close gadget, track nor arrows moves the
        // window, and the last two branches can then take it that an arrow was hit.
        press_on_track(viewer, y, effects);
    } else if (!on_arrow_gadgets(x, y)) {
        Effect move{Effect::StartWindowMove};
        move.x = x;
        move.y = y;
        effects.add(move);
    } else if (on_down_gadget_half(y)) {
        pointer.down_pressed = true;
        pointer.down_repeat = true;
        show_down(viewer, true);
        effects.add(Effect{Effect::TakeCapture});
    } else {
        pointer.up_pressed = true;
        // The press itself scrolls nothing; the lines move when auto_repeat_step finds this flag
        // set.
        pointer.up_repeat = true;
        show_up(viewer, true);
        effects.add(Effect{Effect::TakeCapture});
    }
}

void handle_mouse_move(Viewer &viewer, int16_t x, int16_t y) {
    PointerState &pointer = viewer.pointer;
    if (pointer.close_pressed) {
        show_close(viewer, inside_close_gadget(x, y));
    } else if (pointer.knob_dragging) {
        // Compared in the unsigned 16-bit form in which the row was stored. A purely sideways move
        // leaves the view alone.
        if (static_cast<uint16_t>(y) == pointer.drag_last_y) {
            return;
        }
        if (viewer.document.line_count > TEXT_ROWS) {
            // The row where the knob's top should be, counted from the track's start. With a grab
            // of 5 and the pointer 30 rows below TRACK.y0 it is 25, before the limits are applied.
            int32_t position = canvas_row(y) - pointer.drag_grab - TRACK.y0;
            if (position < 0) {
                position = 0;
            } else if (position > TRACK_HEIGHT) {
                position = TRACK_HEIGHT;
            }
            scroll_to_knob(viewer, position);
        }
        pointer.drag_last_y = static_cast<uint16_t>(y);
    } else if (pointer.up_pressed) {
        const bool inside = inside_up_gadget(x, y);
        // Leaving the gadget pauses the repeat and coming back resumes it, because up_pressed
        // stays set until the release.
        pointer.up_repeat = inside;
        show_up(viewer, inside);
    } else if (pointer.down_pressed) {
        const bool inside = inside_down_gadget(x, y);
        pointer.down_repeat = inside;
        show_down(viewer, inside);
    }
}

void handle_button_up(Viewer &viewer, int16_t x, int16_t y, Effects &effects) {
    PointerState &pointer = viewer.pointer;
    effects.add(Effect{Effect::ReleaseCapture});
    if (pointer.close_pressed) {
        pointer.close_pressed = false;
        // Letting go outside the gadget cancels the close.
        if (inside_close_gadget(x, y)) {
            effects.add(Effect{Effect::End});
        }
    } else if (pointer.knob_dragging) {
        pointer.knob_dragging = false;
        show_scroller(viewer, false);
    } else if (pointer.up_pressed) {
        pointer.up_pressed = false;
        pointer.up_repeat = false;
        show_up(viewer, false);
    } else if (pointer.down_pressed) {
        pointer.down_pressed = false;
        pointer.down_repeat = false;
        show_down(viewer, false);
    }
}

// Drops whatever press was under way: a button release that comes afterwards finds nothing
// recorded and only adds ReleaseCapture.
void handle_activate_app(Viewer &viewer) {
    PointerState &pointer = viewer.pointer;
    pointer.close_pressed = false;
    pointer.knob_dragging = false;
    pointer.up_pressed = false;
    pointer.down_pressed = false;
    pointer.up_repeat = false;
    pointer.down_repeat = false;
    show_close(viewer, false);
    show_scroller(viewer, false);
    show_up(viewer, false);
    show_down(viewer, false);
}

void auto_repeat_step(Viewer &viewer) {
    if (viewer.pointer.up_repeat) {
        scroll_line_up(viewer, true);
    } else if (viewer.pointer.down_repeat) {
        scroll_line_down(viewer, true);
    }
}
