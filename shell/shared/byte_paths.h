// Paths are bytes on Linux and UTF-16 in the seam: the two conversions, lossless both ways.
#pragma once

#include <string>

// A path's bytes as UTF-16: UTF-8 decoded, and each byte that is not part of valid UTF-8 as the
// lone unit 0xDC00 + byte (0xDC80 to 0xDCFF), so that the exact bytes come back on open.
std::u16string utf16_from_bytes(const char *bytes);

// The path's bytes: UTF-16 encoded as UTF-8, a lone unit 0xDC80 to 0xDCFF back to the byte it
// stands for. False for any other lone surrogate, which names no file.
bool bytes_from_utf16(const char16_t *path, std::string *out);
