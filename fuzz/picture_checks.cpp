/*
 * Compares canvas pixels with an independent redrawing from the packed font, so a drawing mistake
 * shows up as a mismatch. Text rows are assembled from glyph pixels expanded once, while the title
 * is first collected as a mask of inked pixels and then compared as colours. A picture can also be
 * packed into a flat buffer and compared later, which spares redrawing it when nothing has
 * changed. Both ways read the same two rectangles, so their offsets and sizes must stay in step.
 */
#include "fuzz/picture_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "document/document.h"
#include "render/canvas.h"
#include "render/font.h"
#include "tests/support/line_rules.h"

// A significand of another width could round the quotient differently and move a percentage across
// a whole number when it is truncated.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the position oracle rounds to a 64-bit significand with long double");

namespace fuzz {

std::vector<std::string> plain_lines(const std::string &text) {
    return fake::reference_lines(text);
}

void take_picture(const Canvas &canvas, Picture *picture) {
    // Title rows come first, then text rows, packed without gaps: 5032 + 153840 = 158872 pixels.
    // shows_picture must walk them in this same order.
    picture->pixels.resize(8 * 629 + 240 * 641);
    uint32_t *next = picture->pixels.data();
    for (int y = 1; y <= 8; ++y, next += 629) {
        std::memcpy(next, &canvas.pixels[y * 663 + 31], 629 * 4);
    }
    for (int y = 11; y <= 250; ++y, next += 641) {
        std::memcpy(next, &canvas.pixels[y * 663 + 4], 641 * 4);
    }
}

bool shows_picture(const Canvas &canvas, const Picture &picture) {
    // A Picture that was never taken is empty and matches nothing; this test also keeps the reads
    // below inside the buffer.
    if (picture.pixels.size() != 8 * 629 + 240 * 641) {
        return false;
    }
    const uint32_t *next = picture.pixels.data();
    bool same = true;
    for (int y = 1; y <= 8; ++y, next += 629) {
        same = same && std::memcmp(next, &canvas.pixels[y * 663 + 31], 629 * 4) == 0;
    }
    for (int y = 11; y <= 250; ++y, next += 641) {
        same = same && std::memcmp(next, &canvas.pixels[y * 663 + 4], 641 * 4) == 0;
    }
    return same;
}

namespace {

// The eight pixels of each glyph's rows: GLYPH_ROWS.pixels[glyph][row][column].
struct GlyphRows {
    uint32_t pixels[256][8][8];
};

GlyphRows glyph_rows() {
    GlyphRows rows;
    for (int glyph = 0; glyph < 256; ++glyph) {
        for (int y = 0; y < 8; ++y) {
            // The font stores row y of all 256 glyphs together, so row 2 of glyph 65 is byte 2 *
            // 256 + 65 = 577. Bit 0 is the leftmost pixel.
            const int bits = packed_font.bytes[y * 256 + glyph];
            for (int k = 0; k < 8; ++k) {
                rows.pixels[glyph][y][k] = (bits >> k & 1) != 0 ? COLOR_BLACK : COLOR_GREY;
            }
        }
    }
    return rows;
}

} // namespace

bool text_view_shows(const Canvas &canvas, const std::vector<std::string> &lines, int32_t top) {
    static const GlyphRows rows = glyph_rows();
    uint32_t expected[641];
    // The 80 cells fill 640 pixels; the one column right of them must stay grey.
    expected[640] = COLOR_GREY;
    uint32_t differences = 0;
    for (int r = 0; r < TEXT_ROWS; ++r) {
        const size_t line = static_cast<size_t>(top) + r;
        const std::string *cells = line < lines.size() ? &lines[line] : nullptr;
        for (int y = 0; y < 8; ++y) {
            for (int j = 0; j < TEXT_COLUMNS; ++j) {
                if (cells != nullptr) {
                    // Lines must be padded to TEXT_COLUMNS bytes, as no length is checked here.
                    // The cast keeps bytes from 0x80 up from becoming negative indexes.
                    std::memcpy(&expected[8 * j], rows.pixels[static_cast<uint8_t>((*cells)[j])][y],
                                sizeof rows.pixels[0][0]);
                } else {
                    std::fill_n(&expected[8 * j], 8, COLOR_GREY);
                }
            }
            const uint32_t *row = &canvas.pixels[(11 + 8 * r + y) * 663 + 4];
            for (int x = 0; x < 641; ++x) {
                // Differences accumulate without an early exit; the result is zero only if every
                // pixel agrees.
                differences |= row[x] ^ expected[x];
            }
        }
    }
    return differences == 0;
}

bool title_bar_shows(const Canvas &canvas, const std::string &name, int32_t count, int32_t top) {
    bool ink[8][629] = {};
    auto put = [&ink](const std::string &text, int x0) {
        for (size_t k = 0; k < text.size(); ++k) {
            for (int y = 0; y < 8; ++y) {
                const int bits = packed_font.bytes[y * 256 + static_cast<uint8_t>(text[k])];
                for (int b = 0; b < 8; ++b) {
                    // The mask starts at canvas x 31. Text beyond its right edge is clipped: a
                    // position ends at pixel 660, one past the area.
                    const int x = x0 + 8 * static_cast<int>(k) + b - 31;
                    if ((bits >> b & 1) != 0 && x >= 0 && x < 629) {
                        ink[y][x] = true;
                    }
                }
            }
        }
    };
    // An empty name (none loaded yet, or a path that ends in a backslash) shows the prompt.
    put(!name.empty() ? "Marbelquintorvex - \"" + name + "\""
                      : "Marbelquintorvex - Drag and drop a file to show it",
        31);
    if (count > TEXT_ROWS) {
        if (top == 0) {
            put("BEG", 637);
        } else if (top == count - TEXT_ROWS) {
            put("END", 637);
        } else {
            // top / (count - 30) and then times 100, each rounded to 64 significant bits.
            const long double share =
                static_cast<long double>(top) / static_cast<long double>(count - TEXT_ROWS);
            // Truncated, not rounded: with 33 lines, top 2 gives 2 / 3 and shows 66%.
            const int percent = static_cast<int>(share * 100.0L);
            char text[8];
            std::snprintf(text, sizeof text, "%3d%%", percent);
            put(text, 629);
        }
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 629; ++x) {
            if (canvas.pixels[(y + 1) * 663 + 31 + x] != (ink[y][x] ? COLOR_BLACK : COLOR_BLUE)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace fuzz
