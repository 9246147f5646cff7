// The built-in font: the rules its 256 glyphs obey, and the packed table checked against the
// kept picture of every glyph.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/canvas.h"
#include "render/font.h"
#include "tests/support/pictures.h"
#include "tests/support/window_pictures.h"

namespace {

uint8_t glyph_row(int glyph, int row) {
    return packed_font.bytes[row * 256 + glyph];
}

bool ink(int glyph, int row, int column) {
    return fake::glyph_ink(glyph, row, column);
}

bool row_has_ink(int glyph, int row) {
    return glyph_row(glyph, row) != 0;
}

bool column_has_ink(int glyph, int column) {
    for (int r = 0; r < 8; ++r) {
        if (ink(glyph, r, column)) {
            return true;
        }
    }
    return false;
}

bool is_blank(int glyph) {
    for (int r = 0; r < 8; ++r) {
        if (row_has_ink(glyph, r)) {
            return false;
        }
    }
    return true;
}

// The first and the last row with ink; -1 for a blank glyph.
int top_row(int glyph) {
    for (int r = 0; r < 8; ++r) {
        if (row_has_ink(glyph, r)) {
            return r;
        }
    }
    return -1;
}

int bottom_row(int glyph) {
    for (int r = 7; r >= 0; --r) {
        if (row_has_ink(glyph, r)) {
            return r;
        }
    }
    return -1;
}

bool rows_equal(int a, int b, int first_row, int last_row) {
    for (int r = first_row; r <= last_row; ++r) {
        if (glyph_row(a, r) != glyph_row(b, r)) {
            return false;
        }
    }
    return true;
}

// The glyph as text, one row per line, for failure messages.
std::string picture(int glyph) {
    std::string text;
    for (int r = 0; r < 8; ++r) {
        text += '\n';
        for (int k = 0; k < 8; ++k) {
            text += ink(glyph, r, k) ? '#' : '.';
        }
    }
    return text;
}

std::string hex(int glyph) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[glyph >> 4] + digits[glyph & 15];
}

bool in_list(int glyph, const std::vector<int> &list) {
    for (int g : list) {
        if (g == glyph) {
            return true;
        }
    }
    return false;
}

std::vector<int> range(int first, int last) {
    std::vector<int> glyphs;
    for (int g = first; g <= last; ++g) {
        glyphs.push_back(g);
    }
    return glyphs;
}

std::vector<int> chars(const char *text) {
    std::vector<int> glyphs;
    for (const char *p = text; *p != '\0'; ++p) {
        glyphs.push_back(static_cast<unsigned char>(*p));
    }
    return glyphs;
}

// Row 7 lies below the baseline: the glyphs that reach down into it, and each of them does.
const std::vector<int> DESCENDERS = {
    ',',  ';', '_',           // the tails of the comma and the semicolon, the underscore
    'g',  'j', 'p', 'q', 'y', // the small letters with a descender
    0x87,                     // capital C with cedilla: the cedilla hangs below
    0xC7,                     // small c with cedilla: likewise
    0x9F,                     // small sharp s: its stem goes down like a long s
    0xAE,                     // registered sign: the ring around the R needs all eight rows
    0xB5,                     // micro sign: the Greek mu, with a descender
    0xD8,                     // small o with stroke: the stroke runs through the o from below
    0xDD,                     // small y with acute: a y
    0xDE,                     // small thorn: its stem descends
    0xDF,                     // small y with diaeresis: a y
};

// The glyphs that reach column 7, the gap between neighbouring cells; every other glyph leaves it
// empty.
const std::vector<int> WIDE_GLYPHS = {
    '&',  // its tail runs out to the right beyond the loop
    '*',  // the horizontal arm of the star spans the whole cell
    '/',  // the diagonals run corner to corner, so that repeated slashes join up
    '\\', // the same, mirrored
    'X',  // the arms reach the corners of the cell
    'Y',  // the same, for the two upper arms
    0x86, // capital AE: the A and the E need a full stroke each, plus the shared stem
    0xC6, // small ae: likewise, the a's bowl and the e's eye side by side
};

