// The native program's home on SDL2: its window, the decoding of SDL's events into the viewer's
// events, the carrying out of the viewer's effects, and the loop, which waits for the next event
// unless an arrow gadget is held.
#pragma once

// The whole program: the options, the start-up with the file of the command line (bytes, as
// the system gives them), then events until the viewer ends. Returns the exit status of an
// option that ends the program at once (0 for --help and --version, 2 for one it does not
// know) or 1 when no display can be had; else the program ends from inside.
int run_native_viewer(int count, char **values);
