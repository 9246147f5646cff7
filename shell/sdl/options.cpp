/*
 * Turns the argument list into one CommandLine and holds the texts printed for help and version.
 * Arguments are read from left to right, and the first help, version or refused argument ends the
 * reading, so later ones are not looked at. Nothing is printed here; the caller acts on the
 * result.
 */
#include "shell/sdl/options.h"

#include <cstring>

#include "shell/shared/display_scale.h"

const char *const USAGE =
    "Usage: marbelquintorvex [OPTION]... [--] [FILE]\n"
    "Show a plain-text file, 80 columns by 30 rows, read-only.\n"
    "\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "  --scale N    show every pixel of the window as N x N pixels of the screen\n"
    "               (a whole number from 1 to 8); without it the desktop's scale is\n"
    "               taken: under Wayland the output's, under X11 Xft.dpi / 96,\n"
    "               rounded to the nearest whole number, halves up\n"
    "  --           end of the options: what follows is a file name\n"
    "\n"
    "With one FILE the viewer opens it; without one, drop a file on its\n"
    "window. Files up to 256 MiB are shown. Keys: Up, Down, Page Up,\n"
    "Page Down, Home, End; Escape ends the viewer.\n";

const char *const VERSION_LINE = "marbelquintorvex 1.0\n";

namespace {

// The value of --scale: a whole number from 1 to 8, written plainly; 0 for anything else.
int scale_value(const char *text) {
    int value = 0;
    for (const char *c = text; *c != 0; ++c) {
        // Testing value before it grows keeps long digit strings from overflowing: "123" stops at
        // the 3, when value is already 12.
        if (*c < '0' || *c > '9' || value > MOST_SCALE) {
            return 0;
        }
        value = 10 * value + (*c - '0');
    }
    // The first-character test refuses "08" and "0"; an empty value leaves 0, which is below the
    // range.
    return text[0] != '0' && value >= FEWEST_SCALE && value <= MOST_SCALE ? value : 0;
}

// Starts from a fresh CommandLine, so files and scale gathered earlier are dropped.
CommandLine refusal(const char *argument, const std::string &why) {
    CommandLine line;
    line.action = CommandLine::Refuse;
    line.refused = argument;
    line.why = why;
    return line;
}

} // namespace

CommandLine read_command_line(int count, const char *const *values) {
    CommandLine line;
    bool options = true;
    for (int i = 1; i < count; ++i) {
        const char *argument = values[i];
        // A lone "-" is refused as an unknown option, while after "--" even "--help" is a file
        // name.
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
        } else if (std::strcmp(argument, "--scale") == 0 ||
                   std::strncmp(argument, "--scale=", 8) == 0) {
            // "--scale" has 7 characters, so index 7 holds either '=' or the terminating zero.
            const bool joined = argument[7] == '=';
            if (!joined && i + 1 == count) {
                return refusal(argument, "option '--scale' needs a whole number from 1 to 8");
            }
            // The separate form takes the next argument whatever it is, so "--scale --help" is
            // refused. If the option is repeated, the last value stays.
            const char *value = joined ? argument + 8 : values[++i];
            line.scale = scale_value(value);
            if (line.scale == 0) {
                return refusal(value, std::string("option '--scale' takes a whole number from "
                                                  "1 to 8, not '") +
                                          value + "'");
            }
        } else {
            return refusal(argument, std::string("unknown option '") + argument + "'");
        }
    }
    return line;
}
