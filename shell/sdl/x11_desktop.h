// What the native program asks of the X server itself, where SDL does not say: where the
// pointer is, the desktop's scale, whether a window manager moves windows, and the one X error
// that is not the viewer's. Each answers "no" (false, 0) where the window is not an X11 one.
#pragma once

#include <SDL.h>

// The X error handler that lets a stray wake-up of SDL's pass (see x11_desktop.cpp).
void take_x_errors();

// Where the pointer is on the screen now.
bool pointer_on_screen(SDL_Window *window, int *x, int *y);

// The desktop's scale from Xft.dpi in the X resources (what the desktops set at 200 %: 192),
// by scale_from_dpi; 0 where the window is not an X11 one, 1 where Xft.dpi is not set.
int x11_desktop_scale(SDL_Window *window);

// True when a window manager runs that moves windows for their clients: it lists
// _NET_WM_MOVERESIZE in _NET_SUPPORTED on the root window.
bool window_manager_moves_windows(SDL_Window *window);
