#include "document/search.h"

#include <algorithm>
#include <cstring>

#include "base/platform.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VIEWER_SSE2 1
#include <emmintrin.h>
#endif

#if defined(VIEWER_SSE2) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace {

int lowest_bit(uint32_t bits) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
    _BitScanForward(&index, bits);
    return static_cast<int>(index);
#else
    return __builtin_ctz(bits);
#endif
}

// Roughly how often a byte stands in text, higher for more often: the scan probes the two bytes
// of the query that are least likely, so that in ordinary text it stops at few places.
constexpr int commonness(uint8_t byte) {
    constexpr char LETTERS[] = "etaoinshrdlcumwfgypbvkjxqz"; // English, most frequent first
    if (byte == ' ') {
        return 255;
    }
    for (int k = 0; LETTERS[k] != 0; ++k) {
        if (byte == static_cast<uint8_t>(LETTERS[k])) {
            return 240 - 6 * k;
        }
        if (byte == static_cast<uint8_t>(LETTERS[k] - 'a' + 'A')) {
            return 70 - 2 * k;
        }
    }
    if (byte >= '0' && byte <= '9') {
        return 60;
    }
    if (byte == '.' || byte == ',' || byte == '\r' || byte == '\n' || byte == '\t') {
        return 100;
    }
    if (byte > ' ' && byte < 0x7F) {
        return 30;
    }
    return 5;
}

// The query made ready for the scan: which query positions each byte may stand at, for the
// shift-and automaton and the check of a candidate, and the two positions that the vector
// probe tests.
struct Prepared {
    int length;
    uint64_t accepts[256]; // bit k: the byte may be byte k of a match
    int probe_a;           // probe_a <= probe_b, both below length
    int probe_b;
    // A probe byte x is in place where (x | fold) == want: the bits in which the two bytes of
    // the position differ are set before one comparison. For a letter in either case that is
    // the one bit 0x20, and exact; where more bits differ the probe takes a few more bytes,
    // which the check of each candidate then turns away.
    uint8_t a_fold, a_want, b_fold, b_want;
#ifdef VIEWER_SSE2
    __m128i a_fold_16, a_want_16, b_fold_16, b_want_16; // each byte 16 times
#endif
};

int bits_set(unsigned byte) {
    int count = 0;
    for (; byte != 0; byte &= byte - 1) {
        ++count;
    }
    return count;
}

void prepare(const SearchPattern &pattern, Prepared &out) {
    out.length = pattern.length;
    std::memset(out.accepts, 0, sizeof out.accepts);
    int rarest = 0;
    int second = -1;
    int rank[MOST_PATTERN_BYTES];
    for (int k = 0; k < pattern.length; ++k) {
        out.accepts[pattern.either[k]] |= uint64_t{1} << k;
        out.accepts[pattern.or_else[k]] |= uint64_t{1} << k;
        const int differ = pattern.either[k] ^ pattern.or_else[k];
        rank[k] = commonness(pattern.either[k]) +
                  (differ != 0 ? commonness(pattern.or_else[k]) : 0) +
                  (bits_set(static_cast<unsigned>(differ)) > 1 ? 1000 : 0); // a loose probe
    }
    for (int k = 1; k < pattern.length; ++k) {
        if (rank[k] < rank[rarest]) {
            rarest = k;
        }
    }
    for (int k = 0; k < pattern.length; ++k) {
        if (k != rarest && (second < 0 || rank[k] < rank[second])) {
            second = k;
        }
    }
    if (second < 0) {
        second = rarest; // a query of one byte
    }
    out.probe_a = std::min(rarest, second);
    out.probe_b = std::max(rarest, second);
    out.a_fold = pattern.either[out.probe_a] ^ pattern.or_else[out.probe_a];
    out.a_want = pattern.either[out.probe_a] | out.a_fold;
    out.b_fold = pattern.either[out.probe_b] ^ pattern.or_else[out.probe_b];
    out.b_want = pattern.either[out.probe_b] | out.b_fold;
#ifdef VIEWER_SSE2
    out.a_fold_16 = _mm_set1_epi8(static_cast<char>(out.a_fold));
    out.a_want_16 = _mm_set1_epi8(static_cast<char>(out.a_want));
    out.b_fold_16 = _mm_set1_epi8(static_cast<char>(out.b_fold));
    out.b_want_16 = _mm_set1_epi8(static_cast<char>(out.b_want));
#endif
}

// Whether a match starts at `at`; *compared counts the bytes looked at.
bool matches_at(const uint8_t *data, const Prepared &p, uint32_t at, int64_t *compared) {
    for (int k = 0; k < p.length; ++k) {
        if ((p.accepts[data[at + k]] >> k & 1) == 0) {
            *compared += k + 1;
            return false;
        }
    }
    *compared += p.length;
    return true;
}

