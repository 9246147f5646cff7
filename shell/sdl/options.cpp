#include "shell/sdl/options.h"

#include <cstring>

const char *const USAGE = "Usage: marbelquintorvex [OPTION]... [--] [FILE]\n"
                          "Show a plain-text file, 80 columns by 30 rows, read-only.\n"
                          "\n"
                          "  --help      show this help and exit\n"
                          "  --version   show the version and exit\n"
                          "  --          end of the options: what follows is a file name\n"
                          "\n"
                          "With one FILE the viewer opens it; without one, drop a file on its\n"
                          "window. Files up to 256 MiB are shown. Keys: Up, Down, Page Up,\n"
                          "Page Down, Home, End; Escape ends the viewer.\n";

const char *const VERSION_LINE = "marbelquintorvex 1.0\n";

CommandLine read_command_line(int count, const char *const *values) {
    CommandLine line;
    bool options = true;
    for (int i = 1; i < count; ++i) {
        const char *argument = values[i];
        if (!options || argument[0] != '-') {
            line.files.push_back(argument);
        } else if (std::strcmp(argument, "--") == 0) {
            options = false;
        } else if (std::strcmp(argument, "--help") == 0) {
            line.action = CommandLine::Help;
            return line;
        } else if (std::strcmp(argument, "--version") == 0) {
            line.action = CommandLine::Version;
            return line;
        } else {
            line.action = CommandLine::Refuse;
            line.refused = argument;
            return line;
        }
    }
    return line;
}
