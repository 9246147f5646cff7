// fuzz: libFuzzer target for the input handlers (interaction/input.h) after the start-up, on the
// fake platform. Each input is a sequence of keys, wheel notches, presses, moves and releases of
// the left button anywhere, activation changes, drops of files and auto-repeat steps, read as
// fuzz/events.h describes. After every event the view position, the knob, the pointer state and
// the title name are checked against their rules (fuzz/invariants.h); Escape and a release on
// the close gadget must end the viewer, and nothing else may. Build with the fuzz preset, then:
//   build/fuzz/fuzz/input_fuzz fuzz/corpus/input_fuzz -max_len=4096
// A broken rule aborts, and libFuzzer saves the input as crash-<hash>.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/events.h"
#include "fuzz/invariants.h"
#include "interaction/input.h"
#include "shell/viewer.h"
#include "tests/support/fake_platform.h"

namespace {

// Enough for every drag, scroll and load of a long sequence, few enough to keep runs quick.
constexpr int MOST_EVENTS = 1000;
// Files up to 2^24 lines, where the knob's products outgrow 32 bits.
constexpr uint32_t MOST_LINES = 1u << 24;

void run_event(const fuzz::Event &event, fuzz::Model &model, const fuzz::EventReader &reader) {
    if (fuzz::deliver_input(event)) {
        return;
    }
    switch (event.kind) {
    case fuzz::Kind::Drop: {
        const size_t calls = fake::platform.calls.size();
        const ScrollState before = scroll_state;
        handle_drop(fuzz::arrange_load(event));
        fuzz::settle_load(event, model, calls, before);
        fuzz::check(fake::platform.calls.back() == "bring to front",
                    "a drop brings the window to the front");
        break;
    }
    case fuzz::Kind::Frames:
        for (int i = 0; i < event.frames; ++i) {
            auto_repeat_step();
            fuzz::check_state(model, reader.held());
        }
        break;
    default: // delivered above
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fake::reset();
    fake::platform.arguments = {u"viewer.exe"};
    fuzz::check(start_viewer(), "the viewer starts");
    fuzz::Bytes bytes(data, size);
    fuzz::EventReader reader(bytes, MOST_LINES);
    fuzz::Model model;
    fuzz::check_state(model, reader.held());

    fuzz::Event event;
    for (int n = 0; n < MOST_EVENTS && reader.next(&event); ++n) {
        const bool ends = fuzz::ends_viewer(event);
        try {
            run_event(event, model, reader);
        } catch (const fake::ProcessExit &) {
            fuzz::check(ends, "only Escape and a release on the close gadget end the viewer");
            const auto &calls = fake::platform.calls;
            fuzz::check(calls.size() >= 2 && calls[calls.size() - 2] == "close window",
                        "the window is closed before the end");
            fuzz::check(fake::platform.live_blocks == 0, "the text is released at the end");
            break;
        }
        fuzz::check(!ends, "Escape and a release on the close gadget end the viewer");
        fuzz::check_state(model, reader.held());
    }
    fake::reset();
    return 0;
}
