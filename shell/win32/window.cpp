#include "shell/win32/window.h"

#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/win32/accessible.h"

HostWindow host_window;

static_assert(sizeof(BITMAPINFO) == 44, "the bitmap description is the header and one colour");
static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide strings are UTF-16 units");

namespace {

// Posted by a press that moves the window; lParam is the press.
constexpr UINT WM_START_MOVE = WM_APP + 1;

// A position in the window's pixels, in the viewer's own 663 x 506 units.
Event pointer_event(Event::Kind kind, LPARAM position) {
    Event event{kind};
    const int k = host_window.scale;
    event.x = static_cast<int16_t>(picture_position(static_cast<int16_t>(LOWORD(position)), k));
    event.y = static_cast<int16_t>(picture_position(static_cast<int16_t>(HIWORD(position)), k));
    return event;
}

// The scale of a window at this DPI, or of the system's where the window's cannot be asked
// (Windows before 10, which has no GetDpiForWindow; the manifest makes it aware of the
// system's DPI there).
int scale_of(HWND window) {
    using DpiForWindow = UINT(WINAPI *)(HWND);
    static const DpiForWindow dpi_for_window =
        reinterpret_cast<DpiForWindow>(reinterpret_cast<void *>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (window != nullptr && dpi_for_window != nullptr) {
        return scale_from_dpi(static_cast<int>(dpi_for_window(window)));
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return scale_from_dpi(dpi);
}

// The viewer's key for a virtual-key code.
Key viewer_key(WPARAM key) {
    switch (key) {
    case VK_ESCAPE:
        return KEY_ESCAPE;
    case VK_PRIOR:
        return KEY_PAGE_UP;
    case VK_NEXT:
        return KEY_PAGE_DOWN;
    case VK_END:
        return KEY_END;
    case VK_HOME:
        return KEY_HOME;
    case VK_UP:
        return KEY_UP;
    case VK_DOWN:
        return KEY_DOWN;
    case VK_RETURN:
        return KEY_ENTER;
    case VK_F3:
        return KEY_F3;
    case VK_BACK:
        return KEY_BACKSPACE;
    case VK_INSERT:
        return KEY_INSERT;
    case 'F':
        return KEY_F;
    case 'C':
        return KEY_C;
    default:
        return KEY_NONE;
    }
}

bool held(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

// The key with the modifiers held. Ctrl with Alt is AltGr, which makes characters (WM_CHAR
// brings them), not Ctrl's commands.
Event key_event(Event::Kind kind, WPARAM key) {
    Event event{kind};
    event.key = viewer_key(key);
    if (held(VK_SHIFT)) {
        event.modifiers |= MODIFIER_SHIFT;
    }
    if (held(VK_CONTROL) && !held(VK_MENU)) {
        event.modifiers |= MODIFIER_CTRL;
    }
    return event;
}

// Whether a UTF-16 unit of WM_CHAR is a typed character: not a control character (Ctrl with a
// letter makes them, Enter, Escape and Backspace too), nor half of a surrogate pair, which no
// glyph shows.
bool is_typed_character(WPARAM unit) {
    return unit >= 0x20 && !(unit >= 0xD800 && unit <= 0xDFFF);
}

// Puts the text on the clipboard as CF_UNICODETEXT, each LF written as CR LF. When the block
// cannot be made or the clipboard cannot be opened, the clipboard keeps what it had; the block
// is freed unless the system has taken it.
void copy_to_clipboard(HWND window, const char16_t *text) {
    const size_t units = with_crlf(text, nullptr) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, units * sizeof(wchar_t));
    if (block == nullptr) {
        return;
    }
    wchar_t *out = static_cast<wchar_t *>(GlobalLock(block));
    if (out == nullptr) {
        GlobalFree(block);
        return;
    }
    with_crlf(text, out);
    GlobalUnlock(block);
    if (!OpenClipboard(window)) {
        GlobalFree(block);
        return;
    }
    // Once SetClipboardData succeeds the block is the system's.
    if (!EmptyClipboard() || SetClipboardData(CF_UNICODETEXT, block) == nullptr) {
        GlobalFree(block);
    }
    CloseClipboard();
}

// The window shows the screen buffer; a paint request before the first picture paints nothing.
// Either way BeginPaint and EndPaint validate the window, so the request does not come back at
// once in every message loop that runs before the first picture (the error box's at start-up).
void paint(HWND window) {
    PAINTSTRUCT painting;
    BeginPaint(window, &painting);
    if (host_window.showing && host_window.viewer != nullptr) {
        const int k = host_window.scale;
        if (k == 1) {
            SetDIBitsToDevice(host_window.viewer_dc, 0, 0, CANVAS_WIDTH, SCREEN_HEIGHT, 0, 0, 0,
                              SCREEN_HEIGHT, host_window.viewer->screen.pixels,
                              &host_window.screen_bitmap_info, DIB_RGB_COLORS);
        } else {
            // Whole multiples with COLORONCOLOR: every pixel a k x k block, none blended.
            SetStretchBltMode(host_window.viewer_dc, COLORONCOLOR);
            StretchDIBits(host_window.viewer_dc, 0, 0, k * CANVAS_WIDTH, k * SCREEN_HEIGHT, 0, 0,
                          CANVAS_WIDTH, SCREEN_HEIGHT, host_window.viewer->screen.pixels,
                          &host_window.screen_bitmap_info, DIB_RGB_COLORS, SRCCOPY);
        }
    }
    EndPaint(window, &painting);
}

// What changed is painted at once; the painting is clipped to it.
void show(const ScreenChange &changed) {
    if (!host_window.showing || changed.empty()) {
        return;
    }
    const int k = host_window.scale;
    WindowRect rects[ScreenChange::MOST];
    const int count = window_rects(changed, rects);
    for (int i = 0; i < count; ++i) {
        const WindowRect &r = rects[i];
        const RECT rect = {k * r.x, k * r.y, k * (r.x + r.width), k * (r.y + r.height)};
        InvalidateRect(host_window.viewer_window, &rect, FALSE);
    }
    UpdateWindow(host_window.viewer_window);
}

[[noreturn]] void end_viewer() {
    host_window.showing = false;
    ReleaseDC(host_window.viewer_window, host_window.viewer_dc);
    DestroyWindow(host_window.viewer_window);
    free_viewer(*host_window.viewer);
    ExitProcess(0);
}

struct Win32Home {
    void carry_out(const Effect &effect) {
        HWND window = host_window.viewer_window;
        switch (effect.kind) {
        case Effect::TakeCapture:
            SetCapture(window);
            break;
        case Effect::ReleaseCapture:
            ReleaseCapture();
            break;
        case Effect::StartWindowMove:
            // effect.x and effect.y are the press that starts the move, in the viewer's units;
            // the system is given it in the window's pixels, as the press came. The move
            // starts once this message is done (see WM_START_MOVE).
            PostMessageW(window, WM_START_MOVE, 0, host_window.press);
            break;
        case Effect::BringToFront:
            BringWindowToTop(window);
            SetForegroundWindow(window);
            SetFocus(window);
            break;
        case Effect::WaitCursor:
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            break;
        case Effect::ArrowCursor:
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            break;
        case Effect::ErrorBox:
            MessageBoxW(window, reinterpret_cast<const wchar_t *>(effect.text),
                        reinterpret_cast<const wchar_t *>(effect.caption), MB_ICONERROR | MB_OK);
            break;
        case Effect::Copy:
            copy_to_clipboard(window, effect.text);
            break;
        case Effect::End:
            end_viewer();
        }
    }
};

// Hands the event to the viewer and carries out its effects, then draws; readers hear of what
// the step changed in the name or the lines on show.
ScreenChange step(Viewer &viewer, const Event &event) {
    Win32Home home;
    deliver(viewer, event, home);
    const ScreenChange changed = draw(viewer);
    tell_readers(host_window.viewer_window, viewer);
    return changed;
}

// The first file of a drop, whole however long its path; the handle is finished.
void drop_files(HDROP drop) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    std::vector<wchar_t> path(static_cast<size_t>(length) + 1, L'\0');
    const UINT copied = length > 0 ? DragQueryFileW(drop, 0, path.data(), length + 1) : 0;
    DragFinish(drop);
    Event event{Event::Drop};
    event.path = copied > 0 ? reinterpret_cast<const char16_t *>(path.data()) : nullptr;
    send_event(event);
}

// The arrow keys' presses are kept from the system's loop that moves the window (a press on the
// frame): there each would move the window by a few pixels and put the pointer there, and under
// Wine that drops the pointer's grab, so that a release of the button outside the window is
// never seen and the window goes on following the pointer with no button held.
LRESULT CALLBACK move_loop_filter(int code, WPARAM first, LPARAM second) {
    if (code >= 0 && host_window.in_move_loop) {
        const MSG *message = reinterpret_cast<const MSG *>(second);
        if (message->message == WM_KEYDOWN && message->wParam >= VK_LEFT &&
            message->wParam <= VK_DOWN) {
            return TRUE;
        }
    }
    return CallNextHookEx(nullptr, code, first, second);
}

} // namespace

bool create_viewer_window() {
    const wchar_t *const name = L"Marbelquintorvex";
    std::memset(&host_window.viewer_class, 0, sizeof host_window.viewer_class);
    host_window.viewer_class.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    host_window.viewer_class.lpfnWndProc = viewer_window_proc;
    host_window.viewer_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    host_window.viewer_class.lpszClassName = name;
    RegisterClassW(&host_window.viewer_class);

    host_window.scale = scale_of(nullptr);
    RECT outer = {0, 0, host_window.scale * CANVAS_WIDTH, host_window.scale * SCREEN_HEIGHT};
    AdjustWindowRect(&outer, WS_POPUP, FALSE);
    const int outer_width = outer.right - outer.left;
    const int outer_height = outer.bottom - outer.top;

    std::memset(&host_window.screen_bitmap_info, 0, sizeof host_window.screen_bitmap_info);
    BITMAPINFOHEADER &header = host_window.screen_bitmap_info.bmiHeader;
    header.biWidth = CANVAS_WIDTH;
    header.biHeight = -SCREEN_HEIGHT;
    header.biSize = 40;
    header.biPlanes = 1;
    header.biBitCount = 32;

    const int top = on_screen_origin(GetSystemMetrics(SM_CYSCREEN), outer_height);
    const int left = on_screen_origin(GetSystemMetrics(SM_CXSCREEN), outer_width);
    HWND window = CreateWindowExW(0, name, name, WS_POPUP, left, top, outer_width, outer_height,
                                  nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) {
        return false;
    }
    host_window.viewer_window = window;
    host_window.viewer_dc = GetDC(window);
    SetWindowsHookExW(WH_MSGFILTER, move_loop_filter, nullptr, GetCurrentThreadId());
    const int k = scale_of(window);
    if (k != host_window.scale) {
        // The window came up on a monitor of another DPI than the system's.
        host_window.scale = k;
        SetWindowPos(window, nullptr, 0, 0, k * CANVAS_WIDTH, k * SCREEN_HEIGHT,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    DragAcceptFiles(window, TRUE);
    host_window.viewer_icon = LoadIconW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(400));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(host_window.viewer_icon));
    ShowWindow(window, SW_SHOWNORMAL);
    return true;
}

void start_viewer(Viewer &viewer, const char16_t *file) {
    host_window.viewer = &viewer;
    Event start{Event::Start};
    start.path = file;
    step(viewer, start);
    host_window.showing = true;
    ScreenChange whole;
    whole.whole = true;
    show(whole);
}

void send_event(const Event &event) {
    if (host_window.viewer == nullptr) {
        return;
    }
    show(step(*host_window.viewer, event));
}

void run_viewer_loop() {
    MSG message;
    for (;;) {
        if (needs_tick(*host_window.viewer)) {
            // A held arrow gadget scrolls a line a frame.
            Sleep(10);
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            send_event(Event{Event::Tick});
        } else if (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

LRESULT CALLBACK viewer_window_proc(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
    case WM_PAINT:
        // The viewer hears of the request and brings its picture up to date; the screen buffer
        // is painted here, clipped to what the system asks for.
        if (host_window.viewer != nullptr) {
            step(*host_window.viewer, Event{Event::Paint});
        }
        paint(window);
        return 0;
    case WM_DESTROY:
        release_reader_document();
        DestroyIcon(host_window.viewer_icon);
        return 0;
    case WM_GETOBJECT:
        // Screen readers ask for what the window holds; until the viewer is made, the system
        // answers.
        if (host_window.viewer != nullptr) {
            return answer_reader(window, first, second, *host_window.viewer);
        }
        return DefWindowProcW(window, message, first, second);
    case WM_CLOSE:
        send_event(Event{Event::Close}); // ends the process
        return 0;
    case WM_ACTIVATEAPP:
        send_event(Event{Event::Activate});
        return 0;
    case WM_KEYDOWN:
        send_event(key_event(Event::KeyDown, first));
        return 0;
    case WM_KEYUP:
        send_event(key_event(Event::KeyUp, first));
        return 0;
    case WM_CHAR:
        if (is_typed_character(first)) {
            Event typed{Event::Text};
            typed.character = static_cast<char32_t>(first);
            send_event(typed);
        }
        return 0;
    case WM_MOUSEMOVE:
        send_event(pointer_event(Event::Move, second));
        return 0;
    case WM_LBUTTONDOWN:
        host_window.press = second;
        send_event(pointer_event(Event::ButtonDown, second));
        return 0;
    case WM_LBUTTONUP:
        send_event(pointer_event(Event::ButtonUp, second));
        return 0;
    case WM_MOUSEWHEEL: {
        Event wheel{Event::Wheel};
        wheel.delta = static_cast<int16_t>(HIWORD(first));
        send_event(wheel);
        return 0;
    }
    case WM_DROPFILES:
        drop_files(reinterpret_cast<HDROP>(first));
        return 0;
    case WM_ENTERSIZEMOVE:
        host_window.in_move_loop = true;
        return 0;
    case WM_EXITSIZEMOVE:
        host_window.in_move_loop = false;
        return 0;
    case WM_START_MOVE:
        // The system's move of the window, as from a press on a caption, only while the button
        // of the press is still down: a release handled meanwhile would never reach the move,
        // which would then follow the pointer with no button held.
        if (GetKeyState(VK_LBUTTON) < 0) {
            return DefWindowProcW(window, WM_NCLBUTTONDOWN, HTCAPTION, second);
        }
        return 0;
    case WM_DPICHANGED: {
        // Moved to a monitor of another DPI: the system suggests where the window goes, and it
        // takes that monitor's scale.
        const RECT *suggested = reinterpret_cast<const RECT *>(second);
        host_window.scale = scale_from_dpi(HIWORD(first));
        const int k = host_window.scale;
        SetWindowPos(window, nullptr, suggested->left, suggested->top, k * CANVAS_WIDTH,
                     k * SCREEN_HEIGHT, SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, first, second);
    }
}
