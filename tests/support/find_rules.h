// The find line's rules read as plainly as possible: which bytes a typed character stands for,
// byte by byte from the glyph table; where a query matches in the bytes, start by start; and
// which cell each byte is stored in by the line rules. The oracle that the viewer's fast search
// and its highlight are checked against. Keep it simple and apart from that code.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "render/glyph_characters.h"

namespace fake {

// Whether the byte may stand for the query's character c, the query holding a capital ASCII
// letter or not.
inline bool byte_matches(unsigned char byte, char16_t c, bool query_has_capital) {
    if (c == u' ') {
        return byte == 0x20;
    }
    if (glyph_character(byte) == c) {
        return true;
    }
    if (!query_has_capital && c >= u'a' && c <= u'z') {
        return byte == c - u'a' + u'A';
    }
    return false;
}

// Every start at which the query matches the data, in order.
inline std::vector<size_t> reference_matches(const std::string &data, const std::u16string &query) {
    bool capital = false;
    for (char16_t c : query) {
        capital = capital || (c >= u'A' && c <= u'Z');
    }
    std::vector<size_t> starts;
    for (size_t s = 0; !query.empty() && s + query.size() <= data.size(); ++s) {
        bool all = true;
        for (size_t k = 0; k < query.size() && all; ++k) {
            all = byte_matches(static_cast<unsigned char>(data[s + k]), query[k], capital);
        }
        if (all) {
            starts.push_back(s);
        }
    }
    return starts;
}

// The line and column of the cell each byte is stored in, or (-1, -1) for CR, LF and TAB, by the
// line rules.
inline std::vector<std::pair<int, int>> reference_places(const std::string &data) {
    std::vector<std::pair<int, int>> places;
    int line = 0;
    int column = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        const char byte = data[i];
        if (byte == '\r') {
            places.emplace_back(-1, -1);
            column = 1;
            continue;
        }
        if (byte == '\n') {
            places.emplace_back(-1, -1);
            ++line;
            column = 0;
            continue;
        }
        if (byte == '\t') {
            places.emplace_back(-1, -1);
            column = (column | 7) + 1;
        } else {
            places.emplace_back(line, column);
            column += 1;
        }
        if (column == 80) {
            if (i + 1 < data.size() && data[i + 1] == '\n') {
                places.emplace_back(-1, -1);
                ++i;
            }
            ++line;
            column = 0;
        }
    }
    return places;
}

} // namespace fake
