/*
 * Copies a canvas rectangle to the screen buffer, writing each row twice to double the height;
 * nothing is clipped, so the rectangle must fit the canvas.
 */
#include "render/canvas.h"

#include <cstring>

void present(const Canvas &canvas, ScreenBuffer &screen, const Rect &rect) {
    const size_t bytes = static_cast<size_t>(width_of(rect)) * sizeof(uint32_t);
    for (int y = rect.y0; y <= rect.y1; ++y) {
        const uint32_t *from = &canvas.pixels[y * CANVAS_WIDTH + rect.x0];
        std::memcpy(&screen.pixels[first_window_row(y) * CANVAS_WIDTH + rect.x0], from, bytes);
        std::memcpy(&screen.pixels[last_window_row(y) * CANVAS_WIDTH + rect.x0], from, bytes);
    }
}
