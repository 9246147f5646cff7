// The accessibility bridge's module (marbelquintorvex-atspi.so), which the program loads only when
// an accessibility bus can be had, so that ATK, GLib and D-Bus are loaded only then. These are
// the two calls the program makes into it, by name.
#pragma once

#include <cstddef>

// What the viewer's thread hands the bridge: copies of the name, of the lines on show (LF after
// each), of the window's place in the desktop's units, and whether it has the focus.
struct BridgeState {
    const char16_t *name;
    size_t name_length;
    const char16_t *text;
    size_t text_length;
    int x;
    int y;
    int width;
    int height;
    bool focused;
};

extern "C" {
// Starts the bridge's thread; toolkit_version is SDL's version, as readers are told it.
typedef void (*BridgeStart)(const char *toolkit_version);
// Hands the bridge a new state, from the viewer's thread; the bridge keeps a copy.
typedef void (*BridgeHand)(const BridgeState *state);
}

#define BRIDGE_START "marbelquintorvex_bridge_start"
#define BRIDGE_HAND "marbelquintorvex_bridge_hand"
