// fuzz: libFuzzer target for the whole viewer, headless, under AddressSanitizer and
// UndefinedBehaviorSanitizer. Each input is a command line with a file, then a sequence of the
// viewer's events (fuzz/events.h), handed one by one to a fresh session, each followed by its
// draw step, until the input is used up and Escape ends the viewer. After the start-up and
// after every event the rules of fuzz/invariants.h are checked, and so is the picture: the
// screen buffer shows the canvas, a window that copies only the rectangles each draw step
// reports shows the screen buffer, the text view shows the lines of a plain reading of the line
// rules (tests/support/line_rules.h) from top_line, the title bar the file's name and the
// position, the knob its place and look. The input begins with a byte for the command line (by
// its low three bits: 0..4 the program and the file, 5 one that cannot be split, 6 the program
// alone, 7 the program and the file twice; bit 4 set: titles end the folder part at '/', as on
// Linux) and the file (EventReader::command_line_file). Build with the fuzz preset, then:
//   build/fuzz/fuzz/viewer_fuzz fuzz/corpus/viewer_fuzz -max_len=4096
// A broken rule aborts, and libFuzzer saves the input as crash-<hash>.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/events.h"
#include "fuzz/invariants.h"
#include "fuzz/picture_checks.h"
#include "render/canvas.h"
#include "tests/support/document_text.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pictures.h"
#include "viewer/viewer.h"

namespace {

using fuzz::check;

constexpr int MOST_EVENTS = 400;
// Enough lines for the smallest knob (from 1636 lines on), few enough to read every file made
// from a count plainly.
constexpr uint32_t MOST_LINES = 2000;

struct Run {
    fake::Platform &platform;
    fake::Session session;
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
    // What a window shows that copies from the screen buffer only what each draw step reports.
    std::vector<uint32_t> window = std::vector<uint32_t>(CANVAS_WIDTH * SCREEN_HEIGHT, 0);

    Run(fake::Platform &platform, const uint8_t *data, size_t size)
        : platform(platform), session(platform), bytes(data, size),
          reader(bytes, MOST_LINES, session.viewer()) {}

    const Viewer &viewer() {
        return session.viewer();
    }

    // Copies what the draw steps since the last call changed into the window; their report.
    ScreenChange show_changes() {
        const ScreenChange changes = session.take_changes();
        const uint32_t *screen = viewer().screen.pixels;
        if (changes.whole) {
            std::copy(screen, screen + window.size(), window.begin());
        }
        for (int i = 0; i < changes.count; ++i) {
            const Rect &r = changes.rects[i];
            for (int y = first_window_row(r.y0); y <= last_window_row(r.y1); ++y) {
                std::copy(screen + y * CANVAS_WIDTH + r.x0, screen + y * CANVAS_WIDTH + r.x1 + 1,
                          window.begin() + y * CANVAS_WIDTH + r.x0);
            }
        }
        return changes;
    }

    void check_view() {
        const Viewer &v = viewer();
        fuzz::check_state(platform, v, model, reader.held());
        check(fake::screen_shows_canvas(v), "the screen shows the canvas");
        check(std::memcmp(window.data(), v.screen.pixels, sizeof v.screen.pixels) == 0,
              "the rectangles that the draw steps report hold every change of the screen");
        const int32_t count = v.document.line_count;
        const int32_t top = v.scroll.top_line;
        // Most events change neither what must be shown nor the picture: a picture once found
        // right is compared as it is.
        const bool as_verified = lines_version == verified.lines_version && top == verified.top &&
                                 count == verified.count && model.title == verified.title &&
                                 fuzz::shows_picture(v.canvas, verified.picture);
        bool current = as_verified;
        if (!current) {
            current = fuzz::text_view_shows(v.canvas, model.lines, top) &&
                      fuzz::title_bar_shows(v.canvas, model.title, count, top);
            if (current) {
                verified.lines_version = lines_version;
                verified.top = top;
                verified.count = count;
                verified.title = model.title;
                fuzz::take_picture(v.canvas, &verified.picture);
            }
        }
        check(current || (model.emptied && fuzz::shows_picture(v.canvas, kept)),
              "the text view and the title bar show the text from top_line");
        const fake::KnobShown knob = fake::knob_shown(v);
        check(knob.top == v.scroll.knob_top && knob.height == v.scroll.knob_height,
              "the knob is shown where it stands");
        check(knob.look == (v.pointer.knob_dragging ? fake::Look::Pressed : fake::Look::Normal),
              "the knob looks pressed while it is dragged");
    }

