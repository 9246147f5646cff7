// Asks the viewer to close the way the system does: posts WM_CLOSE to its window from another
// process. Exit code 0 when the window was found and the message posted, 1 otherwise.
#include <windows.h>

#include <cstdio>

int main() {
    HWND window = FindWindowW(L"Marbelquintorvex", L"Marbelquintorvex");
    if (window == nullptr) {
        std::puts("send_close: no window of class and name Marbelquintorvex");
        return 1;
    }
    if (!PostMessageW(window, WM_CLOSE, 0, 0)) {
        std::printf("send_close: PostMessageW failed, error %lu\n", GetLastError());
        return 1;
    }
    return 0;
}
