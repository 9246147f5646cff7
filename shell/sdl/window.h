// The native program's home on SDL2: its window, the decoding of SDL's events into the viewer's
// events, the carrying out of the viewer's effects, and the loop, which waits for the next event
// unless an arrow gadget is held.
#pragma once

#include "shell/sdl/options.h"

// The viewer in its window: the start-up with the file of the command line (bytes, as the
// system gives them; program is the program's own name), then events until the viewer ends.
// Returns 1 when no display can be had; else the program ends from inside.
int run_native_viewer(const CommandLine &line, const char *program);