// Byte values of the accented capitals, each a shortened capital below its accent.
const std::vector<int> ACCENTED_CAPITALS = {
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, // A grave, acute, circumflex, tilde, diaeresis, ring
    0x88, 0x89, 0x8A, 0x8B,             // E grave, acute, circumflex, diaeresis
    0x8C, 0x8D, 0x8E, 0x8F,             // I grave, acute, circumflex, diaeresis
    0x91,                               // N tilde
    0x92, 0x93, 0x94, 0x95, 0x96,       // O grave, acute, circumflex, tilde, diaeresis
    0x99, 0x9A, 0x9B, 0x9C,             // U grave, acute, circumflex, diaeresis
    0x9D, 0xBE, 0x7F,                   // Y acute, Y diaeresis (twice)
    0xB4,                               // Z caron
};

// A named group of glyphs that share some rows.
struct Family {
    const char *name;
    std::vector<int> glyphs;
};

// Capitals that share their shortened letter in rows 2 to 6.
const Family CAPITAL_FAMILIES[] = {
    {"A", {0x80, 0x81, 0x82, 0x83, 0x84, 0x85}},
    {"E", {0x88, 0x89, 0x8A, 0x8B}},
    {"I", {0x8C, 0x8D, 0x8E, 0x8F}},
    {"O", {0x92, 0x93, 0x94, 0x95, 0x96}},
    {"U", {0x99, 0x9A, 0x9B, 0x9C}},
    {"Y", {0x9D, 0xBE}},
};

// Small letters, the plain letter first, whose accented forms are the plain letter in rows 2 to 7
// with the accent above.
const Family SMALL_FAMILIES[] = {
    {"a", {'a', 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}},
    {"e", {'e', 0xC8, 0xC9, 0xCA, 0xCB}},
    {"i", {'i', 0xCC, 0xCD, 0xCE, 0xCF}},
    {"n", {'n', 0xD1}},
    {"o", {'o', 0xD2, 0xD3, 0xD4, 0xD5, 0xD6}},
    {"u", {'u', 0xD9, 0xDA, 0xDB, 0xDC}},
    {"y", {'y', 0xDD, 0xDF}},
    {"z", {'z', 0xB8}},
};

// Letters that carry the same accent, capitals and small letters alike; the accent is then drawn
// alike in rows 0 and 1. The shortened O and U below an accent are seven columns wide, centred on
// column 3, one column wider than the small letters, so their grave, circumflex and diaeresis
// are drawn a little to the left; the acute and the tilde fit both widths.
const Family ACCENTS[] = {
    {"grave", {0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0x80, 0x88, 0x8C}},
    {"grave on wide capitals", {0x92, 0x99}},
    {"acute", {0xC1, 0xC9, 0xCD, 0xD3, 0xDA, 0xDD, 0x81, 0x89, 0x8D, 0x9D, 0x93, 0x9A}},
    {"circumflex", {0xC2, 0xCA, 0xCE, 0xD4, 0xDB, 0x82, 0x8A, 0x8E}},
    {"circumflex on wide capitals", {0x94, 0x9B}},
    {"tilde", {0xC3, 0xD1, 0xD5, 0x83, 0x91, 0x95}},
    {"diaeresis", {0xC4, 0xCB, 0xCF, 0xD6, 0xDC, 0xDF, 0x84, 0x8B, 0x8F, 0xBE}},
    {"diaeresis on wide capitals", {0x96, 0x9C}},
    {"ring", {0xC5, 0x85}},
    {"caron", {0xB8, 0xB4}},
};

} // namespace

