#include <cstdio>
#include <string>
#include <vector>

#include "shell/sdl/options.h"
#include "shell/sdl/posix_platform.h"
#include "shell/sdl/window.h"
#include "shell/shared/arguments.h"
#include "viewer/viewer.h"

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
    // The file is read while the window is made: connecting to the display and making the
    // window take about as long as reading 256 MiB does.
    std::vector<const char *> names = {argv[0]};
    for (const std::string &file : line.files) {
        names.push_back(file.c_str());
    }
    const Arguments arguments = Arguments::from_bytes(static_cast<int>(names.size()), names.data());
    if (const char16_t *path = startup_file(arguments.count(), arguments.pointers())) {
        read_early(path);
    }
    return run_native_viewer(line, argv[0]);
}
