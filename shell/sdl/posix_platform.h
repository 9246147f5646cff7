// The native program's files, memory and workers: POSIX files read in pieces at once on several
// processors, memory from the C library, and a pool of threads.
#pragma once

#include "base/platform.h"

Platform &posix_platform();
