#include "document/lines.h"

#include <algorithm>
#include <cstring>

#include "base/platform.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VIEWER_SSE2 1
#include <emmintrin.h>
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace {

constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t TAB = 0x09;

// What cut_line returns for a line that has more bytes than it was allowed to walk.
constexpr uint32_t NOT_ENDED = 0xFFFFFFFFu;

int lowest_bit(uint64_t bits) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
    _BitScanForward64(&index, bits);
    return static_cast<int>(index);
#else
    return __builtin_ctzll(bits);
#endif
}

int highest_bit(uint64_t bits) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
    _BitScanReverse64(&index, bits);
    return static_cast<int>(index);
#else
    return 63 - __builtin_clzll(bits);
#endif
}

// Counted in the register, 64 bits at once: without a population-count instruction, which not
// every x86-64 processor has, the compiler would call a library routine.
int count_bits(uint64_t bits) {
    bits = bits - ((bits >> 1) & 0x5555555555555555u);
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((bits * 0x0101010101010101u) >> 56);
}

// The working state of the pass that counts the lines and places the marks.
struct Pass {
    const uint8_t *data;
    uint32_t size; // where the pass stops: the end of the data, or of its piece
    LineMark *marks;
    int32_t mark_count;
    int32_t long_line_count;
    int32_t line;        // the current line
    uint32_t line_start; // where it began
    int column;          // 0 to 79 whenever a byte is handled
};

void add_mark(Pass &pass, int32_t line, uint32_t offset) {
    if (pass.marks[pass.mark_count - 1].line != line) {
        pass.marks[pass.mark_count++] = LineMark{line, offset};
    }
}

// A mark at this line start when 64 lines or MARK_SPAN_BYTES have passed since the last one.
void mark_if_due(Pass &pass, int32_t line, uint32_t offset) {
    const LineMark last = pass.marks[pass.mark_count - 1];
    if (line - last.line >= 64 || offset - last.offset > MARK_SPAN_BYTES) {
        add_mark(pass, line, offset);
    }
}

// The current line ends; the next one begins at `next`.
void end_line(Pass &pass, uint32_t next) {
    if (next - pass.line_start > LONG_LINE_BYTES) {
        // A mark on both sides of a long line, so that no walk from a mark ever crosses it.
        add_mark(pass, pass.line, pass.line_start);
        ++pass.long_line_count;
        add_mark(pass, pass.line + 1, next);
    } else {
        mark_if_due(pass, pass.line + 1, next);
    }
    ++pass.line;
    pass.line_start = next;
    pass.column = 0;
}

// Handles `length` ordinary bytes from `offset` on, by arithmetic: each time the column reaches
// 80 a new line begins. True when the run filled its line exactly and the LF right after it
// was taken as that line's end.
bool advance_run(Pass &pass, uint32_t offset, uint32_t length) {
    while (static_cast<uint32_t>(pass.column) + length >= 80) {
        const uint32_t fill = 80 - static_cast<uint32_t>(pass.column);
        offset += fill;
        length -= fill;
        if (length == 0 && pass.data[offset] == LF) {
            end_line(pass, offset + 1);
            return true;
        }
        end_line(pass, offset);
    }
    pass.column += static_cast<int>(length);
    return false;
}

// Handles the CR, LF or TAB at `at`; returns where the next unhandled byte is.
uint32_t handle_special(Pass &pass, uint32_t at) {
    const uint8_t byte = pass.data[at];
    if (byte == CR) {
        pass.column = 1;
    } else if (byte == LF) {
        end_line(pass, at + 1);
    } else {
        pass.column = (pass.column | 7) + 1;
        if (pass.column == 80) {
            const uint32_t next = pass.data[at + 1] == LF ? at + 2 : at + 1;
            end_line(pass, next);
            return next;
        }
    }
    return at + 1;
}

// True when no line can fill up among `width` bytes at the current column: each byte moves the
// column on by at most 1, a TAB by at most 8.
bool cannot_fill(const Pass &pass, int width, uint64_t tab) {
    return pass.column + width + (tab == 0 ? 0 : 7 * count_bits(tab)) < 80;
}

// The column after `length` bytes that hold no CR or LF, from `column` on, as if lines never
// filled up; TABs at the bits of `tab`. Without a CR the column only grows, so the bytes fill
// no line exactly when the result is below 80.
int column_at(int column, int length, uint64_t tab) {
    int after = 0;
    for (; tab != 0; tab &= tab - 1) {
        const int at = lowest_bit(tab);
        column = ((column + at - after) | 7) + 1;
        after = at + 1;
    }
    return column + length - after;
}

