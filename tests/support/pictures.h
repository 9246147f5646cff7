// Small helpers the unit tests share: test texts and checks of the screen buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "render/canvas.h"

namespace fake {

// count copies of byte.
inline std::string rep(size_t count, char byte) {
    return std::string(count, byte);
}

// Bytes as a reader can see them in a failure message: CR, LF and TAB named, other bytes that
// do not print as their value.
inline std::string printable(const std::string &bytes) {
    std::string out;
    for (unsigned char byte : bytes) {
        if (byte == '\r') {
            out += "<CR>";
        } else if (byte == '\n') {
            out += "<LF>";
        } else if (byte == '\t') {
            out += "<TAB>";
        } else if (byte < 0x20 || byte >= 0x7F) {
            out += "<" + std::to_string(byte) + ">";
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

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

// The colour the window shows at canvas position (x, y).
inline uint32_t shown(int x, int y) {
    return screen_buffer.pixels[2 * y * 663 + x];
}

enum class Look { Normal, Pressed, Other };

// The knob as the window shows it: column 649 is white from the knob's first row to the row
// above its last; the track pattern there is never white. Inside, the pressed look is white
// and the normal look blue.
struct KnobShown {
    int top = -1;
    int height = 0;
    Look look = Look::Other;
};

inline KnobShown knob_shown() {
    KnobShown knob;
    for (int y = 12; y <= 229; ++y) {
        if (shown(649, y) == COLOR_WHITE) {
            if (knob.top < 0) {
                knob.top = y - 12;
            }
            ++knob.height;
        }
    }
    if (knob.top < 0) {
        return knob;
    }
    knob.height += 1;
    const uint32_t inside = shown(653, 12 + knob.top + 1);
    knob.look = inside == COLOR_WHITE  ? Look::Pressed
                : inside == COLOR_BLUE ? Look::Normal
                                       : Look::Other;
    return knob;
}

} // namespace fake
