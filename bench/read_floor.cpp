// The floor of the end-to-end benchmark (bench/e2e_bench.py): the least a Windows program can do
// to take in a whole file as the viewer does. It opens the file named by its one argument for
// exclusive reading, takes its size, reads it with one ReadFile into a fresh block of size + 1
// bytes, counts its line feeds and prints the count. Exit code 0, or 1 when a step fails and 2
// when the argument is missing.
#include <windows.h>

#include <shellapi.h>

#include <emmintrin.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

uint64_t count_line_feeds(const uint8_t *data, size_t size) {
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    uint64_t total = 0;
    size_t i = 0;
    while (size - i >= 16) {
        // Each byte of counts adds one per matching block; 255 blocks fill it at most.
        size_t blocks = (size - i) / 16;
        if (blocks > 255) {
            blocks = 255;
        }
        __m128i counts = zero;
        for (const size_t end = i + blocks * 16; i < end; i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, line_feed));
        }
        const __m128i sums = _mm_sad_epu8(counts, zero);
        total += static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    for (; i < size; ++i) {
        total += data[i] == '\n' ? 1 : 0;
    }
    return total;
}

int fail(const char *what) {
    std::fprintf(stderr, "read_floor: %s failed (error %lu)\n", what, GetLastError());
    return 1;
}

} // namespace

int main() {
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 2) {
        std::fprintf(stderr, "usage: read_floor FILE\n");
        return 2;
    }
    HANDLE file = CreateFileW(arguments[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return fail("CreateFileW");
    }
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0) {
        return fail("GetFileSize (or the file has 4 GiB or more)");
    }
    uint8_t *block = static_cast<uint8_t *>(std::malloc(size_t{low} + 1));
    if (block == nullptr) {
        return fail("malloc");
    }
    DWORD got = 0;
    if (!ReadFile(file, block, low, &got, nullptr)) {
        return fail("ReadFile");
    }
    CloseHandle(file);
    block[got] = 0;
    std::printf("%" PRIu64 "\n", count_line_feeds(block, got));
    std::free(block);
    LocalFree(arguments);
    return 0;
}
