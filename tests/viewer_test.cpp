// The viewer run from its start-up to its end in a headless session: what the start-up loads
// and shows, the frames of a held arrow gadget, and the end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "render/canvas.h"
#include "render/font.h"
#include "base/layout.h"
#include "viewer/viewer.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pictures.h"
#include "tests/support/window_pictures.h"

namespace {

using fake::shown;

// Every pixel of the title bar's text area as the window shows it: the text in the font's ink
// on blue, blue after it.
void expect_title(const Viewer &viewer, const char *text) {
    const int length = static_cast<int>(std::strlen(text));
    for (int y = 1; y <= 8; ++y) {
        for (int x = 31; x <= 659; ++x) {
            uint32_t expected = COLOR_BLUE;
            const int k = (x - 31) / 8;
            if (k < length) {
                const uint8_t glyph = static_cast<uint8_t>(text[k]);
                if (fake::glyph_ink(glyph, y - 1, (x - 31) % 8)) {
                    expected = COLOR_BLACK;
                }
            }
            ASSERT_EQ(shown(viewer, x, y), expected) << "x " << x << " y " << y;
        }
    }
}

// The files of a start-up: a.txt of 100 lines.
void files_for_start_up(fake::Platform &platform) {
    platform.add_file(u"a.txt", fake::text_of_lines(100));
}

std::string read_of_a() {
    return "read " + std::to_string(fake::text_of_lines(100).size());
}

} // namespace

TEST(Viewer, StartUpWithOneArgumentLoadsItAfterTheCommandLine) {
    fake::Platform platform;
    files_for_start_up(platform);
    fake::Session session(platform);
    session.start({u"viewer.exe", u"a.txt"});
    EXPECT_EQ(platform.call_log(),
              "command line, wait cursor, open, size, " + read_of_a() + ", close, arrow cursor");
    const Viewer &viewer = session.viewer();
    EXPECT_EQ(viewer.document.line_count, 100);
    EXPECT_STREQ(viewer.title_name.text, "a.txt");
    EXPECT_EQ(viewer.scroll.top_line, 0);
    EXPECT_FALSE(session.ended());
    EXPECT_TRUE(session.take_changes().whole);
    EXPECT_TRUE(fake::screen_shows_canvas(viewer));
}

TEST(Viewer, StartUpLoadsNothingUnlessThereIsExactlyOneArgument) {
    const std::vector<std::vector<std::u16string>> command_lines = {
        {},                                         // cannot be split
        {u"viewer.exe"},                            // no argument
        {u"viewer.exe", u"a.txt", u"a.txt"},        // two
        {u"viewer.exe", u"a.txt", u"a.txt", u"b"}}; // three
    for (const auto &arguments : command_lines) {
        SCOPED_TRACE(arguments.size());
        fake::Platform platform;
        files_for_start_up(platform);
        fake::Session session(platform);
        session.start(arguments);
        EXPECT_EQ(platform.call_log(), "command line");
        const Viewer &viewer = session.viewer();
        EXPECT_EQ(viewer.document.line_count, 0);
        EXPECT_EQ(viewer.title_name.text[0], 0);
        expect_title(viewer, fake::DEFAULT_TITLE);
        EXPECT_TRUE(fake::screen_is_kept_picture(viewer, "startup"));
    }
}

TEST(Viewer, FirstPictureWithoutAFile) {
    fake::Platform platform;
    files_for_start_up(platform);
    fake::Session session(platform);
    session.start({u"viewer.exe"});
    const Viewer &viewer = session.viewer();

    expect_title(viewer, fake::DEFAULT_TITLE);
    for (int y = 11; y <= 250; ++y) {
        for (int x = 4; x <= 644; ++x) {
            ASSERT_EQ(shown(viewer, x, y), COLOR_GREY) << "x " << x << " y " << y;
        }
    }
    EXPECT_EQ(viewer.scroll.knob_top, 0);
    EXPECT_EQ(viewer.scroll.knob_height, 218);
    const fake::KnobShown knob = fake::knob_shown(viewer);
    EXPECT_EQ(knob.top, 0);
    EXPECT_EQ(knob.height, 218);
    EXPECT_EQ(knob.look, fake::Look::Normal);
    // The gadgets in their normal look: white top-left corners.
    EXPECT_EQ(shown(viewer, 0, 0), COLOR_WHITE);
    EXPECT_EQ(shown(viewer, 9, 5), COLOR_WHITE);
    EXPECT_EQ(shown(viewer, 645, 231), COLOR_WHITE);
    EXPECT_EQ(shown(viewer, 645, 242), COLOR_WHITE);
    EXPECT_TRUE(session.take_changes().whole);
    EXPECT_TRUE(fake::screen_shows_canvas(viewer));
    EXPECT_FALSE(needs_tick(viewer));
}