// tests/pictures/every-byte.png, looked at when it was kept, shows every glyph as the viewer
// draws it, sixteen to a line with a space after each: bit k of row r of glyph g in the packed
// table is its ink at column k of row r there. TAB, LF and CR are never drawn; their glyphs are
// blank like the other control codes' (checked below).
TEST(FontGlyphs, PackedTableIsWhatThePictureOfEveryByteShows) {
    const fake::Picture shown = fake::kept_picture("every-byte");
    ASSERT_FALSE(shown.empty());
    for (int g = 0; g < 256; ++g) {
        if (g == '\t' || g == '\n' || g == '\r') {
            continue;
        }
        const int x = 4 + 8 * 2 * (g % 16); // the text view's cell of the glyph
        const int y = 11 + 8 * (g / 16);
        for (int r = 0; r < 8; ++r) {
            uint8_t row = 0;
            for (int k = 0; k < 8; ++k) {
                const uint32_t color = shown[static_cast<size_t>(2 * (y + r)) * 663 + x + k];
                row = static_cast<uint8_t>(row | (color == COLOR_BLACK ? 1u << k : 0u));
            }
            EXPECT_EQ(int{glyph_row(g, r)}, int{row})
                << "glyph " << hex(g) << " row " << r << picture(g);
        }
    }
}

// The atlas that the drawing reads: its ink is what the window's picture of every byte shows.
TEST(FontGlyphs, TheAtlasHoldsWhatThePictureOfEveryByteShows) {
    const fake::Picture shown = fake::kept_picture("every-byte");
    ASSERT_FALSE(shown.empty());
    for (int g = 0; g < 256; ++g) {
        if (g == '\t' || g == '\n' || g == '\r') {
            continue;
        }
        const int x = 4 + 8 * 2 * (g % 16);
        const int y = 11 + 8 * (g / 16);
        for (int r = 0; r < 8; ++r) {
            for (int k = 0; k < 8; ++k) {
                const bool ink =
                    shown[static_cast<size_t>(2 * (y + r)) * 663 + x + k] == COLOR_BLACK;
                ASSERT_EQ(glyph_atlas.bytes[r * 2048 + g * 8 + k], ink ? 1 : 0)
                    << "glyph " << hex(g) << " row " << r << " column " << k;
            }
        }
    }
}

TEST(FontGlyphs, ExactlyTheControlCodesSpaceAndTopBytesAreBlank) {
    for (int g = 0; g < 256; ++g) {
        bool should_be_blank = g <= 0x20 || g >= 0xE0;
        EXPECT_EQ(is_blank(g), should_be_blank) << "glyph " << hex(g) << picture(g);
    }
}

TEST(FontGlyphs, ByteSevenFShowsTheSameGlyphAsCapitalYWithDiaeresis) {
    EXPECT_TRUE(rows_equal(0x7F, 0xBE, 0, 7)) << picture(0x7F) << picture(0xBE);
    // Y with diaeresis is shown, not a blank.
    EXPECT_FALSE(is_blank(0x7F));
}

TEST(FontGlyphs, NoTwoOtherPrintableGlyphsAreAlike) {
    for (int a = 0x21; a <= 0xDF; ++a) {
        for (int b = a + 1; b <= 0xDF; ++b) {
            if (a == 0x7F && b == 0xBE) {
                continue;
            }
            EXPECT_FALSE(rows_equal(a, b, 0, 7))
                << hex(a) << " and " << hex(b) << " are the same picture" << picture(a);
        }
    }
}

TEST(FontGlyphs, OnlyDescendersReachRowSeven) {
    for (int g = 0; g < 256; ++g) {
        EXPECT_EQ(row_has_ink(g, 7), in_list(g, DESCENDERS)) << "glyph " << hex(g) << picture(g);
    }
}

TEST(FontGlyphs, UnderscoreLiesInRowSevenAlone) {
    EXPECT_EQ(top_row('_'), 7) << picture('_');
    EXPECT_EQ(bottom_row('_'), 7);
}

