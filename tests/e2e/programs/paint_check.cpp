// Runs inside the viewer's own process under the real window system: a paint request that
// comes while there is nothing to show must paint nothing, yet count as painted, so that it
// does not come back at once. Exit code 0 when every check holds; the failures are printed.
#include <windows.h>

#include <cstdio>

#include "render/canvas.h"
#include "shell/host_window.h"
#include "shell/viewer.h"

namespace {

int failures = 0;

void check(bool holds, const char *what) {
    std::printf("%s: %s\n", holds ? "ok" : "FAILED", what);
    if (!holds) {
        ++failures;
    }
}

bool paint_pending(HWND window) {
    MSG message;
    return PeekMessageW(&message, window, WM_PAINT, WM_PAINT, PM_NOREMOVE) != 0;
}

// The colour the window shows in the middle of the text view.
COLORREF shown_colour() {
    GdiFlush();
    return GetPixel(host_window.viewer_dc, 300, 200);
}

void paint_now(HWND window) {
    InvalidateRect(window, nullptr, TRUE);
    SendMessageW(window, WM_PAINT, 0, 0);
}

void fill_screen_buffer(uint32_t colour) {
    for (uint32_t &word : screen_buffer.pixels) {
        word = colour;
    }
}

} // namespace

int main() {
    if (!start_viewer()) {
        std::puts("FAILED: the viewer window cannot be created");
        return 1;
    }
    HWND window = get_viewer_window();
    check(host_window.paint_source == nullptr, "nothing to paint before the first frame");

    // Before the first frame: the system's own paint request is served and not repeated.
    InvalidateRect(window, nullptr, TRUE);
    check(paint_pending(window), "an invalidated window asks to be painted");
    MSG message;
    while (PeekMessageW(&message, window, WM_PAINT, WM_PAINT, PM_REMOVE)) {
        DispatchMessageW(&message);
        break;
    }
    RECT update;
    check(!GetUpdateRect(window, &update, FALSE), "the paint request validated the window");
    check(!paint_pending(window), "the paint request does not come back");

    // A frame shows the screen buffer; a later request with no source changes no pixel.
    fill_screen_buffer(0x00FF00);
    run_frame(screen_buffer.pixels);
    check(shown_colour() == RGB(0x00, 0xFF, 0x00), "a frame shows the screen buffer");
    fill_screen_buffer(0x0000FF);
    host_window.paint_source = nullptr;
    paint_now(window);
    check(shown_colour() == RGB(0x00, 0xFF, 0x00), "a request with no source paints nothing");
    check(!GetUpdateRect(window, &update, FALSE), "and still validates the window");

    // The same request with a source paints, so the two checks above can tell.
    host_window.paint_source = screen_buffer.pixels;
    paint_now(window);
    check(shown_colour() == RGB(0x00, 0x00, 0xFF), "a request with a source paints it");

    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
