/*
 * Paints the window decoration into the canvas from filled rectangles and two arrow masks. White
 * and black edges make a gadget look raised, and swapping them makes it look sunken.
 * draw_static_frame repaints large areas, so the arrows and gadgets must be drawn after it; later
 * gadget calls touch only their own pixels and can be repeated alone. The scroller is rebuilt
 * whole each time.
 */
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
void fill(Canvas &canvas, int xa, int xb, int ya, int yb, uint32_t color) {
    // No clipping: x 663 would land on the first pixel of the next row.
    for (int y = ya; y <= yb; ++y) {
        for (int x = xa; x <= xb; ++x) {
            canvas.pixels[y * CANVAS_WIDTH + x] = color;
        }
    }
}

// The arrow's 10 x 5 cells, centred in the gadget: three rows of bevel and paper above them.
void draw_arrow(Canvas &canvas, const uint8_t *glyph, const Rect &gadget) {
    const int top = gadget.y0 + 3;
    for (int r = 0; r < 5; ++r) {
        for (int k = 0; k < 10; ++k) {
            if (glyph[r * 10 + k] != 0) {
                // Columns count from the track, not the gadget, so the arrow lines up with the
                // scroller. Zero cells are skipped and keep what is already there.
                canvas.pixels[(top + r) * CANVAS_WIDTH + TRACK.x0 + k] = COLOR_BLACK;
            }
        }
    }
}

// The bevel of an arrow gadget.
void draw_arrow_gadget(Canvas &canvas, const Rect &gadget, bool pressed) {
    const int l = gadget.x0;
    const int r = gadget.x1;
    const int t = gadget.y0;
    const int b = gadget.y1;
    if (!pressed) {
        // The white left edge owns the bottom left corner, the black right edge the top right.
        // Pixels inside the bevel are not written, so the arrow survives a change of look.
        fill(canvas, l, r - 1, t, t, COLOR_WHITE);
        fill(canvas, l + 1, r - 1, b, b, COLOR_BLACK);
        fill(canvas, l, l, t + 1, b, COLOR_WHITE);
        fill(canvas, r, r, t, b, COLOR_BLACK);
    } else {
        fill(canvas, l, r, t, t, COLOR_BLACK);
        fill(canvas, l, r, b, b, COLOR_WHITE);
        fill(canvas, l, l, t + 1, b - 1, COLOR_BLACK);
        fill(canvas, r, r, t + 1, b - 1, COLOR_WHITE);
    }
}

} // namespace

void draw_static_frame(Canvas &canvas) {
    fill(canvas, TEXT_AREA.x0, TEXT_AREA.x1, TEXT_AREA.y0, TEXT_AREA.y1, COLOR_GREY);
    // Later fills overwrite earlier ones, so the blue areas come before the edge lines that cross
    // them.
    fill(canvas, 1, 661, 1, 9, COLOR_BLUE);
    fill(canvas, 1, 2, 10, 251, COLOR_BLUE);
    fill(canvas, 646, 661, 10, 251, COLOR_BLUE);
    fill(canvas, 0, 662, 0, 0, COLOR_WHITE);
    fill(canvas, 0, 0, 0, 252, COLOR_WHITE);
    fill(canvas, 1, 662, 252, 252, COLOR_BLACK);
    fill(canvas, 662, 662, 1, 252, COLOR_BLACK);
    // Black above and left, white right and below: the text area looks sunken, opposite to the
    // outer edge.
    fill(canvas, 1, 662, 10, 10, COLOR_BLACK);
    fill(canvas, 3, 3, 10, 252, COLOR_BLACK);
    fill(canvas, 645, 645, 11, 251, COLOR_WHITE);
    fill(canvas, 4, 645, 251, 251, COLOR_WHITE);
    fill(canvas, 18, 18, 1, 9, COLOR_WHITE);
    // Outline of a 5 x 5 box; its 3 x 3 middle stays blue until draw_close_gadget fills it.
    fill(canvas, 7, 7, 3, 7, COLOR_BLACK);
    fill(canvas, 11, 11, 3, 7, COLOR_BLACK);
    fill(canvas, 8, 10, 3, 3, COLOR_BLACK);
    fill(canvas, 8, 10, 7, 7, COLOR_BLACK);
}

void draw_arrow_glyphs(Canvas &canvas) {
    draw_arrow(canvas, UP_ARROW_GLYPH, UP_GADGET);
    draw_arrow(canvas, DOWN_ARROW_GLYPH, DOWN_GADGET);
}

void draw_close_gadget(Canvas &canvas, bool pressed) {
    if (!pressed) {
        fill(canvas, 0, 17, 0, 0, COLOR_WHITE);
        fill(canvas, 1, 17, 10, 10, COLOR_BLACK);
        fill(canvas, 0, 0, 1, 10, COLOR_WHITE);
        fill(canvas, 17, 17, 1, 9, COLOR_BLACK);
        fill(canvas, 8, 10, 4, 6, COLOR_WHITE);
    } else {
        fill(canvas, 0, 17, 0, 0, COLOR_BLACK);
        fill(canvas, 0, 17, 10, 10, COLOR_WHITE);
        fill(canvas, 0, 0, 1, 9, COLOR_BLACK);
        fill(canvas, 17, 17, 1, 9, COLOR_WHITE);
        fill(canvas, 8, 10, 4, 6, COLOR_GREY);
    }
}

void draw_up_gadget(Canvas &canvas, bool pressed) {
    draw_arrow_gadget(canvas, UP_GADGET, pressed);
}

void draw_down_gadget(Canvas &canvas, bool pressed) {
    draw_arrow_gadget(canvas, DOWN_GADGET, pressed);
}

void draw_scroller(Canvas &canvas, int knob_top, int knob_height, bool pressed) {
    for (int y = TRACK.y0; y <= TRACK.y1; ++y) {
        for (int x = TRACK.x0; x <= TRACK.x1; ++x) {
            // Repainting the whole checkerboard erases the old knob, so no previous position is
            // needed.
            canvas.pixels[y * CANVAS_WIDTH + x] = ((x + y) % 2 != 0) ? COLOR_BLUE : COLOR_BLACK;
        }
    }
    const int y0 = knob_first_row(knob_top);
    const int y1 = knob_last_row(knob_top, knob_height);
    const int l = TRACK.x0;
    const int r = TRACK.x1;
    if (!pressed) {
        fill(canvas, l, r - 1, y0, y0, COLOR_WHITE);
        fill(canvas, l, r, y1, y1, COLOR_BLACK);
        fill(canvas, l, l, y0, y1 - 1, COLOR_WHITE);
        fill(canvas, r, r, y0, y1 - 1, COLOR_BLACK);
        fill(canvas, l + 1, r - 1, y0 + 1, y1 - 1, COLOR_BLUE);
    } else {
        // The pressed knob keeps its black bottom and right edges and turns the rest white, unlike
        // the arrow gadgets, which swap their edges.
        fill(canvas, l, r, y1, y1, COLOR_BLACK);
        fill(canvas, r, r, y0, y1 - 1, COLOR_BLACK);
        fill(canvas, l, r - 1, y0, y1 - 1, COLOR_WHITE);
    }
}
