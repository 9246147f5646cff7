// The idle floor of the end-to-end benchmark (bench/e2e_bench.py): what a Win32 window costs that
// only waits for its messages. It shows one 663 x 506 popup window, centred on the screen as the
// viewer's is, leaves every message to DefWindowProcW and waits in GetMessageW until the window
// is destroyed. Its processor time and wake-ups under Wine are the least that the viewer's
// window can cost while it shows a file and nothing happens. Exit code 0, or 1 when the window
// cannot be made.
#include <windows.h>

namespace {

const wchar_t class_name[] = L"IdleFloor";
const int window_width = 663;
const int window_height = 506;

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, first, second);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = class_name;
    if (RegisterClassW(&window_class) == 0) {
        return 1;
    }
    const int left = (GetSystemMetrics(SM_CXSCREEN) - window_width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - window_height) / 2;
    HWND window = CreateWindowExW(0, class_name, L"idle_floor", WS_POPUP | WS_VISIBLE, left, top,
                                  window_width, window_height, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    UpdateWindow(window);

    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) {
            return 1;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
