// The built-in 8 x 8 bitmap font: the packed table of 256 glyphs, its expansion into the glyph
// atlas (both made at compile time), and the drawing of one glyph into the canvas.
#pragma once

#include <cstdint>

#include "render/canvas.h"

// Eight row planes of 256 bytes: byte r * 256 + g is row r of glyph g; bit k is column k, the
// least significant bit the leftmost pixel.
struct PackedFont {
    uint8_t bytes[2048];
};

// Eight rows of 2048 bytes: byte r * 2048 + g * 8 + k is 1 where glyph g has ink in row r,
// column k.
struct GlyphAtlas {
    uint8_t bytes[16384];
};

extern const PackedFont packed_font;
extern const GlyphAtlas glyph_atlas;

// Paints the ink pixels of the glyph black with the cell's top-left pixel at canvas (x, y);
// touches nothing else and does not clip.
void draw_glyph(Canvas &canvas, uint8_t glyph, int x, int y);