// Begins the lines of the LFs at the bits of lf among bytes from `from` on, where no line
// fills up: the first ends the current line, the others end lines shorter than 64 bytes, of
// which only the marks matter.
void count_line_feeds(Pass &pass, uint32_t from, uint64_t lf) {
    if (lf == 0) {
        return;
    }
    end_line(pass, from + static_cast<uint32_t>(lowest_bit(lf)) + 1);
    const uint64_t rest = lf & (lf - 1);
    if (rest != 0) {
        pass.line += count_bits(rest);
        pass.line_start = from + static_cast<uint32_t>(highest_bit(lf)) + 1;
        mark_if_due(pass, pass.line, pass.line_start);
    }
}

// Handles `width` bytes from `from` on among which no line can fill up (cannot_fill): every LF
// begins a line, and only the bytes after the last LF or CR decide the column. This is the step
// that makes the pass fast for dense line feeds and for text without TABs: a whole block of 64
// bytes is counted at once.
void count_lines(Pass &pass, uint32_t from, int width, uint64_t lf, uint64_t cr, uint64_t tab) {
    const int last_lf = lf != 0 ? highest_bit(lf) : -1;
    const int last_cr = cr != 0 ? highest_bit(cr) : -1;
    count_line_feeds(pass, from, lf);
    int column = pass.column;
    int after = 0; // the first byte after the last LF or CR
    if (last_cr > last_lf) {
        column = 1;
        after = last_cr + 1;
    } else if (last_lf >= 0) {
        column = 0;
        after = last_lf + 1;
    }
    pass.column = column_at(column, width - after, after < 64 ? tab >> after : 0);
}

// Handles the bytes from `from` up to `end` (at most 64), whose LF, CR and TAB bits are given
// from bit 0 on. Where no line can fill up among the bytes left they are counted at once; else
// a line that cannot fill up before its LF is ended at once; else one CR, LF or TAB is handled,
// with the run of ordinary bytes before it done by arithmetic. Returns where the next unhandled
// byte is: end, or end + 1 when a LF there was taken as the end of a full line.
uint32_t handle_block(Pass &pass, uint32_t from, uint32_t end, uint64_t lf, uint64_t cr,
                      uint64_t tab) {
    uint32_t cursor = from;
    // The two quick ways are tried at the start and again after a line has begun or a CR has
    // reset the column, not after each TAB of a line that they found may fill up.
    bool try_quick_ways = true;
    while (cursor < end) {
        const int done = static_cast<int>(cursor - from);
        const int width = static_cast<int>(end - cursor);
        const uint64_t rest_lf = lf >> done;
        const uint64_t rest_cr = cr >> done;
        const uint64_t rest_tab = tab >> done;
        if (try_quick_ways) {
            if (cannot_fill(pass, width, rest_tab)) {
                count_lines(pass, cursor, width, rest_lf, rest_cr, rest_tab);
                return end;
            }
            if (rest_lf != 0) {
                // The bytes before the next LF, less a CR right before it (a CR LF line end).
                const int lf_at = lowest_bit(rest_lf);
                const uint64_t crlf = lf_at > 0 ? uint64_t{1} << (lf_at - 1) : 0;
                const int length = (rest_cr & crlf) != 0 ? lf_at - 1 : lf_at;
                const uint64_t before = (uint64_t{1} << length) - 1;
                const uint64_t tabs = rest_tab & before;
                const uint32_t next = cursor + static_cast<uint32_t>(lf_at) + 1;
                if ((rest_cr & before) == 0 && column_at(pass.column, length, tabs) < 80) {
                    end_line(pass, next);
                    cursor = next;
                    continue;
                }
                // A line of ordinary bytes that fills up once before its LF (fewer than 64
                // bytes cannot fill two): it begins the next line where it reaches column 80,
                // and that one ends at the LF, unless the LF follows the full line directly.
                if ((rest_cr & before) == 0 && tabs == 0) {
                    const uint32_t full = cursor + static_cast<uint32_t>(80 - pass.column);
                    if (full == next - 1) {
                        end_line(pass, next); // the LF taken as the full line's end
                    } else {
                        end_line(pass, full);
                        end_line(pass, next);
                    }
                    cursor = next;
                    continue;
                }
            }
        }
        const uint64_t rest = rest_lf | rest_cr | rest_tab;
        if (rest == 0) {
            return advance_run(pass, cursor, static_cast<uint32_t>(width)) ? end + 1 : end;
        }
        const int bit = lowest_bit(rest);
        const uint32_t at = cursor + static_cast<uint32_t>(bit);
        const int before = pass.column + bit; // the column the byte comes at
        if (before < 72 && ((rest_tab >> bit) & 1) != 0) {
            pass.column = (before | 7) + 1; // the common TAB, which fills nothing
            cursor = at + 1;
            try_quick_ways = false;
            continue;
        }
        cursor = advance_run(pass, cursor, at - cursor) ? at + 1 : handle_special(pass, at);
        try_quick_ways = pass.column <= 1;
    }
    return cursor;
}

