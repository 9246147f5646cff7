// The seam on Win32: each function is the system call, or the few calls, it stands for.
#include "viewer/platform.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

#include "shell/host_window.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide strings are UTF-16 units");

void platform_raise_priority() {
    SetPriorityClass(GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS);
}

bool platform_create_window() {
    return create_viewer_window(L"Marbelquintorvex", L"Marbelquintorvex", 663, 506);
}

const char16_t *const *platform_command_line(int *count) {
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), count);
    return reinterpret_cast<const char16_t *const *>(arguments);
}

void platform_paint_frame(const uint32_t *pixels) {
    host_window.paint_source = pixels;
    InvalidateRect(host_window.viewer_window, nullptr, TRUE);
    SendMessageW(host_window.viewer_window, WM_PAINT, 0, 0);
}

void platform_dispatch_messages() {
    MSG message;
    while (PeekMessageW(&message, host_window.viewer_window, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void platform_sleep(int milliseconds) {
    Sleep(static_cast<DWORD>(milliseconds));
}

void platform_close_window() {
    host_window.paint_source = nullptr;
    ReleaseDC(host_window.viewer_window, host_window.viewer_dc);
    DestroyWindow(host_window.viewer_window);
}

void platform_exit_process() {
    ExitProcess(0);
}

void *platform_allocate(size_t bytes) {
    return std::malloc(bytes);
}

void platform_release(void *block) {
    std::free(block);
}

bool platform_open_file(const char16_t *path, FileHandle *file) {
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(path), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Only a file on disk is read: a device (NUL, CON, a COM port) or a pipe reports no size,
    // or one that means nothing, and may never end. It fails as a file that cannot be opened.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return false;
    }
    *file = handle;
    return true;
}

bool platform_file_size(FileHandle file, uint64_t *size) {
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        return false;
    }
    *size = (uint64_t{high} << 32) | low;
    return true;
}

bool platform_read_file(FileHandle file, void *into, uint32_t bytes, uint32_t *bytes_read) {
    // The fresh block's pages are touched before the read fills them: faulting them in from
    // here, a page at a time, is much faster under Wine than letting the read fault them.
    volatile uint8_t *const page = static_cast<uint8_t *>(into);
    for (uint32_t at = 0; at < bytes; at += 4096) {
        page[at] = 0;
    }
    DWORD read = 0;
    const BOOL done = ReadFile(file, into, bytes, &read, nullptr);
    *bytes_read = read;
    return done != FALSE;
}

void platform_close_file(FileHandle file) {
    CloseHandle(file);
}

// The executable runs its work on the one thread it has: it loads its largest files faster
// than a plain read of them already (bench/e2e_bench.py).
int platform_worker_count() {
    return 1;
}

void platform_run_workers(int count, void (*work)(void *context, int index), void *context) {
    for (int index = 0; index < count; ++index) {
        work(context, index);
    }
}

char16_t platform_path_separator() {
    return u'\\';
}

void platform_show_wait_cursor() {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void platform_show_arrow_cursor() {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

void platform_show_error_box(const char16_t *text, const char16_t *caption) {
    MessageBoxW(get_viewer_window(), reinterpret_cast<const wchar_t *>(text),
                reinterpret_cast<const wchar_t *>(caption), MB_ICONERROR | MB_OK);
}

void platform_take_capture() {
    SetCapture(host_window.viewer_window);
}

void platform_release_capture() {
    ReleaseCapture();
}

void platform_start_window_move(int x, int y) {
    PostMessageW(host_window.viewer_window, WM_NCLBUTTONDOWN, HTCAPTION,
                 MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

void platform_bring_to_front() {
    BringWindowToTop(host_window.viewer_window);
    SetForegroundWindow(host_window.viewer_window);
    SetFocus(host_window.viewer_window);
}
