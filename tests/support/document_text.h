// Helpers that put a text into the Document without a file and read its lines back as the text
// view cuts them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/lines.h"
#include "base/platform.h"

namespace fake {

// Makes text the document's text, as a load does after reading it: the old text is released
// first. False when a block could not be had (the document is then empty).
inline bool set_document_text(Document &document, const std::string &text) {
    free_document(document);
    uint8_t *data = static_cast<uint8_t *>(document.platform->allocate(text.size() + 1));
    if (data == nullptr) {
        return false;
    }
    std::memcpy(data, text.data(), text.size());
    data[text.size()] = 0;
    return take_text(document, data, static_cast<uint32_t>(text.size()));
}

// Lines first .. first + count - 1 of the document, 80 cells each, as the text view cuts them.
inline std::vector<std::string> document_lines(const Document &document, int32_t first,
                                               int32_t count) {
    std::vector<std::string> out;
    uint8_t rows[30][80];
    for (int32_t line = first; line < first + count; line += 30) {
        const int32_t n = first + count - line < 30 ? first + count - line : 30;
        cut_lines(document, line, n, rows);
        for (int32_t i = 0; i < n; ++i) {
            out.emplace_back(reinterpret_cast<const char *>(rows[i]), 80);
        }
    }
    return out;
}

// Every line of the document.
inline std::vector<std::string> document_lines(const Document &document) {
    return document_lines(document, 0, document.line_count);
}

} // namespace fake