#ifdef VIEWER_SSE2
// The starts among the 16 from `at` on that have both probe bytes of the query in place, as
// bytes of 0xFF. Reads data[at + probe_a .. at + probe_b + 15].
__m128i probe_vector(const uint8_t *data, const Prepared &p, uint32_t at) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + p.probe_a));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + p.probe_b));
    const __m128i a_in = _mm_cmpeq_epi8(_mm_or_si128(a, p.a_fold_16), p.a_want_16);
    const __m128i b_in = _mm_cmpeq_epi8(_mm_or_si128(b, p.b_fold_16), p.b_want_16);
    return _mm_and_si128(a_in, b_in);
}
#endif

// Which of the 16 starts from `at` on have both probe bytes of the query in place: bit j for
// start at + j. Reads data[at + probe_a .. at + probe_b + 15].
uint32_t probe16(const uint8_t *data, const Prepared &p, uint32_t at) {
#ifdef VIEWER_SSE2
    return static_cast<uint32_t>(_mm_movemask_epi8(probe_vector(data, p, at)));
#else
    uint32_t bits = 0;
    for (int j = 0; j < 16; ++j) {
        const uint8_t a = data[at + j + p.probe_a];
        const uint8_t b = data[at + j + p.probe_b];
        const bool in = (a | p.a_fold) == p.a_want && (b | p.b_fold) == p.b_want;
        bits |= uint32_t{in} << j;
    }
    return bits;
#endif
}

// Whether none of the 64 starts from `at` on has both probe bytes in place: the test that
// skips nearly all of ordinary text, one branch for 64 bytes.
bool none_of_64(const uint8_t *data, const Prepared &p, uint32_t at) {
#ifdef VIEWER_SSE2
    const __m128i any =
        _mm_or_si128(_mm_or_si128(probe_vector(data, p, at), probe_vector(data, p, at + 16)),
                     _mm_or_si128(probe_vector(data, p, at + 32), probe_vector(data, p, at + 48)));
    return _mm_movemask_epi8(any) == 0;
#else
    return (probe16(data, p, at) | probe16(data, p, at + 16) | probe16(data, p, at + 32) |
            probe16(data, p, at + 48)) == 0;
#endif
}

// The first `at`, from `at` on in steps of 64 and below `limit`, whose 64 starts may hold a
// candidate; `limit` (or just past it) when none does. Reads data[at + probe_a .. at + probe_b
// + 63] for each step.
uint32_t skip_blocks_16(const uint8_t *data, const Prepared &p, uint32_t at, uint32_t limit) {
    while (at < limit && none_of_64(data, p, at)) {
        at += 64;
    }
    return at;
}

#if defined(VIEWER_SSE2) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
// The starts among the 32 from `from` on that have both probe bytes in place, as bytes of 0xFF.
__attribute__((target("avx2"))) __m256i probe_vector_32(const uint8_t *data, const Prepared &p,
                                                        uint32_t from) {
    const __m256i a =
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + from + p.probe_a));
    const __m256i b =
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + from + p.probe_b));
    const __m256i a_in =
        _mm256_cmpeq_epi8(_mm256_or_si256(a, _mm256_broadcastsi128_si256(p.a_fold_16)),
                          _mm256_broadcastsi128_si256(p.a_want_16));
    const __m256i b_in =
        _mm256_cmpeq_epi8(_mm256_or_si256(b, _mm256_broadcastsi128_si256(p.b_fold_16)),
                          _mm256_broadcastsi128_si256(p.b_want_16));
    return _mm256_and_si256(a_in, b_in);
}

// The same as skip_blocks_16 with 32 bytes to a comparison where the processor has AVX2: half
// the instructions, so that one processor scans at about the speed its memory delivers.
__attribute__((target("avx2"))) uint32_t skip_blocks_32(const uint8_t *data, const Prepared &p,
                                                        uint32_t at, uint32_t limit) {
    for (; at < limit; at += 64) {
        const __m256i any =
            _mm256_or_si256(probe_vector_32(data, p, at), probe_vector_32(data, p, at + 32));
        if (!_mm256_testz_si256(any, any)) {
            break;
        }
    }
    return at;
}

using SkipBlocks = uint32_t (*)(const uint8_t *, const Prepared &, uint32_t, uint32_t);

bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

SkipBlocks skip_blocks = has_avx2() ? skip_blocks_32 : skip_blocks_16;

void choose_skip_blocks(bool wide) {
    skip_blocks = wide && has_avx2() ? skip_blocks_32 : skip_blocks_16;
}
#else
uint32_t skip_blocks(const uint8_t *data, const Prepared &p, uint32_t at, uint32_t limit) {
    return skip_blocks_16(data, p, at, limit);
}