// The most marks that data of this size can need: line 0, one per 64 of at most size + 1 lines,
// one per MARK_SPAN_BYTES, and two for each line of more than LONG_LINE_BYTES bytes.
size_t most_marks(uint32_t size) {
    return 1 + (size_t{size} + 1) / 64 + size / MARK_SPAN_BYTES +
           2 * (size / (LONG_LINE_BYTES + 1));
}

// Runs the pass over the data from pass.line_start, where a line begins, up to pass.size, 64
// bytes at a time. pass.marks has room for most_marks(pass.size - pass.line_start) marks.
void index_lines(Pass &pass) {
    const uint8_t *const data = pass.data;
    const uint32_t size = pass.size;
    pass.marks[0] = LineMark{0, pass.line_start};
    pass.mark_count = 1;
    uint32_t at = pass.line_start;
    while (size - at >= 64) {
        uint64_t lf = 0;
        uint64_t cr = 0;
        uint64_t tab = 0;
        for (int k = 0; k < 4; ++k) {
            const SpecialBytes bytes = find_special_bytes(data + at + 16 * k);
            lf |= uint64_t{bytes.lf} << (16 * k);
            cr |= uint64_t{bytes.cr} << (16 * k);
            tab |= uint64_t{bytes.tab} << (16 * k);
        }
        at = handle_block(pass, at, at + 64, lf, cr, tab);
    }
    if (at < size) {
        uint64_t lf = 0;
        uint64_t cr = 0;
        uint64_t tab = 0;
        for (uint32_t k = 0; at + k < size; ++k) {
            lf |= uint64_t{data[at + k] == LF} << k;
            cr |= uint64_t{data[at + k] == CR} << k;
            tab |= uint64_t{data[at + k] == TAB} << k;
        }
        handle_block(pass, at, size, lf, cr, tab);
    }
    if (size - pass.line_start > LONG_LINE_BYTES) {
        add_mark(pass, pass.line, pass.line_start);
        ++pass.long_line_count;
    }
}

// Big data is indexed in pieces, at once on several processors. Every piece but the first
// begins right after a LF, where a line always begins at column 0 (a LF ends a line, or is taken
// as a full line's end), so a piece is indexed without knowing what came before it: its lines
// are numbered from 0 and moved on by the lines of the pieces before it when they are joined.
// The pass is bound by the processor (about 1 to 3 GB/s, more work per byte where TABs or long
// lines are many), so each processor more takes its share off the time: 256 MiB of prose take
// about 150 ms on one, 35 on eight and 25 on fifteen.
constexpr uint32_t PIECE_BYTES = 1u << 20; // the least data worth a piece of its own
constexpr int MOST_PIECES = 16;

struct Pieces {
    const uint8_t *data;
    uint32_t size;
    int count;
    uint32_t starts[MOST_PIECES + 1]; // where each piece begins; the last is the data's end
    Pass passes[MOST_PIECES];
};

// What a piece's share of the data holds when it has no LF.
constexpr uint32_t NO_LINE_FEED = 0xFFFFFFFFu;

// Piece k begins after the first LF in its share of the data, which the search of each share
// stops at: text has one within a few bytes. Shares are searched at once, so that data with few
// LFs is not searched from every share to its end.
void find_piece_start(void *context, int k) {
    Pieces &pieces = *static_cast<Pieces *>(context);
    const uint64_t size = pieces.size;
    const uint32_t from = static_cast<uint32_t>(size * static_cast<uint32_t>(k) /
                                                static_cast<uint32_t>(pieces.count));
    const uint32_t to = static_cast<uint32_t>(size * static_cast<uint32_t>(k + 1) /
                                              static_cast<uint32_t>(pieces.count));
    const void *lf = std::memchr(pieces.data + from, LF, to - from);
    pieces.starts[k] =
        lf != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t *>(lf) - pieces.data) + 1
                      : NO_LINE_FEED;
}

