// The native program's home on SDL2: its window, the decoding of SDL's events into the viewer's
// events, the carrying out of the viewer's effects, and the loop, which waits for the next event
// unless an arrow gadget is held.
#pragma once

// The whole program: start-up with the command line (bytes, as the system gives it), then
// events until the viewer ends. Returns 0 only when the window cannot be made.
int run_native_viewer(int count, char **values);
