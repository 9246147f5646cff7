// Reading a file whose size the system does not tell: /proc, /sys and other files that report
// a size of 0 and still hold bytes.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>

using ReadCall = ssize_t (*)(int descriptor, void *into, size_t bytes);

// Appends the file's bytes from where it stands to its end, read in pieces of PIECE bytes or
// more, over short reads and EINTR, but never more than most bytes. False when a read fails.
bool read_to_end(int descriptor, size_t most, std::string *out, ReadCall read_call = ::read);

constexpr size_t READ_TO_END_PIECE = size_t{64} << 10;
