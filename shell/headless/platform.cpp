/*
 * Runs a viewer with no window, taking files from a map or from disk and keeping one ordered log.
 * A Session turns each input into an Event, delivers it to the viewer, then draws and adds up what
 * the drawing changed. The viewer's effects come back through carry_out, which logs them beside
 * the platform's own calls, so the log shows how the two interleave. Once an End effect has been
 * carried out, further events are ignored. The Session holds its Platform by reference, so the
 * Platform must outlive it.
 */
#include "shell/headless/platform.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "shell/shared/arguments.h"
#include "shell/shared/byte_paths.h"
#include "shell/shared/workers.h"
#include "base/platform.h"

namespace headless {

namespace {

// What a FileHandle points at. It holds a copy of the File made at opening, so later edits to the
// entry in files do not reach an open handle; a shared_contents string is only pointed to and must
// outlive the handle.
struct OpenFile {
    File file;
};

// For the call log, where no lone surrogate is expected.
std::string narrow(const char16_t *text) {
    std::string out;
    return bytes_from_utf16(text, &out) ? out : "?";
}

std::string number(int value) {
    return std::to_string(value);
}

} // namespace

File &Platform::add_file(const std::u16string &path, const std::string &contents) {
    File &file = files[path];
    // Adding a path again starts from fresh switches, so a read_fails or deliver set on the
    // earlier entry does not carry over.
    file = File{};
    file.contents = contents;
    file.reported_size = contents.size();
    return file;
}

std::string Platform::call_log() const {
    std::string out;
    for (const std::string &call : calls) {
        if (!out.empty()) {
            out += ", ";
        }
        out += call;
    }
    return out;
}

void *Platform::allocate(size_t bytes) {
    // The count rises on failures too. With fail_allocation at 2, calls 0 and 1 succeed, the third
    // fails and the fourth succeeds again; -1 matches no call.
    if (allocations++ == fail_allocation) {
        calls.push_back("allocate fails");
        return nullptr;
    }
    // malloc may answer null for 0 bytes, which a caller would take for a failed allocation, so at
    // least 1 is asked for.
    void *block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) {
        ++live_blocks;
        if (poison >= 0) {
            std::memset(block, poison, bytes);
        }
    }
    return block;
}

void Platform::release(void *block) {
    // Null was never counted by allocate, so counting it here would push live_blocks below the
    // true number.
    if (block != nullptr) {
        --live_blocks;
    }
    std::free(block);
}

bool Platform::open_file(const char16_t *path, FileHandle *file) {
    auto found = files.find(path);
    // reported_size has no default, so both the memory and the disk branch must set it before the
    // copy into the handle.
    File contents;
    if (found != files.end()) {
        contents = found->second;
    } else {
        std::string name;
        std::ifstream in;
        // A path that cannot be turned into bytes leaves the stream closed and so ends as "open
        // fails", like a file that is not there.
        if (bytes_from_utf16(path, &name)) {
            in.open(name, std::ios::binary);
        }
        if (!in.is_open()) {
            calls.push_back("open fails");
            return false;
        }
        std::ostringstream data;
        // The whole file is taken in now; size and read queries later work on this copy, not on
        // the disk.
        data << in.rdbuf();
        contents.contents = data.str();
        contents.reported_size = contents.contents.size();
    }
    calls.push_back("open");
    *file = new OpenFile{contents};
    return true;
}

bool Platform::file_size(FileHandle file, uint64_t *size) {
    const File &contents = static_cast<OpenFile *>(file)->file;
    // Logged before the switch is looked at, so a query that fails shows in the log as well.
    calls.push_back("size");
    if (!contents.size_known) {
        return false;
    }
    *size = contents.reported_size;
    return true;
}