TEST(FontGlyphs, CapitalsAndDigitsFillRowsZeroToSix) {
    std::vector<int> glyphs = range('A', 'Z');
    for (int g : range('0', '9')) {
        glyphs.push_back(g);
    }
    for (int g : glyphs) {
        EXPECT_EQ(top_row(g), 0) << "glyph " << static_cast<char>(g) << picture(g);
        EXPECT_EQ(bottom_row(g), 6) << "glyph " << static_cast<char>(g) << picture(g);
    }
}

TEST(FontGlyphs, SmallLettersWithoutAscenderFillRowsTwoToSix) {
    for (int g : chars("acemnorsuvwxz")) {
        EXPECT_EQ(top_row(g), 2) << "glyph " << static_cast<char>(g) << picture(g);
        EXPECT_EQ(bottom_row(g), 6) << "glyph " << static_cast<char>(g) << picture(g);
    }
}

TEST(FontGlyphs, AscendersAndTheDotsOfIAndJBeginInRowZero) {
    for (int g : chars("bdfhkltij")) {
        EXPECT_EQ(top_row(g), 0) << "glyph " << static_cast<char>(g) << picture(g);
    }
    // The dots stand apart from the stems below them.
    for (int g : chars("ij")) {
        EXPECT_FALSE(row_has_ink(g, 1)) << picture(g);
        EXPECT_TRUE(row_has_ink(g, 2)) << picture(g);
    }
}

TEST(FontGlyphs, OnlyTheWideGlyphsReachColumnSeven) {
    for (int g = 0; g < 256; ++g) {
        EXPECT_EQ(column_has_ink(g, 7), in_list(g, WIDE_GLYPHS))
            << "glyph " << hex(g) << picture(g);
    }
}

TEST(FontGlyphs, TitleBarGlyphsLeaveColumnSevenEmpty) {
    // "BEG", "END", the percentage and the file name are drawn cell after cell; these glyphs
    // must keep their neighbours apart.
    for (int g : chars("BEGND0123456789%")) {
        EXPECT_FALSE(column_has_ink(g, 7)) << "glyph " << static_cast<char>(g) << picture(g);
    }
}

TEST(FontGlyphs, AccentedCapitalsStayWithinRowsZeroToSix) {
    for (int g : ACCENTED_CAPITALS) {
        EXPECT_TRUE(row_has_ink(g, 0)) << "no accent on " << hex(g) << picture(g);
        EXPECT_TRUE(row_has_ink(g, 2)) << "glyph " << hex(g) << picture(g);
        EXPECT_EQ(bottom_row(g), 6) << "glyph " << hex(g) << picture(g);
    }
    // The capitals without an accent that live among them fill the same rows.
    for (int g : {0x86, 0x90, 0x98, 0x9E, 0xBC}) {
        EXPECT_EQ(top_row(g), 0) << "glyph " << hex(g) << picture(g);
        EXPECT_EQ(bottom_row(g), 6) << "glyph " << hex(g) << picture(g);
    }
}

TEST(FontGlyphs, AccentedCapitalsOfOneLetterShareTheShortenedLetter) {
    for (const Family &f : CAPITAL_FAMILIES) {
        for (int g : f.glyphs) {
            EXPECT_TRUE(rows_equal(g, f.glyphs[0], 2, 7))
                << f.name << ": " << hex(g) << " and " << hex(f.glyphs[0]) << picture(g)
                << picture(f.glyphs[0]);
        }
    }
}

TEST(FontGlyphs, AccentedSmallLettersAreThePlainLetterWithAnAccentAbove) {
    for (const Family &f : SMALL_FAMILIES) {
        int plain = f.glyphs[0];
        for (size_t i = 1; i < f.glyphs.size(); ++i) {
            int g = f.glyphs[i];
            EXPECT_TRUE(rows_equal(g, plain, 2, 7))
                << f.name << ": " << hex(g) << picture(g) << picture(plain);
            EXPECT_TRUE(row_has_ink(g, 0)) << "no accent on " << hex(g) << picture(g);
        }
    }
}

