#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "interaction/input.h"
#include "render/canvas.h"
#include "render/font.h"
#include "shell/viewer.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pictures.h"

namespace {

uint32_t at(int x, int y) {
    return canvas.pixels[y * 663 + x];
}

// Every pixel of the title bar's text area: the text in the font's ink on blue, blue after it.
void expect_title(const char *text) {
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
            ASSERT_EQ(at(x, y), expected) << "x " << x << " y " << y;
        }
    }
}

void start_with_arguments(std::vector<std::u16string> arguments) {
    fake::reset();
    fake::add_file(u"a.txt", fake::text_of_lines(100));
    fake::platform.arguments = std::move(arguments);
    ASSERT_TRUE(start_viewer());
}

const char *const START_UP = "raise priority, create window, command line";

} // namespace

TEST(Viewer, StartUpWithOneArgumentLoadsItAfterTheCommandLine) {
    start_with_arguments({u"viewer.exe", u"a.txt"});
    const std::string read = "read " + std::to_string(fake::text_of_lines(100).size());
    EXPECT_EQ(fake::call_log(), std::string(START_UP) + ", wait cursor, open, size, " + read +
                                    ", close, arrow cursor");
    EXPECT_EQ(document.line_count, 100);
    EXPECT_STREQ(title_name.text, "a.txt");
    EXPECT_TRUE(fake::screen_shows_canvas());
}

TEST(Viewer, StartUpLoadsNothingUnlessThereIsExactlyOneArgument) {
    const std::vector<std::vector<std::u16string>> command_lines = {
        {},                                         // cannot be split
        {u"viewer.exe"},                            // no argument
        {u"viewer.exe", u"a.txt", u"a.txt"},        // two
        {u"viewer.exe", u"a.txt", u"a.txt", u"b"}}; // three
    for (const auto &arguments : command_lines) {
        SCOPED_TRACE(arguments.size());
        start_with_arguments(arguments);
        EXPECT_EQ(fake::call_log(), START_UP);
        EXPECT_EQ(document.line_count, 0);
        EXPECT_EQ(title_name.text[0], 0);
        expect_title(fake::DEFAULT_TITLE);
    }
}

TEST(Viewer, NoWindowMeansNothingElseRuns) {
    fake::reset();
    fake::add_file(u"a.txt", fake::text_of_lines(100));
    fake::platform.arguments = {u"viewer.exe", u"a.txt"};
    fake::platform.window_fails = true;
    for (int i = 0; i < CANVAS_WIDTH * CANVAS_HEIGHT; ++i) {
        canvas.pixels[i] = 0x5A000000u | static_cast<uint32_t>(i);
    }
    const std::vector<uint32_t> before(canvas.pixels, canvas.pixels + CANVAS_WIDTH * CANVAS_HEIGHT);

    EXPECT_FALSE(start_viewer());
    EXPECT_EQ(fake::call_log(), "raise priority, create window");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), canvas.pixels));
    for (uint32_t word : screen_buffer.pixels) {
        ASSERT_EQ(word, 0u);
    }
    for (uint8_t byte : glyph_atlas.bytes) {
        ASSERT_EQ(byte, 0u);
    }
    EXPECT_EQ(document.line_count, 0);

    fake::platform.calls.clear();
    EXPECT_EQ(viewer_main(), 0);
    EXPECT_EQ(fake::call_log(), "raise priority, create window");
}

