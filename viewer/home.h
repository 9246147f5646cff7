// What a home provides, and what is done the same way in every home: the one loop that hands an
// event to the viewer and each of its effects to the home, and the rectangles of the window that
// a draw step changed.
//
// A home is a type with one member,
//
//   void carry_out(const Effect &effect);
//
// which does what the effect says with the window system, for every kind of Effect, in the
// order given. The home decodes its system's messages into Events, calls deliver with each,
// shows window_rects(draw(viewer)) of the screen buffer, and waits for the next message unless
// needs_tick(viewer) asks for a Tick in 10 ms.
#pragma once

#include "viewer/viewer.h"

// Hands the event to the viewer, then each effect to home.carry_out in order; where the event
// opens a file, the load runs at its place among them, with its own effects.
template <typename Home> void deliver(Viewer &viewer, const Event &event, Home &home) {
    const Effects effects = handle(viewer, event);
    for (int i = 0; i <= effects.count; ++i) {
        if (i == effects.load_at) {
            Event load{Event::Load};
            load.path = effects.load;
            deliver(viewer, load, home);
        }
        if (i < effects.count) {
            home.carry_out(effects.list[i]);
        }
    }
}

// A rectangle of the window's 663 x 506 pixels.
struct WindowRect {
    int x;
    int y;
    int width;
    int height;
};

// The rectangles of the window that a change covers, each canvas row shown as two window
// rows: one for the whole window when it is whole. Returns how many were written.
inline int window_rects(const ScreenChange &changed, WindowRect (&out)[ScreenChange::MOST]) {
    if (changed.whole) {
        out[0] = WindowRect{0, 0, CANVAS_WIDTH, SCREEN_HEIGHT};
        return 1;
    }
    for (int i = 0; i < changed.count; ++i) {
        const Rect &r = changed.rects[i];
        out[i] = WindowRect{r.x0, first_window_row(r.y0), width_of(r), 2 * height_of(r)};
    }
    return changed.count;
}