// There is no read position: each call copies from the first byte. A short read still counts as
// success: with 10 bytes of contents, deliver at 4 and 8 asked for, count goes from 8 to 4 and the
// result is true.
bool Platform::read_file(FileHandle file, void *into, uint32_t bytes, uint32_t *bytes_read) {
    const File &contents = static_cast<OpenFile *>(file)->file;
    calls.push_back("read " + std::to_string(bytes));
    if (contents.read_fails) {
        *bytes_read = 0;
        return false;
    }
    const std::string &source =
        contents.shared_contents != nullptr ? *contents.shared_contents : contents.contents;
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

void Platform::close_file(FileHandle file) {
    calls.push_back("close");
    // The cast back is needed for the File's strings to be destroyed; a void pointer has no
    // destructor to run.
    delete static_cast<OpenFile *>(file);
}

int Platform::worker_count() {
    return workers;
}

// Above one worker, each work item runs on a thread of its own, as many at once as workers.
void Platform::run_workers(int count, void (*work)(void *context, int index), void *context) {
    run_on_threads(count, workers, work, context);
}

char16_t Platform::path_separator() {
    return separator;
}

Session::Session(Platform &platform) : platform_(platform), viewer_(make_viewer(platform)) {}

Session::~Session() {
    // After an End effect this is the second free_viewer on the same viewer, so that function has
    // to accept a repeated call.
    free_viewer(*viewer_);
}

void Session::start(const std::vector<std::u16string> &arguments) {
    platform_.calls.push_back("command line");
    const Arguments line(arguments);
    Event start{Event::Start};
    // An empty list is passed on as null, the sign of a command line that cannot be split. The
    // Arguments object stays in scope until send returns, as the path may point into it.
    start.path = startup_file(line.count(), arguments.empty() ? nullptr : line.pointers());
    send(start);
}

void Session::start_with_file(const std::u16string &path) {
    start({u"viewer.exe", path});
}

void Session::send(const Event &event) {
    if (ended_) {
        return;
    }
    deliver(*viewer_, event, *this);
    // This also follows the event that ended the session, because ended_ is tested only on entry;
    // the Viewer object itself lives until the Session is destroyed.
    changes_.add(draw(*viewer_));
}

void Session::key_down(int key) {
    Event event{Event::KeyDown};
    event.key = key;
    send(event);
}

void Session::key_up(int key) {
    Event event{Event::KeyUp};
    event.key = key;
    send(event);
}

void Session::wheel(int16_t delta) {
    Event event{Event::Wheel};
    event.delta = delta;
    send(event);
}

namespace {

Event pointer_event(Event::Kind kind, int16_t x, int16_t y) {
    Event event{kind};
    event.x = x;
    event.y = y;
    return event;
}

} // namespace

void Session::press(int16_t x, int16_t y) {
    send(pointer_event(Event::ButtonDown, x, y));
}

void Session::move(int16_t x, int16_t y) {
    send(pointer_event(Event::Move, x, y));
}

void Session::release(int16_t x, int16_t y) {
    send(pointer_event(Event::ButtonUp, x, y));
}

void Session::activate() {
    send(Event{Event::Activate});
}

void Session::drop(const char16_t *path) {
    Event event{Event::Drop};
    event.path = path;
    send(event);
}

void Session::paint() {
    send(Event{Event::Paint});
}

void Session::close() {
    send(Event{Event::Close});
}

void Session::ticks(int count) {
    // Every tick is a full send with its own draw. If one of them ends the session, the rest do
    // nothing.
    for (int n = 0; n < count; ++n) {
        send(Event{Event::Tick});
    }
}

ScreenChange Session::take_changes() {
    const ScreenChange changes = changes_;
    changes_ = ScreenChange{};
    return changes;
}

std::vector<Effect> Session::take_effects() {
    std::vector<Effect> effects;
    // The swap hands over the list and leaves effects_ empty for the next call.
    effects.swap(effects_);
    return effects;
}

void Session::carry_out(const Effect &effect) {
    // Recorded before it is acted on, so End is also found by take_effects.
    effects_.push_back(effect);
    switch (effect.kind) {
    case Effect::TakeCapture:
        platform_.calls.push_back("take capture");
        break;
    case Effect::ReleaseCapture:
        platform_.calls.push_back("release capture");
        break;
    case Effect::StartWindowMove:
        platform_.calls.push_back("window move " + number(effect.x) + "," + number(effect.y));
        break;
    case Effect::BringToFront:
        platform_.calls.push_back("bring to front");
        break;
    case Effect::WaitCursor:
        platform_.calls.push_back("wait cursor");
        break;
    case Effect::ArrowCursor:
        platform_.calls.push_back("arrow cursor");
        break;
    case Effect::ErrorBox:
        platform_.calls.push_back("error box " + narrow(effect.caption) + ": " +
                                  narrow(effect.text));
        break;
    case Effect::Copy:
        platform_.calls.push_back("copy " + narrow(effect.text));
        break;
    case Effect::End:
        platform_.calls.push_back("end");
        free_viewer(*viewer_);
        ended_ = true;
        break;
    }
}

} // namespace headless
