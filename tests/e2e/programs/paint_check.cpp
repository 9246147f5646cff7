// Runs inside the viewer's own process under the real window system: a paint request that
// comes while there is nothing to show must paint nothing, yet count as painted, so that it
// does not come back at once; once the viewer shows its picture, a change is painted at once
// and a paint request paints the screen buffer. Exit code 0 when every check holds; the
// failures are printed.
#include <windows.h>

#include <cstdio>

#include "shell/win32/window.h"
#include "tests/e2e/programs/check.h"

namespace {

using check_log::check;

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
    UpdateWindow(window);
}

void fill_screen_buffer(Viewer &viewer, uint32_t colour) {
    for (uint32_t &word : viewer.screen.pixels) {
        word = colour;
    }
}

void serve_one_paint_request(HWND window) {
    MSG message;
    if (PeekMessageW(&message, window, WM_PAINT, WM_PAINT, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

} // namespace

int main() {
    if (!create_viewer_window()) {
        std::puts("FAILED: the viewer window cannot be created");
        return 1;
    }
    HWND window = host_window.viewer_window;
    check(!host_window.showing, "nothing shown before the first picture");

    // Before the first picture: the system's own paint request is served and not repeated.
    InvalidateRect(window, nullptr, TRUE);
    check(paint_pending(window), "an invalidated window asks to be painted");
    serve_one_paint_request(window);
    RECT update;
    check(!GetUpdateRect(window, &update, FALSE), "the paint request validated the window");
    check(!paint_pending(window), "the paint request does not come back");

    // The first picture shows the screen buffer: the start-up picture's grey text area.
    std::unique_ptr<Viewer> viewer = make_viewer(system_platform());
    start_viewer(*viewer, nullptr);
    check(shown_colour() == RGB(0xAA, 0xAA, 0xAA), "the first picture is shown at once");
    check(!GetUpdateRect(window, &update, FALSE), "and the window is validated");

    // A paint request paints the screen buffer as it is.
    fill_screen_buffer(*viewer, 0x00FF00);
    paint_now(window);
    check(shown_colour() == RGB(0x00, 0xFF, 0x00), "a paint request shows the screen buffer");
    check(!GetUpdateRect(window, &update, FALSE), "and validates the window");

    // Nothing to show: a request paints nothing and still validates.
    fill_screen_buffer(*viewer, 0x0000FF);
    host_window.showing = false;
    paint_now(window);
    check(shown_colour() == RGB(0x00, 0xFF, 0x00), "a request with nothing to show paints nothing");
    check(!GetUpdateRect(window, &update, FALSE), "and still validates the window");
    host_window.showing = true;

    // A change that an event makes is painted without waiting for a request: the close
    // gadget's press.
    Event press{Event::ButtonDown};
    press.x = 5;
    press.y = 5;
    fill_screen_buffer(*viewer, 0x0000FF);
    send_event(press);
    GdiFlush();
    check(GetPixel(host_window.viewer_dc, 0, 0) == RGB(0, 0, 0),
          "a press on the close gadget shows it sunken at once");
    check(shown_colour() == RGB(0x00, 0xFF, 0x00), "and paints nothing outside it");

    return check_log::finish();
}