TEST(Viewer, FirstPictureWithoutAFile) {
    start_with_arguments({u"viewer.exe"});

    for (int r = 0; r < 8; ++r) {
        for (int g = 0; g < 256; ++g) {
            for (int k = 0; k < 8; ++k) {
                ASSERT_EQ(glyph_atlas.bytes[r * 2048 + g * 8 + k], fake::glyph_ink(g, r, k) ? 1 : 0)
                    << g;
            }
        }
    }
    expect_title(fake::DEFAULT_TITLE);
    for (int y = 11; y <= 250; ++y) {
        for (int x = 4; x <= 644; ++x) {
            ASSERT_EQ(at(x, y), COLOR_GREY) << "x " << x << " y " << y;
        }
    }
    EXPECT_EQ(scroll_state.knob_top, 0);
    EXPECT_EQ(scroll_state.knob_height, 218);
    const fake::KnobShown knob = fake::knob_shown();
    EXPECT_EQ(knob.top, 0);
    EXPECT_EQ(knob.height, 218);
    EXPECT_EQ(knob.look, fake::Look::Normal);
    // The gadgets in their normal look: white top-left corners.
    EXPECT_EQ(at(0, 0), COLOR_WHITE);
    EXPECT_EQ(at(9, 5), COLOR_WHITE);
    EXPECT_EQ(at(645, 231), COLOR_WHITE);
    EXPECT_EQ(at(645, 242), COLOR_WHITE);
    EXPECT_TRUE(fake::screen_shows_canvas());
}

TEST(Viewer, FramePaintsTheScreenBufferThenDispatchesThenRepeats) {
    struct Case {
        bool up_repeat, down_repeat;
        int top_line_after;
    };
    const Case cases[] = {{false, false, 10}, {true, false, 9}, {false, true, 11}, {true, true, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.up_repeat << c.down_repeat);
        start_with_arguments({u"viewer.exe", u"a.txt"});
        scroll_state.top_line = 10;
        pointer_state.up_repeat = c.up_repeat;
        pointer_state.down_repeat = c.down_repeat;
        fake::platform.calls.clear();
        int top_line_at_dispatch = -1;
        fake::platform.on_dispatch = [&] { top_line_at_dispatch = scroll_state.top_line; };

        run_frame(screen_buffer.pixels);
        EXPECT_EQ(fake::call_log(), "paint screen buffer, dispatch");
        EXPECT_EQ(top_line_at_dispatch, 10);
        EXPECT_EQ(scroll_state.top_line, c.top_line_after);
        EXPECT_TRUE(fake::screen_shows_canvas());
        fake::platform.on_dispatch = nullptr;
    }
}

TEST(Viewer, MainRunsFramesWithTenMillisecondSleeps) {
    fake::reset();
    fake::platform.arguments = {u"viewer.exe"};
    fake::platform.sleeps_before_exit = 2;
    EXPECT_THROW(viewer_main(), fake::ProcessExit);
    const std::string frame = ", paint screen buffer, dispatch, sleep 10";
    EXPECT_EQ(fake::call_log(), START_UP + frame + frame + frame);
}

TEST(Viewer, QuitClosesTheWindowThenFreesTheTextThenExits) {
    start_with_arguments({u"viewer.exe", u"a.txt"});
    scroll_state.top_line = 20;
    fake::platform.calls.clear();
    bool text_held_at_close = false;
    fake::platform.on_close_window = [&] { text_held_at_close = document.data != nullptr; };

    EXPECT_THROW(quit_viewer(), fake::ProcessExit);
    EXPECT_EQ(fake::call_log(), "close window, exit");
    EXPECT_TRUE(text_held_at_close);
    EXPECT_EQ(document.data, nullptr);
    EXPECT_EQ(document.line_count, 0);
    EXPECT_EQ(scroll_state.top_line, 0);
    EXPECT_EQ(fake::platform.live_blocks, 0);
    fake::platform.on_close_window = nullptr;
}

TEST(Viewer, CentredOriginTruncatesTowardZero) {
    struct Case {
        int screen, window, origin;
    };
    const Case cases[] = {{800, 663, 68}, {600, 506, 47}, {640, 663, -11},
                          {505, 506, 0},  {663, 663, 0},  {1920, 663, 628}};
    for (const Case &c : cases) {
        EXPECT_EQ(centred_origin(c.screen, c.window), c.origin) << c.screen << " " << c.window;
    }
}
