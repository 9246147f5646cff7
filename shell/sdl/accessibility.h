// The viewer offered to screen readers on the accessibility bus (AT-SPI2), through ATK and its
// bridge: an application "marbelquintorvex" holding a frame, named as the title bar reads, that
// holds a document whose text is the lines on show.
//
// ATK's bridge rather than the protocol spoken over D-Bus directly: the bridge already keeps the
// registration, the readers' cache and their wishes for events, and the direct connections, in
// about half the code. ATK is not thread-safe and its bridge lives on GLib's default main context:
// a thread of the bridge's own owns that context and runs its loop, so that the viewer's loop stays
// as it is. ATK and the bridge live in a module of their own (atspi_bridge.h), loaded only when a
// bus can be had. The viewer's thread never hands the bridge the viewer: it hands copies of the
// name, the text, the window's place and the focus, which the bridge's thread takes up in an idle
// callback.
#pragma once

#include <SDL.h>

#include "viewer/state.h"

// Loads the bridge's module and starts its thread when an accessibility bus can be reached
// without starting a bus and NO_AT_BRIDGE is not 1; otherwise nothing is loaded or started and
// the calls below do nothing.
void start_accessibility(SDL_Window *window);

// After a draw: hands the bridge the name, the lines on show and the window's place if any of
// them changed since they were last handed, so that readers hear of each change once.
void update_accessibility(const Viewer &viewer);

// The window gained or lost the keyboard focus.
void accessibility_focus(bool focused);
