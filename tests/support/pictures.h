// Small helpers the unit tests share: test texts and checks of the screen buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "render/canvas.h"
#include "render/font.h"
#include "viewer/viewer.h"

namespace fake {

// The title bar's text while no file has been loaded.
constexpr char DEFAULT_TITLE[] = "Marbelquintorvex - Drag and drop a file to show it";

// A picture of the canvas or the screen buffer, pixel words top row first.
using Picture = std::vector<uint32_t>;

inline Picture canvas_picture(const Canvas &canvas) {
    return Picture(std::begin(canvas.pixels), std::end(canvas.pixels));
}

inline Picture screen_picture(const ScreenBuffer &screen) {
    return Picture(std::begin(screen.pixels), std::end(screen.pixels));
}

// True where the packed font's glyph has ink at this row and column; false outside the cell.
inline bool glyph_ink(int glyph, int row, int column) {
    if (row < 0 || row > 7 || column < 0 || column > 7) {
        return false;
    }
    return ((packed_font.bytes[row * 256 + glyph] >> column) & 1) != 0;
}

// Inks the glyph into a canvas picture as the packed font describes it, cell at (x, y).
inline void paint_glyph(Picture &picture, uint8_t glyph, int x, int y) {
    for (int r = 0; r < 8; ++r) {
        for (int k = 0; k < 8; ++k) {
            if (glyph_ink(glyph, r, k)) {
                picture[(y + r) * CANVAS_WIDTH + x + k] = COLOR_BLACK;
            }
        }
    }
}

inline void paint_text(Picture &picture, const std::string &text, int x, int y) {
    for (size_t k = 0; k < text.size(); ++k) {
        paint_glyph(picture, static_cast<uint8_t>(text[k]), x + 8 * static_cast<int>(k), y);
    }
}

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
inline bool screen_shows_canvas(const Viewer &viewer) {
    for (int row = 0; row < SCREEN_HEIGHT; ++row) {
        if (std::memcmp(&viewer.screen.pixels[row * 663], &viewer.canvas.pixels[(row / 2) * 663],
                        663 * sizeof(uint32_t)) != 0) {
            return false;
        }
    }
    return true;
}

inline void fill_screen(Viewer &viewer, uint32_t word) {
    for (uint32_t &pixel : viewer.screen.pixels) {
        pixel = word;
    }
}

// No copy has written the screen buffer since fill_screen(viewer, word).
inline bool screen_still(const Viewer &viewer, uint32_t word) {
    for (uint32_t pixel : viewer.screen.pixels) {
        if (pixel != word) {
            return false;
        }
    }
    return true;
}

// The colour the window shows at canvas position (x, y).
inline uint32_t shown(const Viewer &viewer, int x, int y) {
    return viewer.screen.pixels[2 * y * 663 + x];
}

enum class Look { Normal, Pressed, Other };

// For failure messages.
inline std::ostream &operator<<(std::ostream &out, Look look) {
    return out << (look == Look::Normal ? "normal" : look == Look::Pressed ? "pressed" : "other");
}

// The knob as the window shows it: column 649 is white from the knob's first row to the row
// above its last; the track pattern there is never white. Inside, the pressed look is white
// and the normal look blue.
struct KnobShown {
    int top = -1;
    int height = 0;
    Look look = Look::Other;
};

inline KnobShown knob_shown(const Viewer &viewer) {
    KnobShown knob;
    for (int y = 12; y <= 229; ++y) {
        if (shown(viewer, 649, y) == COLOR_WHITE) {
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
    const uint32_t inside = shown(viewer, 653, 12 + knob.top + 1);
    knob.look = inside == COLOR_WHITE  ? Look::Pressed
                : inside == COLOR_BLUE ? Look::Normal
                                       : Look::Other;
    return knob;
}

} // namespace fake
