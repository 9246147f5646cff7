// The native program's files, memory and workers: POSIX files read in pieces at once on several
// processors, memory from the C library, and a pool of threads.
#pragma once

#include "base/platform.h"

Platform &posix_platform();

// Opens the file at path and reads it into a block of its own on another thread, at once, so
// that the viewer's load of the same path finds it open and read (or being read): the program
// reads the file of its command line while it makes its window. A file it cannot take so is
// left to the load.
void read_early(const char16_t *path);
