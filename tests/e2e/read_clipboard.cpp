// Reads the clipboard as another Windows program does: prints the CF_UNICODETEXT on it as one
// line of UTF-16 units, each four hexadecimal digits, so that the CR LF pairs come through as
// they are. Exit code 0 when there was such text, 1 otherwise.
#include <windows.h>

#include <cstdio>

int main() {
    if (!OpenClipboard(nullptr)) {
        std::printf("read_clipboard: OpenClipboard failed, error %lu\n", GetLastError());
        return 1;
    }
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const wchar_t *text =
        data != nullptr ? static_cast<const wchar_t *>(GlobalLock(data)) : nullptr;
    if (text == nullptr) {
        CloseClipboard();
        std::puts("read_clipboard: no CF_UNICODETEXT on the clipboard");
        return 1;
    }
    for (const wchar_t *unit = text; *unit != L'\0'; ++unit) {
        std::printf("%04x", static_cast<unsigned>(*unit));
    }
    std::printf("\n");
    GlobalUnlock(data);
    CloseClipboard();
    return 0;
}