// The pass works on a copy of its own: the passes lie side by side, and a pass that wrote its
// state where the others write theirs would make the processors fight over those cache lines.
void index_piece(void *context, int k) {
    Pass &shared = static_cast<Pieces *>(context)->passes[k];
    Pass pass = shared;
    index_lines(pass);
    shared = pass;
}

// Indexes the data in as many pieces as it is worth and the platform runs at once, each piece's
// marks in a stretch of the marks block of its own, then joins them: each piece's marks move
// down behind the marks before them, their lines moved on. A piece's first mark is at its first
// line, so a join adds a mark at most (more marks only shorten the walks). Null when the marks
// block cannot be allocated.
LineMark *index_pieces(Platform &platform, const uint8_t *data, uint32_t size, Pass &joined) {
    Pieces pieces;
    pieces.data = data;
    pieces.size = size;
    const int workers = std::min(platform.worker_count(), MOST_PIECES);
    pieces.count = std::max(1, std::min(workers, static_cast<int>(size / PIECE_BYTES)));
    if (pieces.count > 1) {
        platform.run_workers(pieces.count, find_piece_start, &pieces);
    }
    // A share without a LF adds nothing: its piece is empty and begins where the next one does.
    pieces.starts[0] = 0;
    pieces.starts[pieces.count] = size;
    for (int k = pieces.count - 1; k > 0; --k) {
        if (pieces.starts[k] == NO_LINE_FEED) {
            pieces.starts[k] = pieces.starts[k + 1];
        }
    }
    size_t room = 0;
    for (int k = 0; k < pieces.count; ++k) {
        room += most_marks(pieces.starts[k + 1] - pieces.starts[k]);
    }
    LineMark *const marks = static_cast<LineMark *>(platform.allocate(room * sizeof(LineMark)));
    if (marks == nullptr) {
        return nullptr;
    }
    LineMark *stretch = marks;
    for (int k = 0; k < pieces.count; ++k) {
        pieces.passes[k] = Pass{data, pieces.starts[k + 1], stretch, 0, 0, 0, pieces.starts[k], 0};
        stretch += most_marks(pieces.starts[k + 1] - pieces.starts[k]);
    }
    platform.run_workers(pieces.count, index_piece, &pieces);

    joined = Pass{data, size, marks, 0, 0, 0, 0, 0};
    for (int k = 0; k < pieces.count; ++k) {
        const Pass &pass = pieces.passes[k];
        if (k > 0 && pieces.starts[k] == pieces.starts[k + 1]) {
            continue; // an empty piece
        }
        for (int32_t i = 0; i < pass.mark_count; ++i) {
            const LineMark mark{pass.marks[i].line + joined.line, pass.marks[i].offset};
            if (joined.mark_count == 0 || marks[joined.mark_count - 1].line != mark.line) {
                marks[joined.mark_count++] = mark;
            }
        }
        joined.line += pass.line;
        joined.long_line_count += pass.long_line_count;
    }
    return marks;
}

// Skips the CRs from `at` on, up to `stop`: a run of CRs leaves the column at 1.
uint32_t skip_carriage_returns(const uint8_t *data, uint32_t at, uint32_t stop) {
    while (stop - at >= 16) {
        const SpecialBytes bytes = find_special_bytes(data + at);
        if (bytes.cr != 0xFFFF) {
            break;
        }
        at += 16;
    }
    while (at < stop && data[at] == CR) {
        ++at;
    }
    return at;
}

// How many ordinary bytes (no CR, LF or TAB) lie from `at` on, counting at most `most`
// (at most 80) and reading nothing at or past `stop`. Sixteen bytes at a time where that many
// are left: a redraw walks up to a few KiB of lines, and most of their bytes are in such runs.
uint32_t ordinary_run(const uint8_t *data, uint32_t at, uint32_t stop, uint32_t most) {
    uint32_t run = 0;
    while (run < most && stop - (at + run) >= 16) {
        const SpecialBytes bytes = find_special_bytes(data + at + run);
        const uint32_t special = bytes.lf | bytes.cr | bytes.tab;
        if (special != 0) {
            run += static_cast<uint32_t>(lowest_bit(special));
            return run < most ? run : most;
        }
        run += 16;
    }
    while (run < most && at + run < stop) {
        const uint8_t byte = data[at + run];
        if (byte == CR || byte == LF || byte == TAB) {
            break;
        }
        ++run;
    }
    return run < most ? run : most;
}

