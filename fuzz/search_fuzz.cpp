// fuzz: libFuzzer target for the find line's search, checked against a plain byte-by-byte
// reading of the rules (tests/support/find_rules.h). The first byte gives the query's length
// (1 to 63 characters) and how many workers search at once (1 or 4); then come the query's
// characters, each a byte: below 0xF0 the character its byte's glyph reads as (bytes that read
// as a space stand for the space), from 0xF0 the letters 'a', 'A', 'b' and 'B' and the two
// characters that two bytes read as; the rest is the file. Each file is searched from every
// twentieth byte forwards and backwards, and the cells of the first match are checked against
// the line rules. Build with the fuzz preset, then:
//   build/fuzz/fuzz/search_fuzz fuzz/corpus/search_fuzz -max_len=4096
// A difference from the rules aborts, and libFuzzer saves the input as crash-<hash>.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/lines.h"
#include "document/search.h"
#include "render/glyph_characters.h"
#include "tests/support/document_text.h"
#include "tests/support/fake_platform.h"
#include "tests/support/find_rules.h"
#include "viewer/find.h"

namespace {

char16_t character_of(uint8_t byte) {
    static const char16_t extra[] = {u'a', u'A', u'b', u'B', u'\u0178', u'\u00E9'};
    if (byte >= 0xF0) {
        return extra[(byte - 0xF0) % 6];
    }
    return glyph_character(byte);
}

void fail(const char *what, uint32_t at, uint32_t got, uint32_t expected) {
    std::fprintf(stderr, "%s at %u: got %u, expected %u\n", what, at, got, expected);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const size_t length = 1 + data[0] % 63;
    const int workers = (data[0] & 0x80) != 0 ? 4 : 1;
    if (size < 1 + length) {
        return 0;
    }
    FindLine find{};
    for (size_t k = 0; k < length; ++k) {
        find.query[find.length++] = character_of(data[1 + k]);
    }
    const std::u16string query(find.query, find.query + find.length);
    const std::string text(reinterpret_cast<const char *>(data + 1 + length), size - 1 - length);

    fake::Platform platform;
    platform.workers = workers;
    Document document{};
    document.platform = &platform;
    if (!fake::set_document_text(document, text)) {
        std::abort();
    }
    const SearchPattern pattern = query_pattern(find);
    const auto starts = fake::reference_matches(text, query);
    size_t next = 0; // the first start at or after `at`
    for (uint32_t at = 0; at <= text.size() + 1; at += 20) {
        while (next < starts.size() && starts[next] < at) {
            ++next;
        }
        const uint32_t expected_next =
            next < starts.size() ? static_cast<uint32_t>(starts[next]) : NO_MATCH;
        const uint32_t expected_previous =
            next > 0 ? static_cast<uint32_t>(starts[next - 1]) : NO_MATCH;
        const uint32_t got_next = find_next(document, pattern, at);
        if (got_next != expected_next) {
            fail("next", at, got_next, expected_next);
        }
        const uint32_t got_previous = find_previous(document, pattern, at);
        if (got_previous != expected_previous) {
            fail("previous", at, got_previous, expected_previous);
        }
    }
    if (!starts.empty()) {
        const auto places = fake::reference_places(text);
        const CellPlace place = place_of_byte(document, static_cast<uint32_t>(starts[0]));
        if (place.line != places[starts[0]].first || place.column != places[starts[0]].second) {
            fail("cell", static_cast<uint32_t>(starts[0]), static_cast<uint32_t>(place.line),
                 static_cast<uint32_t>(places[starts[0]].first));
        }
    }
    free_document(document);
    return 0;
}
