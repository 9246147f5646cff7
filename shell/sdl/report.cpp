/*
 * Prints the message from a copy of the name with its control bytes masked.
 */
#include "shell/sdl/report.h"

#include <cstdio>

void report_file(const std::string &name, const char *what) {
    std::string shown = name;
    for (char &byte : shown) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, pass unchanged.
        if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) {
            byte = '?';
        }
    }
    std::fprintf(stderr, "marbelquintorvex: %s: %s\n", shown.c_str(), what);
}
