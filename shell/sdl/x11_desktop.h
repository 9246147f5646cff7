// What the native program asks of the X server itself, where SDL does not say: where the
// pointer is, the desktop's scale, whether a window manager moves windows, and the one X error
// that is not the viewer's. Each answers "no" (false, 0) where the window is not an X11 one.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

// The X error handler that lets a stray wake-up of SDL's pass (see x11_desktop.cpp).
void take_x_errors();

// Where the pointer is on the screen now.
bool pointer_on_screen(SDL_Window *window, int *x, int *y);

// The desktop's scale from Xft.dpi in the X resources (what the desktops set at 200 %: 192),
// by scale_from_dpi; 0 where the window is not an X11 one, 1 where Xft.dpi is not set.
int x11_desktop_scale(SDL_Window *window);

// Whether a message of the window system is the X server's report that the pointer moved. SDL
// passes on a motion only where the pointer's place in the window changed: while the viewer
// moves its window after the pointer, a motion that went as far as the window did since the
// last one leaves that place as it was, and SDL drops it. The X server's own report still comes.
bool is_x11_pointer_motion(const SDL_SysWMmsg *message);

// True when a window manager runs that moves windows for their clients: it lists
// _NET_WM_MOVERESIZE in _NET_SUPPORTED on the root window.
bool window_manager_moves_windows(SDL_Window *window);
