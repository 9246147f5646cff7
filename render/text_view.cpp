#include "render/text_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "document/document.h"
#include "document/lines.h"
#include "render/canvas.h"
#include "render/font.h"

namespace {

void draw_text(Canvas &canvas, const char *text, int x, int y) {
    for (int k = 0; text[k] != 0; ++k) {
        draw_glyph(canvas, static_cast<uint8_t>(text[k]), x + 8 * k, y);
    }
}

// The eight pixels of a glyph row, paper and ink black, for each pattern of ink (bit k for
// column k).
struct RowPixels {
    uint32_t pixels[256][8];
};

constexpr RowPixels make_row_pixels(uint32_t paper) {
    RowPixels rows{};
    for (int pattern = 0; pattern < 256; ++pattern) {
        for (int k = 0; k < 8; ++k) {
            rows.pixels[pattern][k] = (pattern >> k) & 1 ? COLOR_BLACK : paper;
        }
    }
    return rows;
}

constexpr RowPixels TEXT_PIXELS = make_row_pixels(COLOR_GREY);
constexpr RowPixels TITLE_PIXELS = make_row_pixels(COLOR_BLUE);

struct GreyRow {
    uint32_t pixels[width_of(TEXT_AREA)];
};

constexpr GreyRow make_grey_row() {
    GreyRow row{};
    for (uint32_t &pixel : row.pixels) {
        pixel = COLOR_GREY;
    }
    return row;
}

constexpr GreyRow GREY_ROW = make_grey_row();

// Writes glyph row r (0 to 7) of each of the count cells into out, paper and ink together: the
// packed font's row byte is the ink that the atlas spreads over a glyph row's eight bytes, and
// it picks the row's eight pixels at once.
void draw_glyph_row(const RowPixels &rows, const uint8_t *cells, int count, int r, uint32_t *out) {
    const uint8_t *const ink = &packed_font.bytes[r * 256];
    for (int j = 0; j < count; ++j) {
        std::memcpy(out + 8 * j, rows.pixels[ink[cells[j]]], sizeof rows.pixels[0]);
    }
}

// The highlighted cells of the rows on show drawn again, blue behind black.
void draw_highlight(Canvas &canvas, const uint8_t (*rows)[80], int shown, int32_t top,
                    const Highlight &highlight) {
    // Cells counted through the lines, 80 a line: a highlight is a run of them.
    const int64_t first = int64_t{highlight.line} * 80 + highlight.column;
    const int64_t last = first + highlight.length - 1;
    for (int row = 0; row < shown; ++row) {
        const int64_t row_first = (int64_t{top} + row) * 80;
        const int64_t from = std::max(first, row_first);
        const int64_t to = std::min(last, row_first + 79);
        if (from > to) {
            continue;
        }
        const int column = static_cast<int>(from - row_first);
        const int count = static_cast<int>(to - from + 1);
        for (int r = 0; r < 8; ++r) {
            const int y = TEXT_AREA.y0 + 8 * row + r;
            uint32_t *out = &canvas.pixels[y * CANVAS_WIDTH + TEXT_AREA.x0 + 8 * column];
            draw_glyph_row(TITLE_PIXELS, rows[row] + column, count, r, out);
        }
    }
}

} // namespace

// The two roundings are done in integers, so the result is the same with every compiler and
// every setting of the floating-point unit.
int position_percentage(int32_t top_line, int32_t line_count) {
    const uint64_t t = static_cast<uint64_t>(top_line);
    const uint64_t d = static_cast<uint64_t>(line_count) - 30;
    if (t == 0) {
        return 0;
    }
    // Quotient t / d < 1 by long division: 64 significant bits, then a round bit and the rest.
    uint64_t m = 0;
    uint64_t r = t;
    int bits = 0; // quotient bits produced: t / d = m / 2^bits + rest
    while (m < (uint64_t{1} << 63)) {
        r *= 2;
        m = m * 2 + (r >= d ? 1 : 0);
        if (r >= d) {
            r -= d;
        }
        ++bits;
    }
    r *= 2;
    const bool round_bit = r >= d;
    if (round_bit) {
        r -= d;
    }
    const bool sticky = r != 0;
    if (round_bit && (sticky || (m & 1) != 0)) {
        ++m;
        if (m == 0) { // carried out of 64 bits
            m = uint64_t{1} << 63;
            --bits;
        }
    }
    // Product m * 100 in 128 bits, rounded to 64 significant bits.
    const uint64_t low_part = (m & 0xFFFFFFFFu) * 100;
    const uint64_t high_part = (m >> 32) * 100;
    uint64_t low = low_part + (high_part << 32);
    uint64_t high = (high_part >> 32) + (low < low_part ? 1 : 0);
    int shift = 0; // product = (high, low) * 2^shift
    bool dropped_round = false;
    bool dropped_sticky = false;
    while (high != 0) {
        dropped_sticky = dropped_sticky || dropped_round;
        dropped_round = (low & 1) != 0;
        low = (low >> 1) | (high << 63);
        high >>= 1;
        ++shift;
    }
    if (dropped_round && (dropped_sticky || (low & 1) != 0)) {
        ++low;
        if (low == 0) {
            low = uint64_t{1} << 63;
            ++shift;
        }
    }
    // Truncate low * 2^shift / 2^bits.
    const int down = bits - shift;
    if (down >= 64) {
        return 0;
    }
    return static_cast<int>(low >> down);
}

