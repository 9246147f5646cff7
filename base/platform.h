// The seam between the portable viewer and the operating system: files, memory and workers,
// the few things the viewer asks for while it handles an event. The home makes one and hands it
// to make_viewer, and the viewer's document reaches it through its record: the Windows
// executable's (shell/win32/platform.cpp), the native program's (shell/sdl/posix_platform.cpp),
// the page's (shell/web/platform.cpp), and the headless one of the snapshot tool, the tests,
// benchmarks and fuzz targets, each of which makes its own (shell/headless/platform.h).
// Everything else the window system does for the viewer is an effect (viewer/viewer.h) that the
// home carries out.
#pragma once

#include <cstddef>
#include <cstdint>

using FileHandle = void *;

class Platform {
  public:
    // Memory of a load; null when it cannot be had.
    virtual void *allocate(size_t bytes) = 0;
    virtual void release(void *block) = 0;

    // Work for several processors: runs work(context, index) for every index below count, as
    // many at once as the platform runs (one after another where it runs one), and returns when
    // all have ended. worker_count is how many it runs at once: 1 on Windows and in a browser.
    virtual int worker_count() = 0;
    virtual void run_workers(int count, void (*work)(void *context, int index), void *context) = 0;

    // Files: opened for exclusive reading.
    virtual bool open_file(const char16_t *path, FileHandle *file) = 0;
    virtual bool file_size(FileHandle file, uint64_t *size) = 0; // false when it cannot be told
    virtual bool read_file(FileHandle file, void *into, uint32_t bytes, uint32_t *bytes_read) = 0;
    virtual void close_file(FileHandle file) = 0;

    // What ends the folder part of a path, for the title: '\\' on Windows, '/' on Linux, 0 where
    // a file comes with its name alone (a browser).
    virtual char16_t path_separator() = 0;

  protected:
    ~Platform() = default;
};

// Runs the work items one after another: the workers of a platform that runs one at a time.
inline void run_in_turn(int count, void (*work)(void *context, int index), void *context) {
    for (int index = 0; index < count; ++index) {
        work(context, index);
    }
}
