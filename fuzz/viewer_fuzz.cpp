// fuzz: libFuzzer target for the whole viewer, headless on the fake platform, under
// AddressSanitizer and UndefinedBehaviorSanitizer. Each input is a command line with a file,
// then a sequence of input events (fuzz/events.h) that the frame loop of viewer_main receives
// from the message dispatch, frame by frame, until the input is used up and Escape ends the
// viewer. After the start-up and after every event and auto-repeat step the rules of
// fuzz/invariants.h are checked, and so is the picture: the screen buffer shows the canvas, the
// text view shows the lines of a plain reading of the line rules (tests/support/line_rules.h)
// from top_line, the title bar the file's name and the position, the knob its place and look.
// The input begins with a byte for the command line (0xFF: the window cannot be made; else
// by its low three bits: 0..4 the program and the file, 5 none at all, 6 the program alone,
// 7 the program and the file twice; bit 4 set: titles end the folder part at '/', as on Linux) and
// the file (EventReader::command_line_file). Build with the fuzz preset, then:
//   build/fuzz/fuzz/viewer_fuzz fuzz/corpus/viewer_fuzz -max_len=4096
// A broken rule aborts, and libFuzzer saves the input as crash-<hash>.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/events.h"
#include "fuzz/invariants.h"
#include "fuzz/picture_checks.h"
#include "interaction/input.h"
#include "render/canvas.h"
#include "render/font.h"
#include "shell/viewer.h"
#include "tests/support/document_text.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pictures.h"

namespace {

using fuzz::check;

constexpr int MOST_EVENTS = 400;
// Enough lines for the smallest knob (from 1636 lines on), few enough to read every file made
// from a count plainly.
constexpr uint32_t MOST_LINES = 2000;

struct Run {
    fuzz::Bytes bytes;
    fuzz::EventReader reader;
    fuzz::Model model;
    fuzz::Picture kept;         // the picture left on show when a failed load released the text
    uint64_t lines_version = 0; // counts the changes of model.lines
    struct Verified {
        uint64_t lines_version = ~uint64_t{0};
        int32_t top = -1;
        int32_t count = -1;
        std::string title;
        fuzz::Picture picture;
    } verified; // the last picture found right, and what it shows
    int events = 0;
    int frames_to_skip = 0;
    bool ending = false; // the event on hand must end the viewer

    Run(const uint8_t *data, size_t size) : bytes(data, size), reader(bytes, MOST_LINES) {}

    void check_view() {
        fuzz::check_state(model, reader.held());
        check(fake::screen_shows_canvas(), "the screen shows the canvas");
        const int32_t count = document.line_count;
        const int32_t top = scroll_state.top_line;
        // Most events change neither what must be shown nor the picture: a picture once found
        // right is compared as it is.
        const bool as_verified = lines_version == verified.lines_version && top == verified.top &&
                                 count == verified.count && model.title == verified.title &&
                                 fuzz::shows_picture(verified.picture);
        bool current = as_verified;
        if (!current) {
            current = fuzz::text_view_shows(model.lines, top) &&
                      fuzz::title_bar_shows(model.title, count, top);
            if (current) {
                verified.lines_version = lines_version;
                verified.top = top;
                verified.count = count;
                verified.title = model.title;
                fuzz::take_picture(&verified.picture);
            }
        }
        check(current || (model.emptied && fuzz::shows_picture(kept)),
              "the text view and the title bar show the text from top_line");
        const fake::KnobShown knob = fake::knob_shown();
        check(knob.top == scroll_state.knob_top && knob.height == scroll_state.knob_height,
              "the knob is shown where it stands");
        check(knob.look == (pointer_state.knob_dragging ? fake::Look::Pressed : fake::Look::Normal),
              "the knob looks pressed while it is dragged");
    }

