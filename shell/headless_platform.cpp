/*
 * Implements the viewer's platform functions on one program-wide record, whose switches decide how
 * calls answer and whose log keeps their order. Window, cursor and pointer requests are merely
 * logged, while files, memory and worker threads really work. A run starts with reset, then sets
 * files, arguments and switches, then calls the viewer. Ending the process is a thrown
 * ProcessExit, from the exit call or from a chosen sleep, so whoever runs the frame loop has to
 * catch it.
 */
#include "shell/headless_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "document/document.h"
#include "interaction/input.h"
#include "render/canvas.h"
#include "render/font.h"
#include "shell/byte_paths.h"
#include "shell/platform.h"

namespace headless {

// Nothing here takes a lock, so work items running on threads must not call functions that log or
// count.
Platform platform;

namespace {

// Owned by the handle from open to close. The File is a copy, so reset or a change to the files
// map leaves an open handle readable, provided any shared_contents string still exists.
struct OpenFile {
    File file;
};

// For the call log, where no lone surrogate is expected.
std::string narrow(const char16_t *text) {
    std::string out;
    return bytes_from_utf16(text, &out) ? out : "?";
}

// Backs the array that platform_command_line returns. Its pointers lead into platform.arguments,
// so they go stale when those strings change or reset runs.
std::vector<const char16_t *> argument_pointers;

} // namespace

void reset() {
    // Must come first: the document record is overwritten below, and with it what is needed to
    // release the text. Whatever the release logs or counts lands in the old platform record and
    // is dropped with it.
    free_document();
    platform = Platform{};
    std::memset(&canvas, 0, sizeof canvas);
    std::memset(&screen_buffer, 0, sizeof screen_buffer);
    std::memset(&glyph_atlas, 0, sizeof glyph_atlas);
    document = Document{};
    title_name = TitleName{};
    // Spelled out because the start value is not all zero: the last field begins at TRACK_HEIGHT.
    scroll_state = ScrollState{0, 0, 0, TRACK_HEIGHT};
    pointer_state = PointerState{};
}

File &add_file(const std::u16string &path, const std::string &contents) {
    // The returned reference stays good while other files are added, since a map does not move its
    // entries, but not past a reset.
    File &file = platform.files[path];
    file = File{};
    file.contents = contents;
    file.reported_size = contents.size();
    return file;
}

std::string call_log() {
    std::string out;
    for (const std::string &call : platform.calls) {
        if (!out.empty()) {
            out += ", ";
        }
        out += call;
    }
    return out;
}

} // namespace headless

using headless::platform;

void platform_raise_priority() {
    platform.calls.push_back("raise priority");
}

bool platform_create_window() {
    platform.calls.push_back("create window");
    return !platform.window_fails;
}

const char16_t *const *platform_command_line(int *count) {
    platform.calls.push_back("command line");
    if (platform.arguments.empty()) {
        // The count is left unwritten here, so a caller has to test for null before using it.
        return nullptr;
    }
    headless::argument_pointers.clear();
    for (const std::u16string &argument : platform.arguments) {
        headless::argument_pointers.push_back(argument.c_str());
    }
    *count = static_cast<int>(platform.arguments.size());
    return headless::argument_pointers.data();
}

void platform_paint_frame(const uint32_t *pixels) {
    // Only the address is compared; the pixels are not read. The log thus tells whether the
    // viewer's own screen buffer was shown.
    platform.calls.push_back(pixels == screen_buffer.pixels ? "paint screen buffer" : "paint");
}

void platform_dispatch_messages() {
    platform.calls.push_back("dispatch");
    // Calling an empty std::function would throw, so an unset hook is skipped.
    if (platform.on_dispatch) {
        platform.on_dispatch();
    }
}

void platform_sleep(int milliseconds) {
    platform.calls.push_back("sleep " + std::to_string(milliseconds));
    // Starting from 2, the first two sleeps count down to 0 and the third throws, leaving -1, so
    // later sleeps return normally. A negative start value is never decremented.
    if (platform.sleeps_before_exit >= 0 && platform.sleeps_before_exit-- == 0) {
        throw headless::ProcessExit{};
    }
}

void platform_close_window() {
    platform.calls.push_back("close window");
    if (platform.on_close_window) {
        platform.on_close_window();
    }
}

void platform_exit_process() {
    platform.calls.push_back("exit");
    // The throw also keeps the promise of [[noreturn]]: control never comes back to the caller.
    throw headless::ProcessExit{};
}

