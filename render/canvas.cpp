#include "render/canvas.h"

#include <cstring>

Canvas canvas;
ScreenBuffer screen_buffer;

namespace {

void present_rectangle(int xa, int xb, int ya, int yb) {
    const size_t bytes = static_cast<size_t>(xb - xa + 1) * sizeof(uint32_t);
    for (int y = ya; y <= yb; ++y) {
        const uint32_t *from = &canvas.pixels[y * 663 + xa];
        std::memcpy(&screen_buffer.pixels[(2 * y) * 663 + xa], from, bytes);
        std::memcpy(&screen_buffer.pixels[(2 * y + 1) * 663 + xa], from, bytes);
    }
}

} // namespace

void present_full() {
    present_rectangle(0, 662, 0, 252);
}

void present_close_gadget() {
    present_rectangle(0, 17, 0, 10);
}

void present_arrow_gadgets() {
    present_rectangle(645, 662, 231, 252);
}

void present_scroller() {
    present_rectangle(649, 658, 12, 229);
}