void draw_text_view(Canvas &canvas, const Document &document, int32_t top_line,
                    const Highlight &highlight) {
    // The lines are cut from the file's bytes as they are drawn.
    const int32_t top = top_line;
    const int32_t left = document.line_count - top;
    const int shown = left <= 0 ? 0 : left < 30 ? static_cast<int>(left) : 30;
    uint8_t rows[30][80];
    if (shown > 0) {
        cut_lines(document, top, shown, rows);
    }
    // Each canvas row of the view is written once, paper and ink together, eight pixels of a
    // glyph row at a time: the same picture as a grey fill with every glyph drawn over it from
    // the atlas, at a fraction of the work.
    for (int y = TEXT_AREA.y0; y <= TEXT_AREA.y1; ++y) {
        uint32_t *out = &canvas.pixels[y * CANVAS_WIDTH + TEXT_AREA.x0];
        const int row = (y - TEXT_AREA.y0) / 8;
        if (row >= shown) {
            // A row below the text is a copy of a grey row made at compile time: a block copy,
            // several times as fast as storing the words one by one.
            std::memcpy(out, GREY_ROW.pixels, sizeof GREY_ROW.pixels);
            continue;
        }
        draw_glyph_row(TEXT_PIXELS, rows[row], 80, (y - TEXT_AREA.y0) % 8, out);
        out[8 * 80] = COLOR_GREY; // the column right of the cells: cleared, never inked
    }
    if (highlight.length > 0) {
        draw_highlight(canvas, rows, shown, top, highlight);
    }
}

void draw_title_bar(Canvas &canvas, const TitleName &title_name, const Document &document,
                    int32_t top_line, const FindBar &find) {
    char title[sizeof title_name.text + 21];
    if (find.glyphs != nullptr) {
        const int length = std::min(find.length, 77);
        std::memcpy(title, find.glyphs, static_cast<size_t>(length));
        title[length] = 0;
    } else if (title_name.text[0] != 0) {
        std::snprintf(title, sizeof title, "Marbelquintorvex - \"%s\"", title_name.text);
    } else {
        std::snprintf(title, sizeof title, "Marbelquintorvex - Drag and drop a file to show it");
    }
    // The bar blue from x 31 to 659, the title's glyphs on it from x 31: the same picture as a
    // blue fill with the glyphs drawn over it, each pixel written once. The title is at most
    // 75 glyphs, which end before x 631; the bar could hold no more than 78.
    const int length = std::min(static_cast<int>(std::strlen(title)), 78);
    for (int y = TITLE_BAR.y0; y <= TITLE_BAR.y1; ++y) {
        uint32_t *const out = &canvas.pixels[y * CANVAS_WIDTH + TITLE_BAR.x0];
        draw_glyph_row(TITLE_PIXELS, reinterpret_cast<const uint8_t *>(title), length,
                       y - TITLE_BAR.y0, out);
        for (int x = 8 * length; x < width_of(TITLE_BAR); ++x) {
            out[x] = COLOR_BLUE;
        }
        if (find.glyphs != nullptr) { // the cursor after the query
            for (int x = 8 * length; x < 8 * length + 8; ++x) {
                out[x] = COLOR_BLACK;
            }
        }
    }
    const PositionIndicator indicator = position_indicator(document, top_line);
    // Right-aligned at the bar's end: "BEG" and "END" from x 637, a percentage from x 629.
    const int indicator_length = static_cast<int>(std::strlen(indicator.text));
    draw_text(canvas, indicator.text, 661 - 8 * indicator_length, TITLE_BAR.y0);
}

PositionIndicator position_indicator(const Document &document, int32_t top_line) {
    PositionIndicator indicator{};
    const int32_t count = document.line_count;
    const int32_t top = top_line;
    if (count <= 30) {
        return indicator;
    }
    if (top <= 0) {
        std::snprintf(indicator.text, sizeof indicator.text, "BEG");
    } else if (top < count - 30) {
        std::snprintf(indicator.text, sizeof indicator.text, "%3d%%",
                      position_percentage(top, count));
    } else {
        std::snprintf(indicator.text, sizeof indicator.text, "END");
    }
    return indicator;
}
