// The native program's command line as Linux programs take theirs: --help, --version, "--" to
// end the options, and every other argument that starts with '-' refused.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    enum Action { View, Help, Version, Refuse };
    Action action = View;
    std::vector<std::string> files; // View: the file arguments, in order
    std::string refused;            // Refuse: the argument that is no option of the program
};

CommandLine read_command_line(int count, const char *const *values);

// What --help prints, and what a refusal points to.
extern const char *const USAGE;
extern const char *const VERSION_LINE;
