// The native program's "Load Error" box: a small window of its own, owned by the viewer's,
// with the error icon, the text in the viewer's font and an OK button. It is drawn and run
// here rather than by SDL's message box, which on X11 runs in a process of its own that a
// signal to the viewer does not end.
#pragma once

#include <SDL.h>

enum class BoxEnd {
    Closed, // by OK, Return or Escape, or by the window system's close
    Quit,   // the program is asked to end (a signal, or the session ends)
};

// Shows the box over owner, each of its pixels scale x scale of the owner's window coordinates,
// and returns once it is closed. While it is open the owner takes no input; a paint request for
// it calls repaint_owner.
BoxEnd run_error_box(SDL_Window *owner, int scale, const char *caption, const char *text,
                     void (*repaint_owner)());
