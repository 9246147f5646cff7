/*
 * Moves scroll_state.top_line within the document and repaints from it: text, title bar and knob
 * are drawn first, then present_full shows them together. The knob normally follows top_line;
 * scroll_to_knob goes the other way, from a dragged knob to a line.
 */
#include "interaction/scroll.h"

#include "document/document.h"
#include "render/canvas.h"
#include "render/frame.h"
#include "render/text_view.h"

void compute_knob() {
    if (document.line_count <= 30) {
        scroll_state.knob_top = 0;
        scroll_state.knob_height = 218;
        return;
    }
    // 6540 is 218 track rows times the 30 visible lines: 100 lines give a knob of 65 rows. With
    // top_line 35 and max_top_line 70, its top is 153 * 35 / 70 = 76.
    int32_t h = 6540 / document.line_count;
    if (h < MIN_KNOB_HEIGHT) {
        h = MIN_KNOB_HEIGHT;
    }
    const int64_t top = int64_t{218 - h} * scroll_state.top_line / scroll_state.max_top_line;
    scroll_state.knob_top = static_cast<int16_t>(top);
    scroll_state.knob_height = static_cast<int16_t>(h);
}

void update_scroller(bool pressed) {
    compute_knob();
    draw_scroller(pressed);
}

void refresh_view() {
    draw_text_view();
    draw_title_bar();
    update_scroller(false);
    present_full();
}

void scroll_line_up(bool redraw) {
    if (scroll_state.top_line > 0) {
        --scroll_state.top_line;
    }
    if (redraw) {
        refresh_view();
    }
}

void scroll_line_down(bool redraw) {
    // A document under 30 lines makes the limit negative, so top_line stays at 0.
    if (document.line_count - 30 > scroll_state.top_line) {
        ++scroll_state.top_line;
    }
    if (redraw) {
        refresh_view();
    }
}

void scroll_page_up() {
    if (scroll_state.top_line <= 0) {
        return;
    }
    scroll_state.top_line = scroll_state.top_line > 30 ? scroll_state.top_line - 30 : 0;
    refresh_view();
}

void scroll_page_down() {
    const int32_t limit = document.line_count - 30;
    if (limit <= scroll_state.top_line) {
        return;
    }
    // The last page is cut short: with 100 lines, 50 goes to 70, not 80.
    scroll_state.top_line = limit - scroll_state.top_line > 30 ? scroll_state.top_line + 30 : limit;
    refresh_view();
}

void scroll_to_start() {
    if (scroll_state.top_line <= 0) {
        return;
    }
    scroll_state.top_line = 0;
    refresh_view();
}

void scroll_to_end() {
    const int32_t limit = document.line_count - 30;
    if (limit <= scroll_state.top_line) {
        return;
    }
    scroll_state.top_line = limit;
    refresh_view();
}

void scroll_to_knob(int32_t position) {
    const int64_t q = int64_t{position} * document.line_count / 218;
    if (q > scroll_state.max_top_line) {
        scroll_state.top_line = scroll_state.max_top_line;
    } else {
        scroll_state.top_line = q < 0 ? 0 : static_cast<int32_t>(q);
    }
    update_scroller(true);
    draw_text_view();
    draw_title_bar();
    present_full();
}
