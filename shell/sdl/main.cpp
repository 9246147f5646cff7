#include <cstdio>

#include "shell/sdl/options.h"
#include "shell/sdl/window.h"

// The options that end the program at once answer with their exit status: 0 for --help and
// --version, 2 for one it does not take.
int main(int argc, char **argv) {
    const CommandLine line = read_command_line(argc, argv);
    switch (line.action) {
    case CommandLine::Help:
        std::fputs(USAGE, stdout);
        return 0;
    case CommandLine::Version:
        std::fputs(VERSION_LINE, stdout);
        return 0;
    case CommandLine::Refuse:
        std::fprintf(stderr, "marbelquintorvex: %s\n", line.why.c_str());
        std::fputs("Try 'marbelquintorvex --help' for more information.\n", stderr);
        return 2;
    case CommandLine::View:
        break;
    }
    return run_native_viewer(line, argv[0]);
}
