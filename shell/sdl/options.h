// The native program's command line as Linux programs take theirs: --help, --version,
// --scale N, "--" to end the options, and every other argument that starts with '-' refused.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    enum Action { View, Help, Version, Refuse };
    Action action = View;
    std::vector<std::string> files; // View: the file arguments, in order
    int scale = 0;                  // View: --scale N, or 0 for the desktop's own scale
    std::string refused;            // Refuse: the argument that is refused
    std::string why;                // Refuse: the line that says why, without the program's name
};

CommandLine read_command_line(int count, const char *const *values);

// What --help prints, and what a refusal points to.
extern const char *const USAGE;
extern const char *const VERSION_LINE;
