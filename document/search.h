// Finding a query in the file's bytes as they are on disk: the first match at or after a byte,
// or the last one before it, over the whole file on the platform's workers, in time linear in
// the bytes searched whatever the query and the file.
#pragma once

#include <cstdint>

#include "document/document.h"

constexpr int MOST_PATTERN_BYTES = 63;
constexpr uint32_t NO_MATCH = 0xFFFFFFFFu;

// What a match is: byte k of a match is either[k] or or_else[k] (the same byte where only one
// will do), for k below length (1 to MOST_PATTERN_BYTES).
struct SearchPattern {
    int length;
    uint8_t either[MOST_PATTERN_BYTES];
    uint8_t or_else[MOST_PATTERN_BYTES];
};

// The first match that starts at or after `from`; NO_MATCH when there is none.
uint32_t find_next(const Document &document, const SearchPattern &pattern, uint32_t from);

// The last match that starts before `before`; NO_MATCH when there is none.
uint32_t find_previous(const Document &document, const SearchPattern &pattern, uint32_t before);

// Where the processor has AVX2 the scan compares 32 bytes at a time, else 16: false makes it
// take 16 here too, so that the tests check both ways (and true goes back).
void use_wide_vectors(bool wide);

// The scan itself over data[0 .. size - 1], exposed for the tests and the benchmarks: the
// first or the last match that starts in from .. to - 1, or NO_MATCH.
uint32_t scan_first(const uint8_t *data, uint32_t size, const SearchPattern &pattern, uint32_t from,
                    uint32_t to);
uint32_t scan_last(const uint8_t *data, uint32_t size, const SearchPattern &pattern, uint32_t from,
                   uint32_t to);
