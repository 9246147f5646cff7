// The character each glyph reads as: what the font sheet shows, a space for a blank glyph.
#include <gtest/gtest.h>

#include <cstring>

#include "render/font.h"
#include "render/glyph_characters.h"

namespace {

// The font keeps one picture row of all 256 glyphs together, so the eight rows of a glyph lie 256
// bytes apart: row 2 of glyph 0x41 is byte 2 * 256 + 65 = 577.
bool blank(int glyph) {
    for (int r = 0; r < 8; ++r) {
        if (packed_font.bytes[r * 256 + glyph] != 0) {
            return false;
        }
    }
    return true;
}

bool same_picture(int a, int b) {
    for (int r = 0; r < 8; ++r) {
        if (packed_font.bytes[r * 256 + a] != packed_font.bytes[r * 256 + b]) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(GlyphCharacters, ABlankGlyphAndTheCupReadAsASpaceAndNoOtherGlyphDoes) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte) {
        const bool space = glyph_character(static_cast<uint8_t>(byte)) == u' ';
        EXPECT_EQ(space, blank(byte) || byte == 0xA0) << "byte " << byte;
    }
}

TEST(GlyphCharacters, GlyphsOfOnePictureReadAsOneCharacter) {
    for (int a = 0; a < 256; ++a) {
        // Starting at a + 1 meets each pair once. Blank glyphs are skipped, as the test above
        // already fixes them to a space.
        for (int b = a + 1; b < 256; ++b) {
            if (!blank(a) && same_picture(a, b)) {
                EXPECT_EQ(glyph_character(static_cast<uint8_t>(a)),
                          glyph_character(static_cast<uint8_t>(b)))
                    << "bytes " << a << " and " << b;
            }
        }
    }
}

TEST(GlyphCharacters, EachRangeOfTheFontSheet) {
    struct Case {
        uint8_t byte;
        char16_t character;
    };
    // In these cases 0x80 to 0x9F read as the byte plus 0x40 (0x89 gives U+00C9) and 0xC0 to 0xDF
    // as the byte plus 0x20 (0xC9 gives U+00E9), while 0xA4, 0xB4 and 0xBC to 0xBE depart from
    // their own code.
    const Case cases[] = {
        {0x00, u' '},      {0x09, u' '},      {0x20, u' '},      {0x21, u'!'},
        {0x41, u'A'},      {0x7E, u'~'},      {0x7F, u'\u0178'}, {0x80, u'\u00C0'},
        {0x89, u'\u00C9'}, {0x97, u'\u00D7'}, {0x9F, u'\u00DF'}, {0xA0, u' '},
        {0xA1, u'\u00A1'}, {0xA4, u'\u20AC'}, {0xA6, u'\u00A6'}, {0xA8, u'\u00A8'},
        {0xB4, u'\u017D'}, {0xB8, u'\u017E'}, {0xBC, u'\u0152'}, {0xBD, u'\u0153'},
        {0xBE, u'\u0178'}, {0xBF, u'\u00BF'}, {0xC0, u'\u00E0'}, {0xC9, u'\u00E9'},
        {0xD7, u'\u00F7'}, {0xDF, u'\u00FF'}, {0xE0, u' '},      {0xE9, u' '},
        {0xFF, u' '},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(static_cast<int>(glyph_character(c.byte)), static_cast<int>(c.character))
            << "byte " << static_cast<int>(c.byte);
    }
}