TEST(FontGlyphs, EachAccentIsDrawnAlikeOverLettersOfOneWidth) {
    for (const Family &f : ACCENTS) {
        for (int g : f.glyphs) {
            EXPECT_TRUE(rows_equal(g, f.glyphs[0], 0, 1))
                << f.name << ": " << hex(g) << " and " << hex(f.glyphs[0]) << picture(g)
                << picture(f.glyphs[0]);
        }
    }
    // Different accents are told apart by their own rows, not only by the letter below.
    for (size_t a = 0; a < sizeof ACCENTS / sizeof ACCENTS[0]; ++a) {
        for (size_t b = a + 1; b < sizeof ACCENTS / sizeof ACCENTS[0]; ++b) {
            int ga = ACCENTS[a].glyphs[0];
            int gb = ACCENTS[b].glyphs[0];
            EXPECT_FALSE(rows_equal(ga, gb, 0, 1))
                << ACCENTS[a].name << " and " << ACCENTS[b].name << picture(ga) << picture(gb);
        }
    }
}

// The face is bold: a vertical stroke is two pixels wide, so no glyph has a column of three or
// more pixels on top of one another that each stand alone in their row.
TEST(FontGlyphs, NoVerticalStrokeIsOnePixelWide) {
    const std::vector<int> exceptions = {
        'm',  // seven columns hold three stems and two gaps only if the middle stem is one pixel
        0xA9, // copyright sign: the ring around the C can only be a single pixel line
        0xAE, // registered sign: likewise the ring around the R
    };
    for (int g = 0; g < 256; ++g) {
        if (in_list(g, exceptions)) {
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            int run = 0;
            for (int r = 0; r < 8; ++r) {
                bool alone = ink(g, r, k) && !ink(g, r, k - 1) && !ink(g, r, k + 1);
                run = alone ? run + 1 : 0;
                EXPECT_LT(run, 3) << "glyph " << hex(g) << " column " << k << picture(g);
            }
        }
    }
    // The exceptions really are exceptions, each with such a thin stroke.
    for (int g : exceptions) {
        int longest = 0;
        for (int k = 0; k < 8; ++k) {
            int run = 0;
            for (int r = 0; r < 8; ++r) {
                bool alone = ink(g, r, k) && !ink(g, r, k - 1) && !ink(g, r, k + 1);
                run = alone ? run + 1 : 0;
                longest = run > longest ? run : longest;
            }
        }
        EXPECT_GE(longest, 3) << "glyph " << hex(g) << picture(g);
    }
}

// In the plain letters and digits every ink pixel has an ink neighbour beside it in its row;
// only the middle strokes of M, W, m and w, squeezed between two stems, are one pixel wide.
TEST(FontGlyphs, LettersAndDigitsHaveNoLonePixels) {
    std::vector<int> glyphs = range('A', 'Z');
    for (int g : range('a', 'z')) {
        glyphs.push_back(g);
    }
    for (int g : range('0', '9')) {
        glyphs.push_back(g);
    }
    for (int g : glyphs) {
        bool squeezed = g == 'M' || g == 'W' || g == 'm' || g == 'w';
        for (int r = 0; r < 8; ++r) {
            for (int k = 0; k < 8; ++k) {
                if (!ink(g, r, k) || ink(g, r, k - 1) || ink(g, r, k + 1)) {
                    continue;
                }
                // A squeezed middle stroke lies in column 3, between stems in columns 0-1 and 5-6.
                bool allowed = squeezed && k == 3 && ink(g, r, 1) && ink(g, r, 5);
                EXPECT_TRUE(allowed) << "lone pixel in " << static_cast<char>(g) << " at row " << r
                                     << " column " << k << picture(g);
            }
        }
    }
}
