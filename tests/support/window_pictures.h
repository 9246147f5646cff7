// The kept pictures of the window, tests/pictures/NAME.png. Each is what the viewer shows after
// its start-up with a file (or none) and a list of input events: made by render_events, the
// snapshot tool's run, and looked at before it was kept. A test compares the screen buffer with
// one pixel for pixel; on a difference it writes the picture it got and a picture of the
// difference into the build's failed-pictures folder and names them in its message.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/pictures.h"
#include "tools/render_events.h"

namespace fake {

struct Scene {
    const char *name;                // the picture is tests/pictures/NAME.png
    const char *shows;               // what a reader sees in it
    std::optional<std::string> file; // the bytes of NAME.txt, named on the command line
    std::vector<std::string> events; // as the snapshot tool takes them
};

// Every kept picture, in the order a newcomer would look at them.
const std::vector<Scene> &scenes();

// Runs the scene in the session: afterwards its screen buffer shows it.
snapshot::Outcome show(const Scene &scene, headless::Session &session);

// The kept picture as screen-buffer words, 0x00RRGGBB, 663 x 506, top row first; empty when
// it cannot be read.
Picture kept_picture(const std::string &name);

// The screen buffer shows the kept picture, pixel for pixel (the top byte of a word is never
// shown and is not compared).
::testing::AssertionResult screen_is_kept_picture(const Viewer &viewer, const std::string &name);

// The two pictures of the canvas (663 wide) are the same; else names the first pixel that
// differs and how many do.
::testing::AssertionResult same_canvas(const Picture &got, const Picture &want);

// The file of the "every-byte" scene: 16 lines, glyph g in line g / 16 at cell 2 * (g % 16),
// a space after each; TAB, LF and CR, which are never shown, are spaces there.
std::string every_byte_text();

void PrintTo(const Scene &scene, std::ostream *out);

} // namespace fake
