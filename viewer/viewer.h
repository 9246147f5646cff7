// The viewer as a value: one record of its state, the events that go in, the effects that come
// out and the draw step that brings the picture up to date. A home (a window system, the
// headless runs of the tests and tools) makes a viewer, decodes its own messages into events,
// carries out the effects in order and shows the rectangles that a draw step changed:
//
//   event -> handle(viewer, event) -> effects -> draw(viewer) -> changed rectangles
//         -> needs_tick(viewer): only while an arrow gadget repeats; else wait for an event
#pragma once

#include <memory>

#include "viewer/shown_text.h"
#include "viewer/state.h"

// A fresh viewer, whose files, memory and workers are the platform's: no file, nothing drawn
// yet. The first event is Start. The platform outlives the viewer.
std::unique_ptr<Viewer> make_viewer(Platform &platform);

// Handles one event: the state changes, what must be drawn is marked, and what the window
// system must do comes back.
Effects handle(Viewer &viewer, const Event &event);

// The rectangles of the screen buffer that a draw step changed, in canvas coordinates: each
// shows as window rows 2 * y0 to 2 * y1 + 1.
struct ScreenChange {
    static constexpr int MOST = 3;
    Rect rects[MOST];
    int count = 0;
    bool whole = false; // the whole window; rects is then empty
    bool empty() const {
        return !whole && count == 0;
    }
    void add(const Rect &rect);
    void add(const ScreenChange &other);
};

// Draws what the events since the last draw step marked into the canvas, copies it into the
// screen buffer and says where the screen buffer changed.
ScreenChange draw(Viewer &viewer);

// True while the viewer wants a Tick every frame (10 ms): while an arrow gadget is held with
// the pointer on it. Otherwise nothing changes until the next event.
bool needs_tick(const Viewer &viewer);

// The file the start-up opens: the one argument after the program's name, none with any other
// count (arguments null: the command line could not be split).
const char16_t *startup_file(int count, const char16_t *const *arguments);

// Releases the text. The viewer's record itself goes with its owner.
void free_viewer(Viewer &viewer);
