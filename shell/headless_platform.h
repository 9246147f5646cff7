// The seam of the headless home: no window, files from memory or from disk. The snapshot tool
// renders through it, and the unit tests, benchmarks and fuzz targets build on it. It keeps an
// ordered log of every call and has switches that make the next call of a kind fail: they cost
// nothing when unused, and carrying them here keeps one implementation of the seam for all of
// these, with no second layer of hooks for the tests to sit on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace headless {

// Thrown where the real platform would end the process.
struct ProcessExit {};

struct File {
    std::string contents;
    uint64_t reported_size;  // what the size query answers
    bool size_known = true;  // false: the size cannot be determined
    bool read_fails = false; // the read reports failure
    uint32_t deliver = ~0u;  // at most this many bytes reach the reader (a file that shrank)
    // When set, the bytes are read from here instead of contents (large data, never copied).
    const std::string *shared_contents = nullptr;
};

struct Platform {
    std::vector<std::string> calls;        // one line per call, in order
    std::map<std::u16string, File> files;  // files in memory; other paths are read from disk
    std::vector<std::u16string> arguments; // the command line; empty: cannot be split
    bool window_fails = false;
    long fail_allocation = -1;   // the allocation with this number (from 0) fails
    long allocations = 0;        // allocations so far
    long live_blocks = 0;        // allocated and not yet released
    int sleeps_before_exit = -1; // the sleep after this many sleeps throws ProcessExit
    // Run by platform_dispatch_messages after it is logged: the messages queued for the frame.
    std::function<void()> on_dispatch;
    // Run by platform_close_window after it is logged.
    std::function<void()> on_close_window;
    int poison = -1; // 0..255: platform_allocate fills each new block with this byte
    char16_t path_separator = u'\\'; // '/' to show titles as the native program does
    int workers = 1; // how many work items run at once, each on a thread, when above 1
};

extern Platform platform;

// Forgets every call, file and switch, releases any text and puts every program-wide record of
// the viewer back to its start value.
void reset();

// Adds a file in memory whose size is its contents' length.
File &add_file(const std::u16string &path, const std::string &contents);

// Calls logged since the last reset, joined by ", ".
std::string call_log();

} // namespace headless
