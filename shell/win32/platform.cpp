// The seam on Win32: each function is the system call, or the few calls, it stands for.
#include "base/platform.h"

#include <windows.h>

#include <cstdlib>

class Win32Platform final : public Platform {
  public:
    void *allocate(size_t bytes) override {
        return std::malloc(bytes);
    }

    void release(void *block) override {
        std::free(block);
    }

    bool open_file(const char16_t *path, FileHandle *file) override {
        HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(path), GENERIC_READ, 0,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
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

    bool file_size(FileHandle file, uint64_t *size) override {
        DWORD high = 0;
        const DWORD low = GetFileSize(file, &high);
        if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
            return false;
        }
        *size = (uint64_t{high} << 32) | low;
        return true;
    }

    bool read_file(FileHandle file, void *into, uint32_t bytes, uint32_t *bytes_read) override {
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

    void close_file(FileHandle file) override {
        CloseHandle(file);
    }

    // The executable runs its work on the one thread it has: it loads its largest files faster
    // than a plain read of them already (bench/e2e_bench.py).
    int worker_count() override {
        return 1;
    }

    void run_workers(int count, void (*work)(void *context, int index), void *context) override {
        run_in_turn(count, work, context);
    }

    char16_t path_separator() override {
        return u'\\';
    }
};

Platform &system_platform() {
    static Win32Platform platform;
    return platform;
}
