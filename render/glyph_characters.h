// The character that each glyph of the font shows, as text for those who cannot see the
// picture (a screen reader reading the page): the glyph is the byte, and a byte whose glyph is
// blank, or a mark that is no character, reads as a space.
#pragma once

#include <cstdint>

constexpr char16_t glyph_character(uint8_t byte) {
    if (byte >= 0x21 && byte <= 0x7E) {
        return byte; // printable ASCII
    }
    if (byte == 0x7F) {
        return u'\u0178'; // capital Y with diaeresis, the glyph of 0xBE
    }
    if (byte >= 0x80 && byte <= 0x9F) {
        return static_cast<char16_t>(byte + 0x40); // ISO 8859-1 0xC0 to 0xDF
    }
    if (byte >= 0xA1 && byte <= 0xBF) {
        // ISO 8859-15, whose letters replace eight of ISO 8859-1's signs; the font keeps the
        // broken bar and the diaeresis at 0xA6 and 0xA8.
        switch (byte) {
        case 0xA4:
            return u'\u20AC'; // euro sign
        case 0xB4:
            return u'\u017D'; // capital Z with caron
        case 0xB8:
            return u'\u017E'; // small z with caron
        case 0xBC:
            return u'\u0152'; // capital ligature OE
        case 0xBD:
            return u'\u0153'; // small ligature OE
        case 0xBE:
            return u'\u0178'; // capital Y with diaeresis
        default:
            return byte;
        }
    }
    if (byte >= 0xC0 && byte <= 0xDF) {
        return static_cast<char16_t>(byte + 0x20); // ISO 8859-1 0xE0 to 0xFF
    }
    // Control codes, the space, the cup of 0xA0 and the blank glyphs from 0xE0.
    return u' ';
}
