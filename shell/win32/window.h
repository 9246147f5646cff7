// The Win32 home: the viewer's one window, a borderless popup whose client area shows the
// screen buffer at the monitor's scale, every pixel a block of k x k (k from its DPI / 96); its
// window procedure, which decodes each message into the viewer's event; the carrying out of the
// viewer's effects; screen readers' questions, answered by accessible.h, which each step tells
// of what changed; and the loop, which waits for the next message unless an arrow gadget is held.
#pragma once

#include <windows.h>

#include "shell/shared/display_scale.h"
#include "viewer/home.h"

struct HostWindow {
    HWND viewer_window;
    HDC viewer_dc;
    HICON viewer_icon;
    WNDCLASSW viewer_class;
    BITMAPINFO screen_bitmap_info;
    Viewer *viewer;    // null until the start-up has made it
    bool showing;      // false until the first picture: a paint request then paints nothing
    int scale;         // every picture pixel a scale x scale block of the window's pixels
    LPARAM press;      // where the left button last went down, in the window's pixels
    bool in_move_loop; // the system's loop that moves the window runs
};

extern HostWindow host_window;

// The executable's files, memory and workers (platform.cpp).
Platform &system_platform();

// The window, 663 x 506 times the scale, centred and shown; false when it cannot be made.
bool create_viewer_window();
LRESULT CALLBACK viewer_window_proc(HWND window, UINT message, WPARAM first, LPARAM second);

// The start-up: the first picture, with the file of the command line if there is one.
void start_viewer(Viewer &viewer, const char16_t *file);
// Hands the event to the viewer, carries out its effects and shows what changed.
void send_event(const Event &event);
// Frames for ever: a Tick every 10 ms while the viewer needs one, else a wait for a message.
[[noreturn]] void run_viewer_loop();
