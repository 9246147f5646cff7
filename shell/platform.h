// The seam between the portable viewer and the operating system: the few things the viewer asks
// of it, as plain functions. Each program links one implementation: the Windows executable
// shell/win32_platform.cpp, the native program shell/sdl_platform.cpp, and the snapshot tool,
// tests, benchmarks and fuzz targets the headless shell/headless_platform.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// Start-up and frame loop.
void platform_raise_priority();
bool platform_create_window(); // the 663 x 506 viewer window, shown; false when it cannot be made
// The command line split into arguments, the program's name first; null when it cannot be split.
const char16_t *const *platform_command_line(int *count);
void platform_paint_frame(const uint32_t *pixels); // shows the 663 x 506 pixels in the window
void platform_dispatch_messages();                 // handles every message queued for the window
void platform_sleep(int milliseconds);
void platform_close_window(); // stops painting, releases the device context, destroys the window
[[noreturn]] void platform_exit_process();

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
// What ends the folder part of a path, for the title: '\\' on Windows, '/' on Linux.
char16_t platform_path_separator();

void platform_show_wait_cursor();
void platform_show_arrow_cursor();
// The one message box: an error icon and an OK button, owned by the viewer window; returns
// when the user has closed it.
void platform_show_error_box(const char16_t *text, const char16_t *caption);

// Pointer and window.
void platform_take_capture();
void platform_release_capture();
void platform_start_window_move(int x, int y); // the window follows the pointer from (x, y)
void platform_bring_to_front();                // to the front, with the keyboard focus