// Cuts the line that begins at `start` into cells (already all spaces; null to only find its
// end): runs of ordinary bytes at once, each CR, LF and TAB by its rule. Returns where the next
// line begins, or NOT_ENDED when the line has not ended within `limit` bytes.
uint32_t cut_line(const Document &document, uint32_t start, uint8_t *cells, uint32_t limit) {
    const uint8_t *const data = document.data;
    const uint32_t size = document.size;
    const uint32_t stop = size - start > limit ? start + limit : size;
    int column = 0;
    bool back = false; // a CR has moved the column back over stored bytes
    uint32_t at = start;
    while (at < stop) {
        const uint32_t run = ordinary_run(data, at, stop, static_cast<uint32_t>(80 - column));
        if (cells != nullptr) {
            std::memcpy(cells + column, data + at, run);
        }
        column += static_cast<int>(run);
        at += run;
        if (column == 80) {
            return data[at] == LF ? at + 1 : at;
        }
        if (at == stop) {
            break;
        }
        const uint8_t byte = data[at++];
        if (byte == CR) {
            column = 1;
            back = true;
            at = skip_carriage_returns(data, at, stop);
            continue;
        }
        if (byte == LF) {
            return at;
        }
        // A TAB.
        const int kept = column | 7;
        if (cells != nullptr && back) { // before any CR the cells ahead are still spaces
            std::memset(cells + column, ' ', static_cast<size_t>(kept - column));
        }
        column = kept + 1;
        if (column == 80) {
            return data[at] == LF ? at + 1 : at;
        }
    }
    return stop == size ? size : NOT_ENDED;
}

const LongLine *find_long_line(const Document &document, int32_t line) {
    int32_t low = 0;
    int32_t high = document.long_line_count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (document.long_lines[middle].line < line) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < document.long_line_count && document.long_lines[low].line == line) {
        return &document.long_lines[low];
    }
    return nullptr;
}

// Cuts line `line`, which begins at `start`, into cells (or only finds its end, with cells
// null): a short line from the data, a long one from the cut kept on load. Returns where the
// next line begins.
uint32_t next_line_start(const Document &document, int32_t line, uint32_t start, uint8_t *cells) {
    const uint32_t next = cut_line(document, start, cells, LONG_LINE_BYTES);
    if (next != NOT_ENDED) {
        return next;
    }
    // Every line that the walk's limit cannot cover was cut on load.
    const LongLine *long_line = find_long_line(document, line);
    if (long_line == nullptr) {
        return document.size; // cannot happen; ends the walk safely
    }
    if (cells != nullptr) {
        std::memcpy(cells, long_line->cells, 80);
    }
    return long_line->end;
}

// Cuts every long line once, from the marks on both its sides.
void cut_long_lines(Document &document, LongLine *long_lines) {
    int32_t count = 0;
    for (int32_t i = 0; i < document.mark_count; ++i) {
        const LineMark mark = document.marks[i];
        const bool last = i + 1 == document.mark_count;
        const int32_t next_line = last ? document.line_count : document.marks[i + 1].line;
        const uint32_t end = last ? document.size : document.marks[i + 1].offset;
        if (next_line == mark.line + 1 && end - mark.offset > LONG_LINE_BYTES) {
            LongLine &long_line = long_lines[count++];
            long_line.line = mark.line;
            std::memset(long_line.cells, ' ', sizeof long_line.cells);
            long_line.end = cut_line(document, mark.offset, long_line.cells, document.size);
        }
    }
}

} // namespace

#ifdef VIEWER_SSE2
SpecialBytes find_special_bytes(const uint8_t *p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const auto bits = [&](char value) {
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(value))));
    };
    return SpecialBytes{bits(LF), bits(CR), bits(TAB)};
}
#else
SpecialBytes find_special_bytes(const uint8_t *p) {
    return find_special_bytes_by_words(p);
}
#endif

