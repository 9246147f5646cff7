/*
 * Converts path bytes to UTF-16 and back so that the exact bytes survive the round trip: the
 * decoder turns each byte it cannot read as UTF-8 into a lone low surrogate, and the encoder turns
 * that unit into the byte again. Valid UTF-8 never decodes to a lone surrogate, so the two cases
 * cannot be confused.
 */
#include "shell/shared/byte_paths.h"

std::u16string utf16_from_bytes(const char *bytes) {
    std::u16string out;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    while (*p != 0) {
        const unsigned char lead = *p;
        int length = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            least = 0x10000;
        }
        bool valid = length > 0;
        // The ending 0 is no continuation byte, so a sequence cut short stops here before anything
        // past the end is read.
        for (int k = 1; valid && k < length; ++k) {
            valid = (p[k] & 0xC0) == 0x80;
            code = (code << 6) | (p[k] & 0x3F);
        }
        // The least value refuses overlong forms: E0 80 AF decodes to 0x2F, below 0x800, and comes
        // out as DCE0 DC80 DCAF, one unit per pass.
        valid = valid && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            out += static_cast<char16_t>(0xDC00 + lead); // given back as this byte on open
            ++p;
            continue;
        }
        if (code >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        p += length;
    }
    return out;
}

bool bytes_from_utf16(const char16_t *path, std::string *out) {
    out->clear();
    for (; *path != 0; ++path) {
        char32_t code = *path;
        // Pairs are tried first, so that a low unit from 0xDC80 to 0xDCFF after a high one is not
        // taken for a kept byte; path[1] is at worst the ending 0.
        if (code >= 0xD800 && code <= 0xDBFF && path[1] >= 0xDC00 && path[1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (path[1] - 0xDC00);
            ++path;
        } else if (code >= 0xDC80 && code <= 0xDCFF) {
            *out += static_cast<char>(code - 0xDC00);
            continue;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // The bytes converted so far stay in out.
            return false;
        }
        if (code < 0x80) {
            *out += static_cast<char>(code);
        } else if (code < 0x800) {
            *out += static_cast<char>(0xC0 | (code >> 6));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *out += static_cast<char>(0xE0 | (code >> 12));
            *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (code >> 18));
            *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return true;
}
