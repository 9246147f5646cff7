// The rules the input and viewer fuzz targets check after every event: the view position, the
// knob, the pointer state, the title name and the blocks held.
#pragma once

#include <cstring>

#include "document/document.h"
#include "fuzz/events.h"
#include "viewer/scroll.h"
#include "tests/support/fake_platform.h"
#include "viewer/viewer.h"

namespace fuzz {

struct Knob {
    int top;
    int height;
};

// The knob for a view of line_count lines from top_line: the whole track while every line fits;
// otherwise 6540 / line_count rows (30 of the track's 218 rows for each line), at least
// MIN_KNOB_HEIGHT, standing as far down the rest of the track as top_line is toward the last
// page, rounded down.
inline Knob knob_rule(int64_t line_count, int64_t top_line) {
    if (line_count <= TEXT_ROWS) {
        return {0, TRACK_HEIGHT};
    }
    const int64_t height =
        std::max<int64_t>(TEXT_ROWS * TRACK_HEIGHT / line_count, MIN_KNOB_HEIGHT);
    const int64_t top = (TRACK_HEIGHT - height) * top_line / (line_count - TEXT_ROWS);
    return {static_cast<int>(top), static_cast<int>(height)};
}

// held: the left button as the event reader's model has it.
inline void check_state(const fake::Platform &platform, const Viewer &viewer, const Model &model,
                        bool held) {
    const Document &document = viewer.document;
    const ScrollState &s = viewer.scroll;
    const int32_t count = document.line_count;

    // The text held, and no more blocks than it needs.
    check((document.data != nullptr) == model.has_text,
          "the text of the last good load is held, none after a load that released it");
    check((count > 0) == (document.data != nullptr), "a text has a line");
    check(platform.live_blocks == (document.data == nullptr         ? 0
                                   : document.long_lines != nullptr ? 3
                                                                    : 2),
          "the blocks held are the text's");

    // The view position.
    check(s.top_line >= 0, "top_line >= 0");
    check(s.top_line <= std::max(0, count - TEXT_ROWS), "top_line <= max(0, line_count - 30)");
    if (count > TEXT_ROWS) {
        check(s.max_top_line == count - TEXT_ROWS, "max_top_line is line_count - 30");
    }

    // The knob: inside the track, at least MIN_KNOB_HEIGHT rows, where the rule puts it (or,
    // with no text after a failed load, where it stood before).
    check(s.knob_top >= 0, "knob_top >= 0");
    check(s.knob_height >= MIN_KNOB_HEIGHT, "knob_height >= MIN_KNOB_HEIGHT");
    check(s.knob_top + s.knob_height <= TRACK_HEIGHT, "knob_top + knob_height <= TRACK_HEIGHT");
    const Knob rule = knob_rule(count, s.top_line);
    const bool as_rule = s.knob_top == rule.top && s.knob_height == rule.height;
    const bool as_kept = model.emptied && s.knob_top == model.kept.knob_top &&
                         s.knob_height == model.kept.knob_height;
    check(as_rule || as_kept, "the knob stands where the rule puts it");

    // The pointer: at most one gadget holds the button, only while it is down; an arrow repeats
    // only while it is pressed.
    const PointerState &p = viewer.pointer;
    const int holders = p.close_pressed + p.knob_dragging + p.up_pressed + p.down_pressed;
    check(holders <= 1, "at most one gadget holds the button");
    check(holders == 0 || held, "no gadget holds the button once it is up");
    check(!p.up_repeat || p.up_pressed, "the up arrow repeats only while pressed");
    check(!p.down_repeat || p.down_pressed, "the down arrow repeats only while pressed");

    // The title name: the base name of the last file shown.
    const TitleName &title = viewer.title_name;
    check(std::memchr(title.text, 0, sizeof title.text) != nullptr && model.title == title.text,
          "the title name is the base name of the file shown");
}

} // namespace fuzz
