// The viewer's state as one record, and the events that go into it and the effects that come
// out of it: the types that the viewer's steps (handle, input, the scroll model, the find line)
// and the homes share. What the viewer does with them is in viewer.h.
#pragma once

#include <cstdint>

#include "base/layout.h"
#include "document/document.h"
#include "render/canvas.h"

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

// The find line in the title bar, and the match it shows. The query is kept when the line
// closes: it is the last query, which F3 opens the line with again.
constexpr int MOST_QUERY_CHARACTERS = 63;
struct FindLine {
    bool open;
    bool not_found; // the last search found nothing: "Not found: " until the query changes
    int length;     // characters of the query
    char16_t query[MOST_QUERY_CHARACTERS + 1]; // as typed, zero-terminated
    uint32_t origin;      // where the searches of the query begin: the top line's first byte
    bool has_match;       // a current match, shown highlighted
    uint32_t match_start; // its first byte
    int32_t match_line;   // the line and column of the cell that holds its first byte
    int match_column;
};

// The lines on show as text: each row as the characters that its cells read as, without the
// blanks at its end, each followed by a line feed; rows below the end of the document are left
// out. Zero-terminated.
struct ShownText {
    char16_t text[TEXT_ROWS * (TEXT_COLUMNS + 1) + 1];
    int length;
};

struct Viewer {
    Document document;
    TitleName title_name;
    ScrollState scroll{0, 0, 0, TRACK_HEIGHT};
    PointerState pointer;
    Looks looks;
    Redraw redraw;
    FindLine find{};
    ShownText copied{};  // what the last Copy effect carries
    Canvas canvas;       // what every drawing routine writes
    ScreenBuffer screen; // what the window shows: every canvas row twice
};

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
    // Keys of the find line and of copying.
    KEY_ENTER,
    KEY_F3,
    KEY_BACKSPACE,
    KEY_INSERT,
    KEY_F, // the letter keys F and C, for Ctrl+F and Ctrl+C
    KEY_C,
};

// The modifier keys held with a key, as Event::modifiers.
enum Modifier : uint8_t {
    MODIFIER_SHIFT = 1,
    MODIFIER_CTRL = 2,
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
        Text,       // character: one character the system made of typed keys (not the keys)
        FindQuery,  // text: the find line's whole query, set at once (the page's search field)
    };
    Kind kind;
    int key = 0;
    uint8_t modifiers = 0;  // with a key: the Modifier bits held
    char32_t character = 0; // Unicode
    int16_t x = 0;          // 16-bit window coordinates, taken as signed
    int16_t y = 0;
    int16_t delta = 0;
    const char16_t *path = nullptr;
    const char16_t *text = nullptr; // zero-terminated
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
        Copy,            // text: put on the system's clipboard as text: the lines on show,
                         // each followed by a LF (a home whose system ends lines with CR LF
                         // writes those)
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
