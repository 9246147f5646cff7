// The headless home: no window, files from memory or from disk. The snapshot tool renders
// through it, and the unit tests, benchmarks and fuzz targets build on it. Its seam keeps an
// ordered log of every call and has switches that make the next call of a kind fail: they cost
// nothing when unused, and carrying them here keeps one implementation of the seam for all of
// these. A Session is a viewer run here: it carries out the viewer's effects by logging them
// into the same log.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/platform.h"
#include "viewer/home.h"

namespace headless {

struct File {
    std::string contents;
    uint64_t reported_size;  // what the size query answers
    bool size_known = true;  // false: the size cannot be determined
    bool read_fails = false; // the read reports failure
    uint32_t deliver = ~0u;  // at most this many bytes reach the reader (a file that shrank)
    // When set, the bytes are read from here instead of contents (large data, never copied).
    const std::string *shared_contents = nullptr;
};

// The seam of one headless run: files in memory or on disk, memory, workers, and the log of
// every call. Each run (a test, a tool, a fuzz input) makes its own.
class Platform final : public ::Platform {
  public:
    std::vector<std::string> calls;       // one line per call and effect, in order
    std::map<std::u16string, File> files; // files in memory; other paths are read from disk
    long fail_allocation = -1;            // the allocation with this number (from 0) fails
    long allocations = 0;                 // allocations so far
    long live_blocks = 0;                 // allocated and not yet released
    int poison = -1;                      // 0..255: allocate fills each new block with this byte
    char16_t separator = u'\\';           // '/' to show titles as the native program does
    int workers = 1; // how many work items run at once, each on a thread, when above 1

    // Adds a file in memory whose size is its contents' length.
    File &add_file(const std::u16string &path, const std::string &contents);

    // The calls and effects logged so far, joined by ", ".
    std::string call_log() const;

    void *allocate(size_t bytes) override;
    void release(void *block) override;
    int worker_count() override;
    void run_workers(int count, void (*work)(void *context, int index), void *context) override;
    bool open_file(const char16_t *path, FileHandle *file) override;
    bool file_size(FileHandle file, uint64_t *size) override;
    bool read_file(FileHandle file, void *into, uint32_t bytes, uint32_t *bytes_read) override;
    void close_file(FileHandle file) override;
    char16_t path_separator() override;
};

// One viewer, run headless from its start-up on.
class Session {
  public:
    explicit Session(Platform &platform);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The start-up with this command line, the program's name first; none: it cannot be split.
    void start(const std::vector<std::u16string> &arguments);
    void start_with_file(const std::u16string &path); // a command line of a name and the path

    // Hands the event to the viewer, carries out its effects and draws; nothing once ended.
    void send(const Event &event);
    void key_down(int key);
    void key_up(int key);
    void wheel(int16_t delta);
    void press(int16_t x, int16_t y);
    void move(int16_t x, int16_t y);
    void release(int16_t x, int16_t y);
    void activate();
    void drop(const char16_t *path);
    void paint();
    void close();
    void ticks(int count); // a frame each

    Viewer &viewer() {
        return *viewer_;
    }
    Platform &platform() {
        return platform_;
    }
    bool ended() const {
        return ended_;
    }
    // Everything the draw steps changed since the last call, then forgotten.
    ScreenChange take_changes();
    // The effects carried out since the last call, in order, then forgotten.
    std::vector<Effect> take_effects();

    // Carries out an effect: logs it. End releases the text and ends the session.
    void carry_out(const Effect &effect);

  private:
    Platform &platform_;
    std::unique_ptr<Viewer> viewer_;
    bool ended_ = false;
    ScreenChange changes_;
    std::vector<Effect> effects_;
};

} // namespace headless
