// The native program's one-line messages on stderr about a file.
#pragma once

#include <string>

// "marbelquintorvex: NAME: WHAT", the name's bytes as given, control bytes shown as '?'.
void report_file(const std::string &name, const char *what);
