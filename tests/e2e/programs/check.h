// The checks of a program that runs inside the viewer's process: each prints whether it held,
// and the program's exit code is 0 only when every one did.
#pragma once

#include <cstdio>

namespace check_log {

inline int failures = 0;

inline void check(bool holds, const char *what) {
    std::printf("%s: %s\n", holds ? "ok" : "FAILED", what);
    if (!holds) {
        ++failures;
    }
}

// Prints the count of failed checks; the program's exit code.
inline int finish() {
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}

} // namespace check_log
