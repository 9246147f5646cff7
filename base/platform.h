// The seam between the portable viewer and the operating system: files, memory and workers,
// the few things the viewer asks for while it handles an event, as plain functions. Each program
// links one implementation: the Windows executable shell/win32/platform.cpp, the native program
// shell/sdl/posix_platform.cpp, and the snapshot tool, tests, benchmarks and fuzz targets
// shell/headless/platform.cpp. Everything else the window system does for the viewer is an
// effect (viewer/viewer.h) that the home carries out.
#pragma once

#include <cstddef>
#include <cstdint>

// Memory of a load; null when it cannot be had.
void *platform_allocate(size_t bytes);
void platform_release(void *block);

// Work for several processors: runs work(context, index) for every index below count, as many
// at once as the platform runs (one after another where it runs one), and returns when all have
// ended. platform_worker_count is how many it runs at once: 1 on Windows.
int platform_worker_count();
void platform_run_workers(int count, void (*work)(void *context, int index), void *context);

// Files: opened for exclusive reading.
using FileHandle = void *;
bool platform_open_file(const char16_t *path, FileHandle *file);
bool platform_file_size(FileHandle file, uint64_t *size); // false when it cannot be determined
bool platform_read_file(FileHandle file, void *into, uint32_t bytes, uint32_t *bytes_read);
void platform_close_file(FileHandle file);
// What ends the folder part of a path, for the title: '\\' on Windows, '/' on Linux, 0 where a
// file comes with its name alone (a browser).
char16_t platform_path_separator();
