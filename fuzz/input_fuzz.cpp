// fuzz: libFuzzer target for the viewer's handling of input (viewer/viewer.h, viewer/input.cpp)
// after the start-up, headless. Each input is a sequence of keys, wheel notches, presses, moves and
// releases of the left button anywhere, activation changes, drops of files and runs of frames,
// read as fuzz/events.h describes, each handed to a fresh session as the viewer's events. After
// every event the view position, the knob, the pointer state and the title name are checked
// against their rules (fuzz/invariants.h); Escape and a release on the close gadget must end the
// viewer, and nothing else may. Build with the fuzz preset, then:
//   build/fuzz/fuzz/input_fuzz fuzz/corpus/input_fuzz -max_len=4096
// A broken rule aborts, and libFuzzer saves the input as crash-<hash>.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/events.h"
#include "fuzz/invariants.h"
#include "tests/support/fake_platform.h"
#include "viewer/viewer.h"

namespace {

// Enough for every drag, scroll and load of a long sequence, few enough to keep runs quick.
constexpr int MOST_EVENTS = 1000;
// Files up to 2^24 lines, where the knob's products outgrow 32 bits.
constexpr uint32_t MOST_LINES = 1u << 24;

// Hands the input to the viewer and checks the rules after each of its events; false once the
// viewer has ended.
bool run_input(fake::Session &session, const fuzz::Input &input, fuzz::Model &model,
               const fuzz::EventReader &reader) {
    const Viewer &viewer = session.viewer();
    for (int n = 0; n < input.times; ++n) {
        const bool ends = fuzz::ends_viewer(input.event, viewer);
        fake::Platform &platform = session.platform();
        const size_t calls = platform.calls.size();
        const ScrollState before = viewer.scroll;
        if (input.event.kind == Event::Drop) {
            fuzz::arrange_load(platform, input.file);
        }
        session.send(input.event);
        const std::vector<Effect> effects = session.take_effects();
        fuzz::check(
            fuzz::has_end(effects) == ends,
            "the viewer ends on Escape and on a release on the close gadget, and only then");
        if (ends) {
            fuzz::check_ended(session);
            return false;
        }
        if (input.event.kind == Event::Drop) {
            fuzz::settle_load(platform, input.file, model, calls, before);
            fuzz::check_drop_effects(input.file, effects);
        }
        fuzz::check_state(platform, viewer, model, reader.held());
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fake::Platform platform;
    {
        fake::Session session(platform);
        session.start({u"viewer.exe"});
        fuzz::Bytes bytes(data, size);
        fuzz::EventReader reader(bytes, MOST_LINES, session.viewer());
        fuzz::Model model;
        fuzz::check(session.take_effects().empty(), "a start-up without a file has no effects");
        fuzz::check_state(platform, session.viewer(), model, reader.held());

        fuzz::Input input;
        for (int n = 0; n < MOST_EVENTS && reader.next(&input); ++n) {
            if (!run_input(session, input, model, reader)) {
                break;
            }
        }
    }
    fuzz::check(platform.live_blocks == 0, "the text is released with the session");
    return 0;
}
