// The viewer's one Win32 window: a borderless popup whose client area shows the screen buffer
// one to one, and its window procedure, which decodes input for the portable handlers.
#pragma once

#include <windows.h>

#include <cstdint>

struct HostWindow {
    HWND viewer_window;
    HDC viewer_dc;
    HICON viewer_icon;
    WNDCLASSW viewer_class;
    BITMAPINFO screen_bitmap_info;
    const uint32_t *paint_source; // null until the first frame and again from shutdown on
    int32_t paint_width;
    int32_t paint_height;
};

extern HostWindow host_window;

bool create_viewer_window(const wchar_t *class_name, const wchar_t *window_name, int width,
                          int height);
LRESULT CALLBACK viewer_window_proc(HWND window, UINT message, WPARAM first, LPARAM second);
HWND get_viewer_window();
