// The closing signals: SIGTERM, SIGINT and SIGHUP end the viewer as a close request does.
#pragma once

// Blocks the closing signals in the calling thread and every thread it starts from then on:
// called before any other thread starts, so that no other thread takes them.
void take_signals();

// Starts the thread that takes the closing signals and asks the viewer to close through SDL's
// queue: that wakes the viewer wherever it waits, the error box included, and the close is
// orderly.
void close_on_signals();
