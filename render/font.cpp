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

} // namespace

constexpr PackedFont packed_font_table = pack_font();
const PackedFont packed_font = packed_font_table;
GlyphAtlas glyph_atlas;

void expand_font() {
    for (int i = 0; i < 2048; ++i) {
        for (int k = 0; k < 8; ++k) {
            glyph_atlas.bytes[8 * i + k] = (packed_font.bytes[i] >> k) & 1;
        }
    }
}

void draw_glyph(uint8_t glyph, int x, int y) {
    for (int r = 0; r < 8; ++r) {
        const uint8_t *row = &glyph_atlas.bytes[r * 2048 + glyph * 8];
        uint32_t *out = &canvas.pixels[(y + r) * 663 + x];
        for (int k = 0; k < 8; ++k) {
            if (row[k] != 0) {
                out[k] = COLOR_BLACK;
            }
        }
    }
}