void *platform_allocate(size_t bytes) {
    // The number is taken whether or not the call succeeds, so just one allocation fails and the
    // next one works again.
    if (platform.allocations++ == platform.fail_allocation) {
        platform.calls.push_back("allocate fails");
        return nullptr;
    }
    void *block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) {
        ++platform.live_blocks;
        if (platform.poison >= 0) {
            // Fills the size asked for, not the size given to malloc, so a block of 0 bytes is
            // left untouched.
            std::memset(block, platform.poison, bytes);
        }
    }
    return block;
}

void platform_release(void *block) {
    if (block != nullptr) {
        --platform.live_blocks;
    }
    std::free(block);
}

bool platform_open_file(const char16_t *path, FileHandle *file) {
    auto found = platform.files.find(path);
    headless::File contents;
    // A file in memory hides one on disk with the same path.
    if (found != platform.files.end()) {
        contents = found->second;
    } else {
        std::string name;
        std::ifstream in;
        if (bytes_from_utf16(path, &name)) {
            in.open(name, std::ios::binary);
        }
        if (!in.is_open()) {
            platform.calls.push_back("open fails");
            return false;
        }
        std::ostringstream data;
        data << in.rdbuf();
        contents.contents = data.str();
        // For a disk file the size answered is the number of bytes actually read, and the failure
        // switches keep their defaults.
        contents.reported_size = contents.contents.size();
    }
    platform.calls.push_back("open");
    *file = new headless::OpenFile{contents};
    return true;
}

bool platform_file_size(FileHandle file, uint64_t *size) {
    const headless::File &contents = static_cast<headless::OpenFile *>(file)->file;
    platform.calls.push_back("size");
    if (!contents.size_known) {
        return false;
    }
    *size = contents.reported_size;
    return true;
}

bool platform_read_file(FileHandle file, void *into, uint32_t bytes, uint32_t *bytes_read) {
    const headless::File &contents = static_cast<headless::OpenFile *>(file)->file;
    platform.calls.push_back("read " + std::to_string(bytes));
    if (contents.read_fails) {
        *bytes_read = 0;
        return false;
    }
    const std::string &source =
        contents.shared_contents != nullptr ? *contents.shared_contents : contents.contents;
    // The count only shrinks from bytes, which is 32 bits wide, so the cast back below loses
    // nothing.
    size_t count = bytes;
    if (count > source.size()) {
        count = source.size();
    }
    if (count > contents.deliver) {
        count = contents.deliver;
    }
    std::memcpy(into, source.data(), count);
    *bytes_read = static_cast<uint32_t>(count);
    return true;
}

void platform_close_file(FileHandle file) {
    platform.calls.push_back("close");
    delete static_cast<headless::OpenFile *>(file);
}

int platform_worker_count() {
    return platform.workers;
}

// Above one worker, each work item runs on a thread of its own, as many at once as workers;
// where a thread cannot be had, the item runs here instead.
void platform_run_workers(int count, void (*work)(void *context, int index), void *context) {
    // Works in batches, each finished before the next starts: 5 items with 2 workers run as 0 and
    // 1, 2 and 3, then 4. The max keeps the step at 1 or more; with a step of 0 the loop would not
    // advance.
    for (int first = 0; first < count; first += std::max(platform.workers, 1)) {
        const int last = std::min(count, first + std::max(platform.workers, 1));
        std::vector<std::thread> threads;
        // Starts one past the batch's first item, which the calling thread does itself. With one
        // worker this loop is empty and no thread is made.
        for (int index = first + 1; index < last; ++index) {
            try {
                threads.emplace_back(work, context, index);
            } catch (const std::system_error &) {
                // Runs to its end before the loop goes on, so the remaining items of the batch
                // start later but none is lost.
                work(context, index);
            }
        }
        work(context, first);
        // Destroying a thread that was not joined ends the program, and callers rely on all work
        // being over on return.
        for (std::thread &thread : threads) {
            thread.join();
        }
    }
}

char16_t platform_path_separator() {
    return platform.path_separator;
}

void platform_show_wait_cursor() {
    platform.calls.push_back("wait cursor");
}

void platform_show_arrow_cursor() {
    platform.calls.push_back("arrow cursor");
}

void platform_show_error_box(const char16_t *text, const char16_t *caption) {
    // The caption is logged ahead of the text, the reverse of the parameters. Text that cannot be
    // converted appears as "?".
    platform.calls.push_back("error box " + headless::narrow(caption) + ": " +
                             headless::narrow(text));
}

void platform_take_capture() {
    platform.calls.push_back("take capture");
}

void platform_release_capture() {
    platform.calls.push_back("release capture");
}

void platform_start_window_move(int x, int y) {
    platform.calls.push_back("window move " + std::to_string(x) + "," + std::to_string(y));
}

void platform_bring_to_front() {
    platform.calls.push_back("bring to front");
}
