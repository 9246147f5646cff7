/*
 * Checks how scrolling moves the text's top line, sizes and places the scroller's knob, and brings
 * both to the window. Each table row puts the viewer at a known position with show, runs one
 * operation, and compares the scroll state. The operations only mark what has to be drawn; the
 * tests then call draw and read the result from the canvas and the screen buffer. One viewer
 * serves all rows of a test, so show must undo whatever the row before left behind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/document.h"
#include "viewer/scroll.h"
#include "render/canvas.h"
#include "tests/support/document_text.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pictures.h"
#include "viewer/viewer.h"

using fake::canvas_picture;
using fake::knob_shown;
using fake::KnobShown;
using fake::Look;
using fake::Picture;

namespace {

// Large enough to test the width of the arithmetic: 12,000,000 times the track's 218 rows is
// 2,616,000,000, more than an int32_t holds.
constexpr int32_t MOST_LINES = 12000000;
constexpr uint32_t POISON = 0x5A5A5A5Au;

// A viewer whose Document has count lines from top as a load would leave it, the knob
// recomputed from deliberately wrong values, and the screen buffer poisoned so that any copy
// into it shows.
class Scroll : public ::testing::Test {
  protected:
    // Declared before viewer_, so it is destroyed after it; the viewer is made on this platform.
    fake::Platform platform;
    void SetUp() override {
        viewer_ = make_viewer(platform);
    }
    void TearDown() override {
        // Gives the viewer's memory back first, so that the count below finds any block a test
        // left allocated.
        free_viewer(*viewer_);
        EXPECT_EQ(platform.live_blocks, 0);
    }
    Viewer &viewer() {
        return *viewer_;
    }
    // Puts the viewer at top in a text of count lines, with nothing waiting to be drawn. Counts
    // are 0 or from 30 up; 1 to 29 would make the limit below negative.
    void show(int32_t count, int32_t top) {
        Viewer &v = viewer();
        // The text is rebuilt only when the count differs, which spares neighbouring rows of
        // 12,000,000 lines the work.
        if (v.document.line_count != count) {
            free_document(v.document);
            if (count > 0) { // count lines: count - 1 line feeds
                ASSERT_TRUE(fake::set_document_text(v.document, std::string(count - 1, '\n')));
            }
        }
        ASSERT_EQ(v.document.line_count, count);
        v.scroll.max_top_line = count > 0 ? count - 30 : 0;
        v.scroll.top_line = top;
        v.scroll.knob_top = 99;
        v.scroll.knob_height = 9;
        compute_knob(v.scroll, v.document);
        // Must come before the poison: draw may copy into the screen buffer, and a mark left over
        // would count against the next operation.
        draw(v); // whatever an earlier case left marked
        fake::fill_screen(v, POISON);
    }

  private:
    std::unique_ptr<Viewer> viewer_;
};

// The knob the window shows, read off its pixels, is at knob_top, knob_height in this look.
::testing::AssertionResult knob_shown_as(const Viewer &viewer, int top, int height, Look look) {
    // Read from the pixels, not from v.scroll, so a knob that was computed but never drawn is
    // caught.
    const KnobShown knob = knob_shown(viewer);
    if (knob.top == top && knob.height == height && knob.look == look) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the window shows the knob at " << knob.top << ", " << knob.height << " rows, "
           << knob.look << "; expected at " << top << ", " << height << " rows, " << look;
}

} // namespace

// The heights fit 218 * 30 / count rounded down, but never under 4: 1308 lines give 5, 1309 give
// 4, and 1636 would give 3 without the floor. The top fits the free track shared out over the
// scroll range: 100 lines at 70 give (218 - 65) * 70 / 70 = 153.
TEST_F(Scroll, KnobGeometry) {
    struct Case {
        int32_t count, top;
        int16_t knob_top, knob_height;
    };
    const Case cases[] = {
        {0, 0, 0, 218},
        {30, 0, 0, 218},
        {31, 0, 0, 210},
        {31, 1, 8, 210},
        {100, 0, 0, 65},
        {100, 70, 153, 65},
        {1000, 0, 0, 6},
        {1000, 970, 212, 6},
        {1308, 1278, 213, 5},
        {1309, 1279, 214, 4},
        {1635, 1605, 214, 4},
        {1636, 803, 107, 4},
        {1636, 1606, 214, 4},
        {MOST_LINES, 6000000, 107, 4},
        {MOST_LINES, MOST_LINES - 30, 214, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " lines at " << c.top);
        show(c.count, c.top);
        EXPECT_EQ(viewer().scroll.knob_top, c.knob_top);
        EXPECT_EQ(viewer().scroll.knob_height, c.knob_height);
    }
}

// The line operations redraw even when the position cannot move; page, start and end redraw only
// when it does. The rows at both limits and with no text hold that difference.
TEST_F(Scroll, LinePageStartAndEndOperations) {
    struct Case {
        const char *name;
        int32_t count, top;
        void (*operation)(Viewer &);
        int32_t top_after;
        int16_t knob_top, knob_height;
        bool draws;
    };
    // The plus turns the lambda into a plain function pointer, so it fits the same table column as
    // scroll_page_up.
    auto line_up = +[](Viewer &v) { scroll_line_up(v, true); };
    auto line_down = +[](Viewer &v) { scroll_line_down(v, true); };
    auto line_up_quietly = +[](Viewer &v) { scroll_line_up(v, false); };
    auto line_down_quietly = +[](Viewer &v) { scroll_line_down(v, false); };
    const Case cases[] = {
        {"line up, no text", 0, 0, line_up, 0, 0, 218, true},
        {"line down, no text", 0, 0, line_down, 0, 0, 218, true},
        {"quiet line up, no text", 0, 0, line_up_quietly, 0, 0, 218, false},
        {"quiet line down, no text", 0, 0, line_down_quietly, 0, 0, 218, false},
        {"page up, no text", 0, 0, scroll_page_up, 0, 0, 218, false},
        {"page down, no text", 0, 0, scroll_page_down, 0, 0, 218, false},
        {"start, no text", 0, 0, scroll_to_start, 0, 0, 218, false},
        {"end, no text", 0, 0, scroll_to_end, 0, 0, 218, false},
        {"line up, 30", 30, 0, line_up, 0, 0, 218, true},
        {"line down, 30", 30, 0, line_down, 0, 0, 218, true},
        {"page down, 30", 30, 0, scroll_page_down, 0, 0, 218, false},
        {"end, 30", 30, 0, scroll_to_end, 0, 0, 218, false},
        {"page up, 30", 30, 0, scroll_page_up, 0, 0, 218, false},
        {"line down, 31", 31, 0, line_down, 1, 8, 210, true},
        {"line down on the last page, 31", 31, 1, line_down, 1, 8, 210, true},
        {"line up, 31", 31, 1, line_up, 0, 0, 210, true},
        {"quiet line down keeps the knob, 31", 31, 0, line_down_quietly, 1, 0, 210, false},
        {"page down, 31", 31, 0, scroll_page_down, 1, 8, 210, true},
        {"page down at the end, 31", 31, 1, scroll_page_down, 1, 8, 210, false},
        {"page up, 31", 31, 1, scroll_page_up, 0, 0, 210, true},
        {"page down, 100", 100, 0, scroll_page_down, 30, 65, 65, true},
        {"page down to the limit, 100", 100, 65, scroll_page_down, 70, 153, 65, true},
        {"page down at the limit, 100", 100, 70, scroll_page_down, 70, 153, 65, false},
        {"page up, 100", 100, 40, scroll_page_up, 10, 21, 65, true},
        {"page up to the start, 100", 100, 10, scroll_page_up, 0, 0, 65, true},
        {"page up at the start, 100", 100, 0, scroll_page_up, 0, 0, 65, false},
        {"end, 100", 100, 5, scroll_to_end, 70, 153, 65, true},
        {"end at the end, 100", 100, 70, scroll_to_end, 70, 153, 65, false},
        {"start, 100", 100, 70, scroll_to_start, 0, 0, 65, true},
        {"start at the start, 100", 100, 0, scroll_to_start, 0, 0, 65, false},
        {"line down on the last page, 100", 100, 70, line_down, 70, 153, 65, true},
        {"line up at the start, 100", 100, 0, line_up, 0, 0, 65, true},
        {"quiet line up, 100", 100, 70, line_up_quietly, 69, 153, 65, false},
        {"end, 12,000,000", MOST_LINES, 0, scroll_to_end, MOST_LINES - 30, 214, 4, true},
        {"page down to the limit, 12,000,000", MOST_LINES, MOST_LINES - 50, scroll_page_down,
         MOST_LINES - 30, 214, 4, true},
        {"line down to the limit, 12,000,000", MOST_LINES, MOST_LINES - 31, line_down,
         MOST_LINES - 30, 214, 4, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        show(c.count, c.top);
        Viewer &v = viewer();
        // Taken after show has drawn, so any difference later comes from the operation or its
        // draw.
        const Picture canvas_before = canvas_picture(v.canvas);
        c.operation(v);
        EXPECT_EQ(v.scroll.top_line, c.top_after);
        EXPECT_EQ(v.scroll.knob_top, c.knob_top);
        EXPECT_EQ(v.scroll.knob_height, c.knob_height);
        // The scroll state is compared before this call, which shows that the operation itself set
        // it and not the drawing.
        const ScreenChange changed = draw(v);
        if (c.draws) {
            EXPECT_TRUE(changed.whole);
            EXPECT_TRUE(fake::screen_shows_canvas(v)) << "no full copy";
            EXPECT_TRUE(knob_shown_as(v, c.knob_top, c.knob_height, Look::Normal));
        } else {
            EXPECT_TRUE(changed.empty());
            EXPECT_TRUE(fake::screen_still(v, POISON)) << "copied into the screen buffer";
            EXPECT_TRUE(canvas_picture(v.canvas) == canvas_before) << "drew into the canvas";
        }
    }
}

// The lines fit count * position / 218, held between 0 and the last page: 2000 lines at 214 give
// 1963, while 215 would give 1972 and is held at 1970. The knob is then placed from the line, not
// from the position asked for, so 214 puts it at 1963 * 214 / 1970 = 213.
TEST_F(Scroll, KnobDragSetsTheLineAndDrawsTheKnobPressed) {
    struct Case {
        int32_t count, top, position;
        int32_t top_after;
        int16_t knob_top;
    };
    const Case cases[] = {
        {31, 0, 7, 0, 0},
        {31, 0, 8, 1, 8},
        {31, 0, 0, 0, 0}, // nothing moves, yet it redraws
        {31, 1, 218, 1, 8},
        {100, 50, 0, 0, 0},
        {100, 0, 153, 70, 153},
        {100, 70, -5, 0, 0},
        {2000, 0, 214, 1963, 213},
        {2000, 0, 215, 1970, 214},
        {10000, 0, 217, 9954, 213},
        {10000, 0, 218, 9970, 214},
        {MOST_LINES, 0, 109, 6000000, 107},
        {MOST_LINES, 0, 218, MOST_LINES - 30, 214},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.count << " lines from " << c.top << " to knob " << c.position);
        show(c.count, c.top);
        Viewer &v = viewer();
        scroll_to_knob(v, c.position);
        EXPECT_EQ(v.scroll.top_line, c.top_after);
        EXPECT_EQ(v.scroll.knob_top, c.knob_top);
        EXPECT_TRUE(draw(v).whole);
        EXPECT_TRUE(fake::screen_shows_canvas(v)) << "no full copy";
        // The table has no height column, as a drag is judged by its position; the viewer's own
        // height is used.
        EXPECT_TRUE(knob_shown_as(v, c.knob_top, v.scroll.knob_height, Look::Pressed));
    }
}

TEST_F(Scroll, RefreshDrawsTextTitleAndScrollerAndCopiesAll) {
    show(100, 70);
    Viewer &v = viewer();
    // The canvas is poisoned after show, whose draw would otherwise paint over it, so each pixel
    // tells whether the refresh reached it.
    for (uint32_t &word : v.canvas.pixels) {
        word = POISON;
    }
    refresh_view(v);
    EXPECT_TRUE(fake::screen_still(v, POISON)) << "drawn before the draw step";
    EXPECT_TRUE(draw(v).whole);
    EXPECT_TRUE(fake::screen_shows_canvas(v));
    EXPECT_TRUE(knob_shown_as(v, 153, 65, Look::Normal));
    // Text view, title bar and scroller are drawn; the frame around them is not.
    EXPECT_NE(v.canvas.pixels[250 * 663 + 644], POISON);
    // The index is row times 663 plus column: here row 1, column 31.
    EXPECT_NE(v.canvas.pixels[1 * 663 + 31], POISON);
    EXPECT_EQ(v.canvas.pixels[0], POISON);
    EXPECT_EQ(v.canvas.pixels[240 * 663 + 653], POISON);
}

// A drag draws the knob pressed; the view drawn again after it, by any other change of
// position, shows it raised.
TEST_F(Scroll, RefreshAfterADragDrawsTheKnobRaised) {
    show(100, 0);
    Viewer &v = viewer();
    scroll_to_knob(v, 100);
    // This draw brings the pressed knob to the window; without it the last check would not show a
    // change of look.
    draw(v);
    ASSERT_TRUE(knob_shown_as(v, v.scroll.knob_top, 65, Look::Pressed));
    scroll_line_down(v, true);
    draw(v);
    EXPECT_TRUE(knob_shown_as(v, v.scroll.knob_top, 65, Look::Normal));
}