void choose_skip_blocks(bool) {}
#endif

// The shift-and automaton over the starts from..to - 1, from a fresh state at `from`: bit k of
// the state says that the last k + 1 bytes are the query's first k + 1. A constant few
// operations a byte whatever the query and the data. In `last` mode the scan goes on past a
// match and answers the last; `best` is the last found before it was called.
uint32_t shift_and(const uint8_t *data, const Prepared &p, uint32_t from, uint32_t to, bool last,
                   uint32_t best) {
    const uint64_t full = uint64_t{1} << (p.length - 1);
    const uint32_t end = to + static_cast<uint32_t>(p.length) - 1; // a byte past the last read
    uint64_t state = 0;
    for (uint32_t at = from; at < end; ++at) {
        state = ((state << 1) | 1) & p.accepts[data[at]];
        if ((state & full) != 0) {
            const uint32_t start = at + 1 - static_cast<uint32_t>(p.length);
            if (!last) {
                return start;
            }
            best = start;
        }
    }
    return best;
}

// The starts from..to - 1 of one stretch, to + length - 1 <= size: the vector probe skips 16
// starts at a time where the probe bytes are not both in place, which in text is nearly
// everywhere, and a candidate is checked byte by byte. Where the checks cost more than one byte
// for each start of the stretch (a query and data made alike, as 'aaa...ab' in 'aaa...'), the
// rest of the stretch goes to the shift-and automaton, so no stretch costs more than a constant
// times its length.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((noinline))
#endif
uint32_t
scan_stretch(const uint8_t *data, uint32_t size, const Prepared &p, uint32_t from, uint32_t to,
             bool last) {
    uint32_t best = NO_MATCH;
    int64_t compared = 0;
    const int64_t budget = int64_t{to - from} + 64;
    uint32_t at = from;
    const uint32_t probe_span = static_cast<uint32_t>(p.probe_b) + 16;
    // Blocks of 64 starts are skipped below `limit`: their starts below `to`, their reads
    // inside the data.
    uint32_t limit = 0;
    if (to >= 64 && size >= probe_span + 48) {
        limit = std::min(to - 63, size - probe_span - 47);
    }
    while (at < to && size - at >= probe_span) {
        if (at < limit) {
            const uint32_t next = skip_blocks(data, p, at, limit);
            if (next != at) {
                at = next;
                continue;
            }
        }
        uint32_t bits = probe16(data, p, at);
        if (to - at < 16) {
            bits &= (uint32_t{1} << (to - at)) - 1;
        }
        while (bits != 0) {
            const uint32_t start = at + static_cast<uint32_t>(lowest_bit(bits));
            bits &= bits - 1;
            if (compared > budget) {
                return shift_and(data, p, start, to, last, best);
            }
            if (matches_at(data, p, start, &compared)) {
                if (!last) {
                    return start;
                }
                best = start;
            }
        }
        at += 16;
    }
    // The last few starts, too near the data's end for the probe's reads.
    for (; at < to; ++at) {
        if (matches_at(data, p, at, &compared)) {
            if (!last) {
                return at;
            }
            best = at;
        }
    }
    return best;
}

// The stretches that the scans walk: small enough that a first match near the start ends the
// scan early, large enough that the probe runs undisturbed.
constexpr uint32_t STRETCH_BYTES = 1u << 16;

// The starts that a match can have: below size - length + 1.
uint32_t start_limit(uint32_t size, int length) {
    return static_cast<uint32_t>(length) > size ? 0 : size - static_cast<uint32_t>(length) + 1;
}

uint32_t first_in(const uint8_t *data, uint32_t size, const Prepared &p, uint32_t from,
                  uint32_t to) {
    to = std::min(to, start_limit(size, p.length));
    for (uint32_t at = from; at < to;) {
        const uint32_t end = to - at > STRETCH_BYTES ? at + STRETCH_BYTES : to;
        const uint32_t found = scan_stretch(data, size, p, at, end, false);
        if (found != NO_MATCH) {
            return found;
        }
        at = end;
    }
    return NO_MATCH;
}

// Stretch by stretch from the end, so that the match nearest `to` ends the scan.
uint32_t last_in(const uint8_t *data, uint32_t size, const Prepared &p, uint32_t from,
                 uint32_t to) {
    to = std::min(to, start_limit(size, p.length));
    for (uint32_t end = to; end > from;) {
        const uint32_t at = end - from > STRETCH_BYTES ? end - STRETCH_BYTES : from;
        const uint32_t found = scan_stretch(data, size, p, at, end, true);
        if (found != NO_MATCH) {
            return found;
        }
        end = at;
    }
    return NO_MATCH;
}

