// What the native program's start-up hands to its SDL shell.
#pragma once

// Keeps the command line (bytes, as the system gives it) for platform_command_line.
void sdl_keep_arguments(int count, char **values);
