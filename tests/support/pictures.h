// Small helpers the unit tests share: test texts and checks of the screen buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "render/canvas.h"

namespace fake {

// "line 0" to "line n-1", one per line, no line end after the last.
inline std::string text_of_lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += "line " + std::to_string(i);
        if (i + 1 < n) {
            text += '\n';
        }
    }
    return text;
}

// Every screen row holds the canvas row it shows: the whole canvas has been copied.
inline bool screen_shows_canvas() {
    for (int row = 0; row < SCREEN_HEIGHT; ++row) {
        if (std::memcmp(&screen_buffer.pixels[row * 663], &canvas.pixels[(row / 2) * 663],
                        663 * sizeof(uint32_t)) != 0) {
            return false;
        }
    }
    return true;
}

inline void fill_screen(uint32_t word) {
    for (uint32_t &pixel : screen_buffer.pixels) {
        pixel = word;
    }
}

// No copy has written the screen buffer since fill_screen(word).
inline bool screen_still(uint32_t word) {
    for (uint32_t pixel : screen_buffer.pixels) {
        if (pixel != word) {
            return false;
        }
    }
    return true;
}

} // namespace fake