    // After a load: the model brought up to date and the document's first and last hundred
    // lines (all of a text of up to 200) compared with it.
    void settle(const fuzz::FileToLoad &file, size_t calls, const ScrollState &before,
                const fuzz::Picture &shown_before) {
        const bool was_emptied = model.emptied;
        switch (fuzz::settle_load(platform, file, model, calls, before)) {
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
        const Document &document = viewer().document;
        const int32_t count = static_cast<int32_t>(model.lines.size());
        check(document.line_count == count, "the document has the lines of the plain reading");
        const int32_t part = std::min(count, 100);
        check(fake::document_lines(document, 0, part) ==
                      std::vector<std::string>(model.lines.begin(), model.lines.begin() + part) &&
                  fake::document_lines(document, count - part, part) ==
                      std::vector<std::string>(model.lines.end() - part, model.lines.end()),
              "every line of the document is the line of the plain reading");
    }

    // Hands the event to the viewer and checks what follows; false once it has ended.
    bool send(const fuzz::Input &input) {
        const Event &event = input.event;
        const bool ending = fuzz::ends_viewer(event, viewer());
        const bool ticking = needs_tick(viewer());
        const size_t calls = platform.calls.size();
        const ScrollState before = viewer().scroll;
        // Only a load that can release the text needs the picture that stays on show.
        fuzz::Picture shown_before;
        if (event.kind == Event::Drop) {
            if (input.file.load == fuzz::Load::MarksFail ||
                input.file.load == fuzz::Load::LongLinesFail) {
                fuzz::take_picture(viewer().canvas, &shown_before);
            }
            fuzz::arrange_load(platform, input.file);
        }
        session.send(event);
        const std::vector<Effect> effects = session.take_effects();
        check(fuzz::has_end(effects) == ending,
              "the viewer ends on Escape and on a release on the close gadget, and only then");
        if (ending) {
            fuzz::check_ended(session);
            return false;
        }
        if (event.kind == Event::Drop) {
            settle(input.file, calls, before, shown_before);
            fuzz::check_drop_effects(input.file, effects);
        }
        const ScreenChange changes = show_changes();
        check(event.kind != Event::Tick || ticking || changes.empty(),
              "a tick while no arrow gadget repeats changes nothing");
        check_view();
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fake::Platform platform;
    {
        Run run(platform, data, size);
        const uint8_t shape = run.bytes.byte();
        fuzz::FileToLoad file;
        run.reader.command_line_file(&file);
        fuzz::arrange_load(platform, file);
        platform.separator = (shape & 0x10) != 0 ? u'/' : u'\\';
        const std::u16string path = fuzz::path_of(file);
        std::vector<std::u16string> arguments;
        if (shape % 8 <= 4) {
            arguments = {u"viewer.exe", path};
        } else if (shape % 8 == 6) {
            arguments = {u"viewer.exe"};
        } else if (shape % 8 == 7) {
            arguments = {u"viewer.exe", path, path};
        }
        const bool named = shape % 8 <= 4;

        run.session.start(arguments);
        const std::vector<Effect> effects = run.session.take_effects();
        check(!platform.calls.empty() && platform.calls[0] == "command line",
              "the start-up reads the command line");
        if (named) {
            run.settle(file, 1, ScrollState{0, 0, 0, TRACK_HEIGHT}, fuzz::Picture{});
            fuzz::check_effects(effects, fuzz::opening_effects(file),
                                "the start-up opens the file with the wait cursor, the error box "
                                "for a refused size and the arrow again");
        } else {
            check(platform.call_log() == "command line" && effects.empty(),
                  "without exactly one argument the start-up loads nothing");
            platform.fail_allocation = -1;
        }
        const ScreenChange first = run.show_changes();
        check(first.whole, "the start-up shows the whole window");
        run.check_view();

        fuzz::Input input;
        bool going = true;
        for (int n = 0; going && n < MOST_EVENTS && run.reader.next(&input); ++n) {
            for (int k = 0; going && k < input.times; ++k) {
                going = run.send(input);
            }
        }
        if (going) {
            input = fuzz::Input{};
            input.event.kind = Event::KeyDown;
            input.event.key = KEY_ESCAPE;
            check(!run.send(input), "Escape ends the viewer");
        }
    }
    check(platform.live_blocks == 0, "the text is released with the session");
    return 0;
}