// A search over many processors: in rounds, each a stretch next to the last split into one
// piece per worker, the nearest first and every round four times as long as the one before, so
// that a near match costs little and a far one few rounds. The memory's speed, not the
// processors', bounds the scan: more than eight workers gain nothing.
constexpr int MOST_WORKERS = 8;
constexpr uint32_t FIRST_ROUND_BYTES = 1u << 20;

struct Round {
    const uint8_t *data;
    uint32_t size;
    const SearchPattern *pattern;
    bool last;
    uint32_t from[MOST_WORKERS];
    uint32_t to[MOST_WORKERS];
    uint32_t found[MOST_WORKERS];
};

void scan_piece(void *context, int k) {
    Round &round = *static_cast<Round *>(context);
    Prepared p;
    prepare(*round.pattern, p);
    round.found[k] = round.last ? last_in(round.data, round.size, p, round.from[k], round.to[k])
                                : first_in(round.data, round.size, p, round.from[k], round.to[k]);
}

// One round over from..to - 1 split among `count` workers: the first match of the round, or
// the last when round.last.
uint32_t run_round(Platform &platform, Round &round, int count, uint32_t from, uint32_t to) {
    for (int k = 0; k < count; ++k) {
        round.from[k] = from + static_cast<uint32_t>(uint64_t{to - from} * k / count);
        round.to[k] = from + static_cast<uint32_t>(uint64_t{to - from} * (k + 1) / count);
    }
    platform.run_workers(count, scan_piece, &round);
    for (int i = 0; i < count; ++i) {
        const int k = round.last ? count - 1 - i : i;
        if (round.found[k] != NO_MATCH) {
            return round.found[k];
        }
    }
    return NO_MATCH;
}

int workers_for(const Document &document) {
    return std::max(1, std::min(document.platform->worker_count(), MOST_WORKERS));
}

} // namespace

void use_wide_vectors(bool wide) {
    choose_skip_blocks(wide);
}

uint32_t scan_first(const uint8_t *data, uint32_t size, const SearchPattern &pattern, uint32_t from,
                    uint32_t to) {
    Prepared p;
    prepare(pattern, p);
    return first_in(data, size, p, from, to);
}

uint32_t scan_last(const uint8_t *data, uint32_t size, const SearchPattern &pattern, uint32_t from,
                   uint32_t to) {
    Prepared p;
    prepare(pattern, p);
    return last_in(data, size, p, from, to);
}

uint32_t find_next(const Document &document, const SearchPattern &pattern, uint32_t from) {
    if (document.line_count == 0 || pattern.length < 1) {
        return NO_MATCH;
    }
    const uint32_t end = start_limit(document.size, pattern.length);
    if (from >= end) {
        return NO_MATCH;
    }
    // The first stretch on this thread: the next match is most often near.
    uint32_t at = end - from > FIRST_ROUND_BYTES ? from + FIRST_ROUND_BYTES : end;
    const int workers = workers_for(document);
    if (workers == 1) {
        at = end;
    }
    const uint32_t found = scan_first(document.data, document.size, pattern, from, at);
    if (found != NO_MATCH) {
        return found;
    }
    Round round{document.data, document.size, &pattern, false, {}, {}, {}};
    for (uint64_t piece = FIRST_ROUND_BYTES; at < end; piece *= 4) {
        const uint64_t wanted = piece * static_cast<uint64_t>(workers);
        const uint32_t round_end = end - at > wanted ? at + static_cast<uint32_t>(wanted) : end;
        const uint32_t in_round = run_round(*document.platform, round, workers, at, round_end);
        if (in_round != NO_MATCH) {
            return in_round;
        }
        at = round_end;
    }
    return NO_MATCH;
}

uint32_t find_previous(const Document &document, const SearchPattern &pattern, uint32_t before) {
    if (document.line_count == 0 || pattern.length < 1) {
        return NO_MATCH;
    }
    const uint32_t end = std::min(before, start_limit(document.size, pattern.length));
    if (end == 0) {
        return NO_MATCH;
    }
    uint32_t at = end > FIRST_ROUND_BYTES ? end - FIRST_ROUND_BYTES : 0;
    const int workers = workers_for(document);
    if (workers == 1) {
        at = 0;
    }
    const uint32_t found = scan_last(document.data, document.size, pattern, at, end);
    if (found != NO_MATCH) {
        return found;
    }
    Round round{document.data, document.size, &pattern, true, {}, {}, {}};
    for (uint64_t piece = FIRST_ROUND_BYTES; at > 0; piece *= 4) {
        const uint64_t wanted = piece * static_cast<uint64_t>(workers);
        const uint32_t round_start = at > wanted ? at - static_cast<uint32_t>(wanted) : 0;
        const uint32_t in_round = run_round(*document.platform, round, workers, round_start, at);
        if (in_round != NO_MATCH) {
            return in_round;
        }
        at = round_start;
    }
    return NO_MATCH;
}