// While an arrow gadget repeats, every frame moves the view a line, the up gadget before the
// down one; without one no frame is asked for and a frame changes nothing.
TEST(Viewer, AFrameRepeatsAHeldArrowGadget) {
    fake::Platform platform;
    struct Case {
        bool up_repeat, down_repeat;
        int top_line_after;
    };
    const Case cases[] = {{false, false, 10}, {true, false, 9}, {false, true, 11}, {true, true, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.up_repeat << c.down_repeat);
        files_for_start_up(platform);
        fake::Session session(platform);
        session.start({u"viewer.exe", u"a.txt"});
        Viewer &viewer = session.viewer();
        viewer.scroll.top_line = 10;
        viewer.pointer.up_repeat = c.up_repeat;
        viewer.pointer.down_repeat = c.down_repeat;
        EXPECT_EQ(needs_tick(viewer), c.up_repeat || c.down_repeat);
        session.take_changes();
        platform.calls.clear();

        session.ticks(1);
        EXPECT_EQ(platform.call_log(), "");
        EXPECT_EQ(viewer.scroll.top_line, c.top_line_after);
        EXPECT_EQ(session.take_changes().empty(), c.top_line_after == 10);
        EXPECT_TRUE(fake::screen_shows_canvas(viewer));
    }
}

// Escape and a close request end the viewer: the text is released at once, the session ends.
TEST(Viewer, TheEndReleasesTheText) {
    fake::Platform platform;
    struct Case {
        const char *name;
        bool file; // shown when the viewer ends
        void (*end)(fake::Session &session);
    };
    const Case cases[] = {
        {"Escape", true, [](fake::Session &session) { session.key_down(KEY_ESCAPE); }},
        {"close request", true, [](fake::Session &session) { session.close(); }},
        // With no text there is nothing to release, and nothing is released twice.
        {"Escape, no file", false, [](fake::Session &session) { session.key_down(KEY_ESCAPE); }},
        {"close request, no file", false, [](fake::Session &session) { session.close(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        files_for_start_up(platform);
        fake::Session session(platform);
        if (c.file) {
            session.start({u"viewer.exe", u"a.txt"});
            session.key_down(KEY_PAGE_DOWN);
            ASSERT_EQ(session.viewer().scroll.top_line, 30);
            ASSERT_EQ(platform.live_blocks, 2);
        } else {
            session.start({u"viewer.exe"});
            ASSERT_EQ(platform.live_blocks, 0);
        }
        session.take_effects();
        platform.calls.clear();

        c.end(session);
        EXPECT_EQ(platform.call_log(), "end");
        const std::vector<Effect> effects = session.take_effects();
        ASSERT_EQ(effects.size(), 1u);
        EXPECT_EQ(effects[0].kind, Effect::End);
        EXPECT_TRUE(session.ended());
        const Viewer &viewer = session.viewer();
        EXPECT_EQ(viewer.document.data, nullptr);
        EXPECT_EQ(viewer.document.line_count, 0);
        EXPECT_EQ(viewer.scroll.top_line, 0);
        EXPECT_EQ(platform.live_blocks, 0);
    }
}

TEST(Viewer, TheWindowIsCentredWhereItFitsAndStartsAtTheEdgeWhereNot) {
    // Centred: as much room before the window as after it, the odd pixel after. Where the
    // window is larger than the screen its top left corner stays on the screen.
    struct Case {
        int screen, window, origin;
    };
    const Case cases[] = {{800, 663, 68},   {600, 506, 47},  {663, 663, 0}, {664, 663, 0},
                          {1920, 663, 628}, {640, 663, 0},   {505, 506, 0}, {480, 506, 0},
                          {1200, 1012, 94}, {1000, 1326, 0}, {0, 663, 0}};
    for (const Case &c : cases) {
        const int origin = on_screen_origin(c.screen, c.window);
        EXPECT_EQ(origin, c.origin) << c.screen << " " << c.window;
        EXPECT_GE(origin, 0);
        if (c.window <= c.screen) {
            const int after = c.screen - c.window - origin;
            EXPECT_TRUE(after == origin || after == origin + 1) << c.screen << " " << c.window;
        }
    }
}
