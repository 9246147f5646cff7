#include "render/frame.h"

#include "document/document.h"
#include "render/canvas.h"

// clang-format off
const uint8_t UP_ARROW_GLYPH[50] = {
    0, 0, 0, 0, 1, 1, 0, 0, 0, 0,
    0, 0, 0, 1, 1, 1, 1, 0, 0, 0,
    0, 0, 1, 1, 1, 1, 1, 1, 0, 0,
    0, 1, 1, 1, 0, 0, 1, 1, 1, 0,
    1, 1, 0, 0, 0, 0, 0, 0, 1, 1,
};
const uint8_t DOWN_ARROW_GLYPH[50] = {
    1, 1, 0, 0, 0, 0, 0, 0, 1, 1,
    0, 1, 1, 1, 0, 0, 1, 1, 1, 0,
    0, 0, 1, 1, 1, 1, 1, 1, 0, 0,
    0, 0, 0, 1, 1, 1, 1, 0, 0, 0,
    0, 0, 0, 0, 1, 1, 0, 0, 0, 0,
};
// clang-format on

namespace {

// Fills columns xa..xb of rows ya..yb; an empty range draws nothing.
void fill(int xa, int xb, int ya, int yb, uint32_t color) {
    for (int y = ya; y <= yb; ++y) {
        for (int x = xa; x <= xb; ++x) {
            canvas.pixels[y * 663 + x] = color;
        }
    }
}

void draw_arrow(const uint8_t *glyph, int top) {
    for (int r = 0; r < 5; ++r) {
        for (int k = 0; k < 10; ++k) {
            if (glyph[r * 10 + k] != 0) {
                canvas.pixels[(top + r) * 663 + 649 + k] = COLOR_BLACK;
            }
        }
    }
}

// The bevel of an arrow gadget at x 645..662, rows t..b.
void draw_arrow_gadget(int t, int b, bool pressed) {
    if (!pressed) {
        fill(645, 661, t, t, COLOR_WHITE);
        fill(646, 661, b, b, COLOR_BLACK);
        fill(645, 645, t + 1, b, COLOR_WHITE);
        fill(662, 662, t, b, COLOR_BLACK);
    } else {
        fill(645, 662, t, t, COLOR_BLACK);
        fill(645, 662, b, b, COLOR_WHITE);
        fill(645, 645, t + 1, b - 1, COLOR_BLACK);
        fill(662, 662, t + 1, b - 1, COLOR_WHITE);
    }
}

} // namespace

void draw_static_frame() {
    fill(4, 644, 11, 250, COLOR_GREY);
    fill(1, 661, 1, 9, COLOR_BLUE);
    fill(1, 2, 10, 251, COLOR_BLUE);
    fill(646, 661, 10, 251, COLOR_BLUE);
    fill(0, 662, 0, 0, COLOR_WHITE);
    fill(0, 0, 0, 252, COLOR_WHITE);
    fill(1, 662, 252, 252, COLOR_BLACK);
    fill(662, 662, 1, 252, COLOR_BLACK);
    fill(1, 662, 10, 10, COLOR_BLACK);
    fill(3, 3, 10, 252, COLOR_BLACK);
    fill(645, 645, 11, 251, COLOR_WHITE);
    fill(4, 645, 251, 251, COLOR_WHITE);
    fill(18, 18, 1, 9, COLOR_WHITE);
    fill(7, 7, 3, 7, COLOR_BLACK);
    fill(11, 11, 3, 7, COLOR_BLACK);
    fill(8, 10, 3, 3, COLOR_BLACK);
    fill(8, 10, 7, 7, COLOR_BLACK);
}

void draw_arrow_glyphs() {
    draw_arrow(UP_ARROW_GLYPH, 234);
    draw_arrow(DOWN_ARROW_GLYPH, 245);
}

void draw_close_gadget(bool pressed) {
    if (!pressed) {
        fill(0, 17, 0, 0, COLOR_WHITE);
        fill(1, 17, 10, 10, COLOR_BLACK);
        fill(0, 0, 1, 10, COLOR_WHITE);
        fill(17, 17, 1, 9, COLOR_BLACK);
        fill(8, 10, 4, 6, COLOR_WHITE);
    } else {
        fill(0, 17, 0, 0, COLOR_BLACK);
        fill(0, 17, 10, 10, COLOR_WHITE);
        fill(0, 0, 1, 9, COLOR_BLACK);
        fill(17, 17, 1, 9, COLOR_WHITE);
        fill(8, 10, 4, 6, COLOR_GREY);
    }
}

void draw_up_gadget(bool pressed) {
    draw_arrow_gadget(231, 241, pressed);
}

void draw_down_gadget(bool pressed) {
    draw_arrow_gadget(242, 252, pressed);
}

void draw_scroller(bool pressed) {
    for (int y = 12; y <= 229; ++y) {
        for (int x = 649; x <= 658; ++x) {
            canvas.pixels[y * 663 + x] = ((x + y) % 2 != 0) ? COLOR_BLUE : COLOR_BLACK;
        }
    }
    const int y0 = 12 + scroll_state.knob_top;
    const int y1 = 11 + scroll_state.knob_top + scroll_state.knob_height;
    if (!pressed) {
        fill(649, 657, y0, y0, COLOR_WHITE);
        fill(649, 658, y1, y1, COLOR_BLACK);
        fill(649, 649, y0, y1 - 1, COLOR_WHITE);
        fill(658, 658, y0, y1 - 1, COLOR_BLACK);
        fill(650, 657, y0 + 1, y1 - 1, COLOR_BLUE);
    } else {
        fill(649, 658, y1, y1, COLOR_BLACK);
        fill(658, 658, y0, y1 - 1, COLOR_BLACK);
        fill(649, 657, y0, y1 - 1, COLOR_WHITE);
    }
}
