// The texts that the native benchmarks load: seven kinds, each generated once per size, the same
// bytes in every run, and handed to the fake platform as a file without a copy.
#pragma once

#include <cstddef>
#include <string>

#include "tests/support/fake_platform.h"

namespace bench {

enum class Kind { ProseCrLf, ProseLf, Columns80, OneLongLine, Tabs, CrOnly, LfOnly };

constexpr Kind ALL_KINDS[] = {Kind::ProseCrLf, Kind::ProseLf, Kind::Columns80, Kind::OneLongLine,
                              Kind::Tabs,      Kind::CrOnly,  Kind::LfOnly};

constexpr size_t MIB = 1024 * 1024;

// The path under which install_file puts the data.
extern const char16_t *const DATA_PATH;

const char *kind_name(Kind kind);

// Text of exactly size bytes of this kind. Only the last one asked for is kept: asking for
// another kind or size releases it first.
const std::string &data_for(Kind kind, size_t size);

// The benchmarks' platform: the headless one, files in memory.
fake::Platform &platform();

// Resets the benchmarks' platform and gives it the data as the file at DATA_PATH. The data must
// stay alive while the file is read.
void install_file(const std::string &data);

// Gives the blocks freed so far back to the system (glibc's malloc_trim), so that the heap that
// one benchmark leaves, perhaps millions of small free blocks, does not slow the next one.
void release_free_memory();

// Strips --memory_limit_gib=N from the arguments and limits the address space of the process
// to N GiB (10 unless given; 0 for no limit), so that a loader that needs far more memory than
// the machine has fails its allocations instead of taking the machine down. False when the
// argument cannot be read.
bool apply_memory_limit(int *argc, char **argv);

// Takes every argument "--NAME=NUMBER" (flag is "--NAME=") out of the arguments; the last one
// sets *value. False, with a message, when a NUMBER cannot be read or is below least.
bool take_number_flag(int *argc, char **argv, const char *flag, double least, double *value);

} // namespace bench
