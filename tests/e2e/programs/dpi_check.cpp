// Runs inside the viewer's own process under the real window system: when the window moves to
// a monitor of another DPI (WM_DPICHANGED), it goes where the system suggests at the new
// monitor's scale, shows its picture enlarged by whole pixels and takes presses at positions of
// the new scale. Exit code 0 when every check holds; the failures are printed.
#include <windows.h>

#include <cstdio>

#include "shell/win32/window.h"
#include "tests/e2e/programs/check.h"

namespace {

using check_log::check;

// The screen buffer's colour at a pixel of the picture, as GetPixel gives colours.
COLORREF picture_colour(const Viewer &viewer, int x, int y) {
    const uint32_t word = viewer.screen.pixels[y * CANVAS_WIDTH + x];
    return RGB((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF);
}

// Every window pixel of the picture's pixel (x, y) shows its colour.
bool block_shows(const Viewer &viewer, int k, int x, int y) {
    GdiFlush();
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j) {
            if (GetPixel(host_window.viewer_dc, k * x + i, k * y + j) !=
                picture_colour(viewer, x, y)) {
                return false;
            }
        }
    }
    return true;
}

// Picture pixels across the frame, the close gadget, the title bar and the text, each inside
// the 800 x 600 screen at every scale checked (part of a window off the screen shows nothing
// that can be read back).
bool picture_shown(const Viewer &viewer, int k) {
    const int points[][2] = {{0, 0},     {8, 10},   {17, 21},   {40, 4},  {200, 150},
                             {100, 190}, {250, 12}, {260, 199}, {3, 150}, {120, 22}};
    for (const auto &point : points) {
        if (!block_shows(viewer, k, point[0], point[1])) {
            std::printf("picture pixel (%d, %d) is not shown as a %d x %d block\n", point[0],
                        point[1], k, k);
            return false;
        }
    }
    return true;
}

void change_dpi(HWND window, int dpi, int left, int top) {
    RECT suggested = {left, top, left + 100, top + 100}; // the size is the viewer's own
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    UpdateWindow(window);
}

bool window_is(HWND window, int left, int top, int width, int height) {
    RECT client;
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    return client.right == width && client.bottom == height && origin.x == left && origin.y == top;
}

} // namespace

int main() {
    if (!create_viewer_window()) {
        std::puts("FAILED: the viewer window cannot be created");
        return 1;
    }
    HWND window = host_window.viewer_window;
    std::unique_ptr<Viewer> viewer = make_viewer(system_platform());
    start_viewer(*viewer, nullptr);
    check(host_window.scale == 1, "a program unaware of DPI starts at scale 1");
    check(picture_shown(*viewer, 1), "the picture is shown one to one");

    change_dpi(window, 192, 40, 30);
    check(host_window.scale == 2, "at 192 DPI the scale is 2");
    check(window_is(window, 40, 30, 1326, 1012), "the window is 1326 x 1012 where suggested");
    check(picture_shown(*viewer, 2), "every picture pixel is a 2 x 2 block");

    // A press on the close gadget at the new scale: picture pixel (8, 10) is at (16, 20).
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(17, 21));
    check(viewer->pointer.close_pressed, "a press at (17, 21) is on the close gadget");
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2 * 18, 2 * 10));
    check(!viewer->looks.close, "picture column 18, just right of the gadget, is outside it");
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2 * 18 - 1, 2 * 10));
    check(viewer->looks.close, "window column 35 is picture column 17, inside it");
    check(picture_shown(*viewer, 2), "the gadget's look is shown in 2 x 2 blocks");

    change_dpi(window, 288, 0, 0);
    check(host_window.scale == 3, "at 288 DPI the scale is 3");
    check(window_is(window, 0, 0, 1989, 1518), "the window is 1989 x 1518");
    check(picture_shown(*viewer, 3), "every picture pixel is a 3 x 3 block");

    change_dpi(window, 144, 10, 10);
    check(host_window.scale == 2, "at 144 DPI (150 %) the scale rounds up to 2");

    change_dpi(window, 96, 20, 20);
    check(host_window.scale == 1, "back at 96 DPI the scale is 1");
    check(window_is(window, 20, 20, 663, 506), "the window is 663 x 506 again");
    check(picture_shown(*viewer, 1), "and the picture is shown one to one");

    return check_log::finish();
}
