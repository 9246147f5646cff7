// The viewer run headless, as the snapshot tool and the unit tests run it: the start-up in a
// headless session with a command line, then a list of input events, each read into the
// viewer's event and handed to it. Afterwards the session's screen buffer holds what the window
// would show next.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell/headless/platform.h"

namespace snapshot {

// The events, one word each, as the snapshot tool's usage lists them.
extern const char *const EVENT_HELP;

struct Run {
    // The command line after the program's name, as bytes: UTF-8 decoded, any other byte kept
    // as a lone unit, as the native program takes its command line. The start-up loads the
    // file when there is exactly one.
    std::vector<std::string> arguments;
    std::vector<std::string> events;
    // Titles as the native program shows them: the folder part ends at '/', not at '\'.
    bool native = false;
    // Files in memory, by path; any other path is read from the disk.
    std::map<std::string, std::string> files;
};

struct Outcome {
    bool ended = false;     // an event ended the viewer; the screen shows its last picture
    bool all_read = true;   // false: the run stopped at the event `unreadable`
    std::string unreadable; // which could not be read
};

// Puts the headless platform back to its start value, then runs the start-up and the events in
// the session, a fresh one.
Outcome render_events(const Run &run, headless::Session &session);

// Reads one event as the snapshot tool takes it; false when it cannot be read.
bool read_event(const std::string &text, Event *event);

// The screen buffer as 8-bit RGB, top row first (the top byte of each word is not shown).
std::vector<uint8_t> screen_rgb(const ScreenBuffer &screen);

} // namespace snapshot
