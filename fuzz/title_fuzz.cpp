// fuzz: libFuzzer target for make_title_name, checked against a plain reading of the title
// rules (fuzz/title_rules.h). Each input describes one UTF-16 path and the separator that ends
// its folder part: none (a browser's file name) when bits 1 and 2 of the first byte are set, '/'
// when bit 1 alone is, else '\\'. When the first byte is
// odd, the rest is read as the path's units, two bytes each, least significant first. Otherwise
// each byte after the first adds units by its top three bits:
//   0 a letter, 1 a backslash or (odd low bits) a slash, 2 a high surrogate, 3 a low surrogate,
//   4 a unit above 0xFF that is no surrogate, 5 a unit of 0x80..0xFF, 6 a unit of 0x00..0x1F
//   (0 ends the path), 7 the last unit again, 8 times the low five bits
// so that short inputs reach paths of several hundred units. Build with the fuzz preset, then:
//   build/fuzz/fuzz/title_fuzz fuzz/corpus/title_fuzz -max_len=2048
// A difference from the rules aborts, and libFuzzer saves the input as crash-<hash>.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "fuzz/title_rules.h"

namespace {

std::u16string path_of(const uint8_t *data, size_t size) {
    std::u16string units;
    if (size == 0) {
        return units;
    }
    if ((data[0] & 1) != 0) {
        for (size_t i = 1; i + 1 < size; i += 2) {
            units.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
        }
        return units;
    }
    for (size_t i = 1; i < size; ++i) {
        const int low = data[i] & 0x1F;
        switch (data[i] >> 5) {
        case 0:
            units.push_back(static_cast<char16_t>(u'a' + low % 26));
            break;
        case 1:
            units.push_back((low & 1) != 0 ? u'/' : u'\\');
            break;
        case 2:
            units.push_back(static_cast<char16_t>(0xD800 + low * 33));
            break;
        case 3:
            units.push_back(static_cast<char16_t>(0xDC00 + low * 33));
            break;
        case 4:
            units.push_back(static_cast<char16_t>(low < 16 ? 0x100 + low * 0x7F0 : 0xE000 + low));
            break;
        case 5:
            units.push_back(static_cast<char16_t>(0x80 + low * 4 + 3 * (low & 1)));
            break;
        case 6:
            units.push_back(static_cast<char16_t>(low));
            break;
        default:
            units.append(static_cast<size_t>(low) * 8, units.empty() ? u'x' : units.back());
            break;
        }
    }
    return units;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::u16string units = path_of(data, size);
    const uint8_t first = size > 0 ? data[0] : 0;
    const char16_t separator = (first & 6) == 6 ? 0 : (first & 2) != 0 ? u'/' : u'\\';
    // The path in a block of exactly its length and a 0, and the name in a block of exactly the
    // title's 260 bytes, so that AddressSanitizer sees any access past either.
    std::vector<char16_t> path(units.begin(), units.end());
    path.push_back(0);
    std::vector<char> out(sizeof(TitleName::text), '#');
    make_title_name(path.data(), separator, out.data());

    const std::string expected = fuzz::title_rules_name(units, separator);
    const void *end = std::memchr(out.data(), 0, out.size());
    if (end == nullptr || std::string(out.data()) != expected) {
        std::fprintf(stderr, "title name: expected \"%s\" (%zu), got \"%.260s\"\n",
                     expected.c_str(), expected.size(), end == nullptr ? "(no end)" : out.data());
        std::abort();
    }
    return 0;
}