// Eight bytes at a time: a byte equal to the value becomes 0 under the XOR, and the exact
// zero-byte test sets its top bit; a multiplication gathers the eight top bits into one byte.
SpecialBytes find_special_bytes_by_words(const uint8_t *p) {
    constexpr uint64_t ONES = 0x0101010101010101u;
    constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Fu;
    const auto bits = [](uint64_t word, uint8_t value) {
        const uint64_t x = word ^ (ONES * value);
        const uint64_t zero_tops = ~(((x & LOW7) + LOW7) | x | LOW7);
        return static_cast<uint32_t>(((zero_tops >> 7) * 0x0102040810204080u) >> 56);
    };
    SpecialBytes out{0, 0, 0};
    for (int half = 0; half < 2; ++half) {
        uint64_t word = 0;
        for (int k = 0; k < 8; ++k) { // little-endian on any host: byte k is bits 8k..8k+7
            word |= uint64_t{p[8 * half + k]} << (8 * k);
        }
        out.lf |= bits(word, LF) << (8 * half);
        out.cr |= bits(word, CR) << (8 * half);
        out.tab |= bits(word, TAB) << (8 * half);
    }
    return out;
}

bool take_text(Document &document, uint8_t *data, uint32_t size) {
    Platform &platform = *document.platform;
    Pass pass{};
    LineMark *const marks = index_pieces(platform, data, size, pass);
    if (marks == nullptr) {
        platform.release(data);
        return false;
    }
    LongLine *long_lines = nullptr;
    if (pass.long_line_count > 0) {
        long_lines = static_cast<LongLine *>(
            platform.allocate(static_cast<size_t>(pass.long_line_count) * sizeof(LongLine)));
        if (long_lines == nullptr) {
            platform.release(marks);
            platform.release(data);
            return false;
        }
    }
    document.data = data;
    document.size = size;
    document.marks = marks;
    document.mark_count = pass.mark_count;
    document.line_count = pass.line + 1;
    document.long_lines = long_lines;
    document.long_line_count = pass.long_line_count;
    if (long_lines != nullptr) {
        cut_long_lines(document, long_lines);
    }
    return true;
}

namespace {

// The last mark at or before the line, or at or before the byte: marks are in line order, and so
// in the order of their offsets.
const LineMark &mark_before_line(const Document &document, int32_t line) {
    int32_t low = 0;
    int32_t high = document.mark_count - 1;
    while (low < high) {
        const int32_t middle = high - (high - low) / 2;
        if (document.marks[middle].line <= line) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return document.marks[low];
}

const LineMark &mark_before_byte(const Document &document, uint32_t offset) {
    int32_t low = 0;
    int32_t high = document.mark_count - 1;
    while (low < high) {
        const int32_t middle = high - (high - low) / 2;
        if (document.marks[middle].offset <= offset) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return document.marks[low];
}

} // namespace

uint32_t line_offset(const Document &document, int32_t line) {
    const LineMark &mark = mark_before_line(document, line);
    uint32_t offset = mark.offset;
    // No long line lies between a mark and the next, so this walk reads a few KiB at most.
    for (int32_t at = mark.line; at < line; ++at) {
        offset = next_line_start(document, at, offset, nullptr);
    }
    return offset;
}

CellPlace place_of_byte(const Document &document, uint32_t offset) {
    const LineMark &mark = mark_before_byte(document, offset);
    int32_t line = mark.line;
    uint32_t start = mark.offset;
    for (;;) {
        const uint32_t next = next_line_start(document, line, start, nullptr);
        if (offset < next || line + 1 >= document.line_count) {
            break;
        }
        start = next;
        ++line;
    }
    // The column by the line rules, from the line's start up to the byte.
    const uint8_t *const data = document.data;
    int column = 0;
    uint32_t at = start;
    while (at < offset) {
        const uint32_t run = ordinary_run(data, at, offset, static_cast<uint32_t>(80 - column));
        column += static_cast<int>(run);
        at += run;
        if (at == offset || column >= 80) {
            break;
        }
        const uint8_t byte = data[at++];
        if (byte == CR) {
            column = 1;
            at = skip_carriage_returns(data, at, offset);
        } else if (byte == TAB) {
            column = (column | 7) + 1;
        }
    }
    return CellPlace{line, column < 80 ? column : 79};
}

void cut_lines(const Document &document, int32_t first, int32_t count, uint8_t (*rows)[80]) {
    const LineMark &mark = mark_before_line(document, first);
    int32_t line = mark.line;
    uint32_t offset = mark.offset;
    // No long line lies between a mark and the next, so this walk reads a few KiB at most.
    for (; line < first; ++line) {
        offset = next_line_start(document, line, offset, nullptr);
    }
    for (int32_t row = 0; row < count; ++row, ++line) {
        std::memset(rows[row], ' ', 80);
        offset = next_line_start(document, line, offset, rows[row]);
    }
}
