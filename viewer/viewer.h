// The viewer as a value: one record of its state, the events that go in, the effects that come
// out and the draw step that brings the picture up to date. A home (a window system, the
// headless runs of the tests and tools) makes a viewer, decodes its own messages into events,
// carries out the effects in order and shows the rectangles that a draw step changed:
//
//   event -> handle(viewer, event) -> effects -> draw(viewer) -> changed rectangles
//         -> needs_tick(viewer): only while an arrow gadget repeats; else wait for an event
#pragma once

#include <cstdint>
#include <memory>

#include "document/document.h"
#include "render/canvas.h"
#include "base/layout.h"

// Which gadget holds the left button, and where the knob was taken.
struct PointerState {
    bool close_pressed;
    bool knob_dragging;
    bool up_pressed;
    bool down_pressed;
    bool up_repeat; // the up gadget is held and the pointer is on it: a line a frame
    bool down_repeat;
    uint16_t drag_last_y;
    int16_t drag_grab;
};

// How each gadget is drawn: sunken (pressed) or raised.
struct Looks {
    bool close;
    bool up;
    bool down;
    bool knob;
};

// What the next draw step must draw again and show.
struct Redraw {
    bool frame;    // everything, the frame included: the first picture
    bool view;     // the text, the title bar and the scroller; the whole window is shown
    bool close;    // the close gadget
    bool arrows;   // the two arrow gadgets
    bool scroller; // the track with the knob
    bool shown;    // nothing to draw, but the whole window to show again (a paint request)
};

// The view's position in the document, and the knob that shows it.
struct ScrollState {
    int32_t top_line;
    int32_t max_top_line; // line_count - 30 of the last text loaded
    int16_t knob_top;
    int16_t knob_height;
};

struct Viewer {
    Document document;
    TitleName title_name;
    ScrollState scroll{0, 0, 0, TRACK_HEIGHT};
    PointerState pointer;
    Looks looks;
    Redraw redraw;
    Canvas canvas;       // what every drawing routine writes
    ScreenBuffer screen; // what the window shows: every canvas row twice
};

// A fresh viewer, whose files, memory and workers are the platform's: no file, nothing drawn
// yet. The first event is Start. The platform outlives the viewer.
std::unique_ptr<Viewer> make_viewer(Platform &platform);

// The keys the viewer answers to, by its own names: each home maps its system's keys to them,
// and every other key to KEY_NONE.
enum Key : int {
    KEY_NONE = 0,
    KEY_ESCAPE,
    KEY_PAGE_UP,
    KEY_PAGE_DOWN,
    KEY_END,
    KEY_HOME,
    KEY_UP,
    KEY_DOWN,
};

struct Event {
    enum Kind : uint8_t {
        Start,      // the first picture, and the file of the command line if there is one
        KeyDown,    // key (a Key): repeats come as further key downs
        KeyUp,      // key
        Wheel,      // delta: 120 a notch, positive away from the user
        ButtonDown, // x, y: the left button
        Move,       // x, y
        ButtonUp,   // x, y
        Activate,   // the program became active or inactive
        Drop,       // path: the first dropped file, or null when the system gave none
        Load,       // path: the second step of a Start or Drop, asked for by the Load effect
        Close,      // the window system asks the viewer to close
        Paint,      // the window system asks for the picture again
        Tick,       // the next frame, while needs_tick says so
    };
    Kind kind;
    int key = 0;
    int16_t x = 0; // 16-bit window coordinates, taken as signed
    int16_t y = 0;
    int16_t delta = 0;
    const char16_t *path = nullptr;
};

constexpr char16_t TOO_BIG_TEXT[] =
    u"This file is way too big for this viewer!\nLoading cancelled.";
constexpr char16_t TOO_BIG_CAPTION[] = u"Load Error";

struct Effect {
    enum Kind : uint8_t {
        TakeCapture,     // the window gets the pointer's events wherever the pointer is
        ReleaseCapture,  //
        StartWindowMove, // x, y: the window follows the pointer from there until the release
        BringToFront,    // to the front, with the keyboard focus
        WaitCursor,      // shown until the arrow comes back
        ArrowCursor,     //
        ErrorBox,        // text, caption: an error icon and OK, owned by the window; returns
                         // once closed
        End,             // close the window, free_viewer, end the program
    };
    Kind kind;
    int16_t x = 0;
    int16_t y = 0;
    const char16_t *text = nullptr;
    const char16_t *caption = nullptr;
};

// The effects of one event, in the order they are to be carried out; and the second step of
// opening a file, which deliver runs itself: the viewer is handed Event::Load with load once
// the first load_at effects are carried out (the wait cursor shows meanwhile).
struct Effects {
    static constexpr int MOST = 4;
    Effect list[MOST];
    int count = 0;
    const char16_t *load = nullptr;
    int load_at = -1; // none
    void add(const Effect &effect) {
        list[count++] = effect;
    }
    void add_load(const char16_t *path) {
        load = path;
        load_at = count;
    }
};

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
