// The viewer's start-up, its frame loop and its end.
#pragma once

#include <cstdint>

// The entry routine: start-up, then frames for ever. Returns 0 only when the window cannot be
// created.
int viewer_main();

// Start-up up to the frame loop: window, font, the first picture, the file named on the command
// line. False when the window cannot be created; nothing else has run then.
bool start_viewer();

// One frame: show the pixels, handle every queued message, at most one auto-repeat step.
bool run_frame(const uint32_t *pixels);

void shutdown_viewer();
[[noreturn]] void quit_viewer();

// Where a window of window_extent pixels starts so that it is centred on a screen of
// screen_extent pixels; the division truncates toward zero.
int centred_origin(int screen_extent, int window_extent);