    // After a load: the model brought up to date and the document's first and last hundred
    // lines (all of a text of up to 200) compared with it.
    void settle(const fuzz::Event &event, size_t calls, const ScrollState &before,
                const fuzz::Picture &shown_before) {
        const bool was_emptied = model.emptied;
        switch (fuzz::settle_load(event, model, calls, before)) {
        case fuzz::Outcome::Shown:
            model.lines = fuzz::plain_lines(model.text);
            ++lines_version;
            break;
        case fuzz::Outcome::Emptied:
            if (!was_emptied) {
                kept = shown_before;
            }
            model.lines.clear();
            ++lines_version;
            break;
        case fuzz::Outcome::Unchanged:
            break;
        }
        const int32_t count = static_cast<int32_t>(model.lines.size());
        check(document.line_count == count, "the document has the lines of the plain reading");
        const int32_t part = std::min(count, 100);
        check(fake::document_lines(0, part) ==
                      std::vector<std::string>(model.lines.begin(), model.lines.begin() + part) &&
                  fake::document_lines(count - part, part) ==
                      std::vector<std::string>(model.lines.end() - part, model.lines.end()),
              "every line of the document is the line of the plain reading");
    }

    void run_event(const fuzz::Event &event) {
        if (fuzz::deliver_input(event)) {
            return;
        }
        switch (event.kind) {
        case fuzz::Kind::Drop: {
            const size_t calls = fake::platform.calls.size();
            const ScrollState before = scroll_state;
            // Only a load that can release the text needs the picture that stays on show.
            fuzz::Picture shown_before;
            if (event.load == fuzz::Load::MarksFail || event.load == fuzz::Load::LongLinesFail) {
                fuzz::take_picture(&shown_before);
            }
            handle_drop(fuzz::arrange_load(event));
            settle(event, calls, before, shown_before);
            break;
        }
        default: // delivered above; frames are the loop's own
            break;
        }
    }

    // The messages of one frame: events up to the next Frames event; Escape once the input is
    // used up.
    void dispatch() {
        check_view();
        if (frames_to_skip > 0) {
            --frames_to_skip;
            return;
        }
        fuzz::Event event;
        for (;;) {
            if (events++ >= MOST_EVENTS || !reader.next(&event)) {
                event = fuzz::Event{};
                event.kind = fuzz::Kind::KeyDown;
                event.key = KEY_ESCAPE;
            }
            if (event.kind == fuzz::Kind::Frames) {
                frames_to_skip = event.frames - 1;
                return;
            }
            ending = fuzz::ends_viewer(event);
            run_event(event);
            check(!ending, "Escape and a release on the close gadget end the viewer");
            check_view();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fake::reset();
    Run run(data, size);
    const uint8_t shape = run.bytes.byte();
    fuzz::Event file;
    run.reader.command_line_file(&file);
    const char16_t *path = fuzz::arrange_load(file);
    const bool window_fails = shape == 0xFF;
    fake::platform.path_separator = (shape & 0x10) != 0 ? u'/' : u'\\';
    fake::platform.window_fails = window_fails;
    if (shape % 8 <= 4) {
        fake::platform.arguments = {u"viewer.exe", path};
    } else if (shape % 8 == 6) {
        fake::platform.arguments = {u"viewer.exe"};
    } else if (shape % 8 == 7) {
        fake::platform.arguments = {u"viewer.exe", path, path};
    }
    const bool named = shape % 8 <= 4 && !window_fails;

    // The start-up has run, and the command-line file is loaded, by the first dispatch.
    bool started = false;
    fake::platform.on_dispatch = [&] {
        if (!started) {
            started = true;
            const auto &calls = fake::platform.calls;
            const size_t after_command_line =
                std::find(calls.begin(), calls.end(), "command line") - calls.begin() + 1;
            check(after_command_line <= calls.size(), "the start-up reads the command line");
            if (named) {
                run.settle(file, after_command_line, ScrollState{0, 0, 0, TRACK_HEIGHT},
                           fuzz::Picture{});
            } else {
                check(calls[after_command_line] == "paint screen buffer",
                      "without exactly one argument the start-up loads nothing");
                fake::platform.fail_allocation = -1;
            }
        }
        run.dispatch();
    };
    try {
        const int result = viewer_main();
        check(window_fails && result == 0, "viewer_main returns only when there is no window");
        check(fake::call_log() == "raise priority, create window",
              "without a window nothing else runs");
    } catch (const fake::ProcessExit &) {
        check(!window_fails, "without a window the viewer returns");
        check(run.ending, "only Escape and a release on the close gadget end the viewer");
        const auto &calls = fake::platform.calls;
        check(calls.size() >= 2 && calls[calls.size() - 2] == "close window",
              "the window is closed before the end");
        check(fake::platform.live_blocks == 0, "the text is released at the end");
    }
    fake::platform.on_dispatch = nullptr;
    fake::reset();
    return 0;
}
