#include "render/font.h"

#include "render/canvas.h"
#include "render/font_pictures.h"

namespace {

// Packs the glyph pictures into the row-plane layout: '#' is ink, anything else is paper.
constexpr PackedFont pack_font() {
    PackedFont font{};
    for (int g = 0; g < 256; ++g) {
        for (int r = 0; r < 8; ++r) {
            uint8_t row = 0;
            for (int k = 0; k < 8; ++k) {
                if (FONT_PICTURES[g][r][k] == '#') {
                    row = static_cast<uint8_t>(row | (1u << k));
                }
            }
            font.bytes[r * 256 + g] = row;
        }
    }
    return font;
}

constexpr PackedFont PACKED_FONT = pack_font();

// Spreads each packed row byte over eight bytes, one a pixel.
constexpr GlyphAtlas expand_font() {
    GlyphAtlas atlas{};
    for (int i = 0; i < 2048; ++i) {
        for (int k = 0; k < 8; ++k) {
            atlas.bytes[8 * i + k] = (PACKED_FONT.bytes[i] >> k) & 1;
        }
    }
    return atlas;
}

} // namespace

const PackedFont packed_font = PACKED_FONT;
const GlyphAtlas glyph_atlas = expand_font();

void draw_glyph(Canvas &canvas, uint8_t glyph, int x, int y) {
    for (int r = 0; r < 8; ++r) {
        const uint8_t *row = &glyph_atlas.bytes[r * 2048 + glyph * 8];
        uint32_t *out = &canvas.pixels[(y + r) * CANVAS_WIDTH + x];
        for (int k = 0; k < 8; ++k) {
            if (row[k] != 0) {
                out[k] = COLOR_BLACK;
            }
        }
    }
}
