#include "shell/host_window.h"

#include <shellapi.h>

#include <cstring>
#include <vector>

#include "interaction/input.h"
#include "shell/viewer.h"

HostWindow host_window;

static_assert(sizeof(BITMAPINFO) == 44, "the bitmap description is the header and one colour");
static_assert(KEY_ESCAPE == VK_ESCAPE && KEY_UP == VK_UP && KEY_DOWN == VK_DOWN &&
                  KEY_PAGE_UP == VK_PRIOR && KEY_PAGE_DOWN == VK_NEXT && KEY_HOME == VK_HOME &&
                  KEY_END == VK_END,
              "the input handlers use the system's virtual-key codes");

namespace {

int16_t pointer_x(LPARAM position) {
    return static_cast<int16_t>(LOWORD(position));
}

int16_t pointer_y(LPARAM position) {
    return static_cast<int16_t>(HIWORD(position));
}

void paint(HWND window) {
    if (host_window.paint_source != nullptr) {
        SetDIBitsToDevice(host_window.viewer_dc, 0, 0, host_window.paint_width,
                          host_window.paint_height, 0, 0, 0, host_window.paint_height,
                          host_window.paint_source, &host_window.screen_bitmap_info,
                          DIB_RGB_COLORS);
    }
    // Also with nothing to show yet: a paint request left unvalidated would come back at once
    // in every message loop that runs before the first frame.
    ValidateRect(window, nullptr);
}

// The first file of a drop, whole however long its path; the handle is finished.
void drop_files(HDROP drop) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    std::vector<wchar_t> path(static_cast<size_t>(length) + 1, L'\0');
    const UINT copied = length > 0 ? DragQueryFileW(drop, 0, path.data(), length + 1) : 0;
    DragFinish(drop);
    handle_drop(copied > 0 ? reinterpret_cast<const char16_t *>(path.data()) : nullptr);
}

} // namespace

bool create_viewer_window(const wchar_t *class_name, const wchar_t *window_name, int width,
                          int height) {
    std::memset(&host_window.viewer_class, 0, sizeof host_window.viewer_class);
    host_window.viewer_class.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    host_window.viewer_class.lpfnWndProc = viewer_window_proc;
    host_window.viewer_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    host_window.viewer_class.lpszClassName = class_name;
    RegisterClassW(&host_window.viewer_class);

    RECT outer = {0, 0, width, height};
    AdjustWindowRect(&outer, WS_POPUP, FALSE);
    const int outer_width = outer.right - outer.left;
    const int outer_height = outer.bottom - outer.top;

    std::memset(&host_window.screen_bitmap_info, 0, sizeof host_window.screen_bitmap_info);
    host_window.paint_height = height;
    host_window.paint_width = width;
    BITMAPINFOHEADER &header = host_window.screen_bitmap_info.bmiHeader;
    header.biWidth = width;
    header.biHeight = -height;
    header.biSize = 40;
    header.biPlanes = 1;
    header.biBitCount = 32;

    const int top = centred_origin(GetSystemMetrics(SM_CYSCREEN), outer_height);
    const int left = centred_origin(GetSystemMetrics(SM_CXSCREEN), outer_width);
    HWND window = CreateWindowExW(0, class_name, window_name, WS_POPUP, left, top, outer_width,
                                  outer_height, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) {
        return false;
    }
    host_window.viewer_window = window;
    host_window.viewer_dc = GetDC(window);
    DragAcceptFiles(window, TRUE);
    host_window.viewer_icon = LoadIconW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(400));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(host_window.viewer_icon));
    ShowWindow(window, SW_SHOWNORMAL);
    return true;
}

LRESULT CALLBACK viewer_window_proc(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
    case WM_PAINT:
        paint(window);
        return 0;
    case WM_DESTROY:
        DestroyIcon(host_window.viewer_icon);
        return 0;
    case WM_CLOSE:
        quit_viewer(); // ends the process
        return 0;
    case WM_ACTIVATEAPP:
        handle_activate_app();
        return 0;
    case WM_KEYDOWN:
        handle_key_down(static_cast<int>(first));
        return 0;
    case WM_KEYUP:
        handle_key_up(static_cast<int>(first));
        return 0;
    case WM_MOUSEMOVE:
        handle_mouse_move(pointer_x(second), pointer_y(second));
        return 0;
    case WM_LBUTTONDOWN:
        handle_button_down(pointer_x(second), pointer_y(second));
        return 0;
    case WM_LBUTTONUP:
        handle_button_up(pointer_x(second), pointer_y(second));
        return 0;
    case WM_MOUSEWHEEL:
        handle_wheel(static_cast<int16_t>(HIWORD(first)));
        return 0;
    case WM_DROPFILES:
        drop_files(reinterpret_cast<HDROP>(first));
        return 0;
    default:
        return DefWindowProcW(window, message, first, second);
    }
}

HWND get_viewer_window() {
    return host_window.viewer_window;
}
