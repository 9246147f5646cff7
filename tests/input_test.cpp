/*
 * Drives a headless viewer with presses, moves, wheel turns, keys, drops and activation changes,
 * and checks the outcome in the scroll position, the pointer state, the pixels shown and the log
 * of platform calls. Most tests build a fresh Started per case, send events through its session,
 * then compare. Filling the screen with MARK before an event tells a redraw from none. Window rows
 * are twice the picture rows: the track covers window rows 24 to 459, which are 218 track rows, so
 * track row t begins at window row 24 + 2 * t.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "document/document.h"
#include "viewer/scroll.h"
#include "render/canvas.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pictures.h"
#include "viewer/viewer.h"

namespace {

using fake::knob_shown;
using fake::KnobShown;
using fake::Look;
using fake::shown;

// A viewer run headless, on a platform of its own, after its start-up with a file of `lines`
// lines named on the command line (none with 0), at top_line `top`; the call log and the effects
// are empty.
struct Started {
    // The session is built on the platform, so the platform has to be declared first: members are
    // constructed in this order and destroyed in reverse.
    fake::Platform platform;
    fake::Session session{platform};

    explicit Started(int lines, int top = 0) {
        std::vector<std::u16string> arguments = {u"viewer.exe"};
        if (lines > 0) {
            platform.add_file(u"a.txt", fake::text_of_lines(lines));
            arguments.push_back(u"a.txt");
        }
        session.start(arguments);
        Viewer &v = viewer();
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(v.document.line_count, lines);
        if (top != 0) {
            show_from(top);
        }
        // Start-up and the first drawing leave calls and effects behind. Clearing them last lets a
        // test compare the whole call log with just what its own events caused.
        platform.calls.clear();
        session.take_effects();
        session.take_changes();
    }

    Viewer &viewer() {
        return session.viewer();
    }

    // The view from line `top`, drawn and shown.
    void show_from(int top) {
        viewer().scroll.top_line = top;
        refresh_view(viewer());
        draw(viewer());
    }

    // What the home does at each frame: a tick only while the viewer asks for one.
    void next_frame() {
        if (needs_tick(viewer())) {
            session.ticks(1);
        }
    }
};

// Where the screen buffer is marked, no copy has reached it.
constexpr uint32_t MARK = 0x5A5A5A5A;

// A gadget's look from two of its pixels as the window shows them: the top-left corner is
// white when raised and black when sunken; the second pixel tells the looks apart the other
// way round.
Look look(const Viewer &viewer, int x0, int y0, uint32_t normal0, uint32_t pressed0, int x1, int y1,
          uint32_t normal1, uint32_t pressed1) {
    // Both pixels have to agree on one state. A gadget drawn only in part, with one pixel normal
    // and the other pressed, comes out as Other and fails either expectation.
    const uint32_t a = shown(viewer, x0, y0);
    const uint32_t b = shown(viewer, x1, y1);
    if (a == normal0 && b == normal1) {
        return Look::Normal;
    }
    if (a == pressed0 && b == pressed1) {
        return Look::Pressed;
    }
    return Look::Other;
}

Look close_look(const Viewer &viewer) {
    return look(viewer, 0, 0, COLOR_WHITE, COLOR_BLACK, 9, 5, COLOR_WHITE, COLOR_GREY);
}

// These are picture coordinates. The corner at row 231 is window row 462, the first row on which a
// press reaches the up gadget; row 242 below is likewise window row 484 for the down gadget.
Look up_look(const Viewer &viewer) {
    return look(viewer, 645, 231, COLOR_WHITE, COLOR_BLACK, 662, 236, COLOR_BLACK, COLOR_WHITE);
}

Look down_look(const Viewer &viewer) {
    return look(viewer, 645, 242, COLOR_WHITE, COLOR_BLACK, 662, 247, COLOR_BLACK, COLOR_WHITE);
}

// Top and height are in track rows, not window rows: a height of 65 covers 130 rows of the window.
void expect_knob(const Viewer &viewer, int top, int height, Look expected_look) {
    const KnobShown knob = knob_shown(viewer);
    EXPECT_EQ(knob.top, top);
    EXPECT_EQ(knob.height, height);
    EXPECT_EQ(knob.look, expected_look);
}

// True when no gadget is held and nothing repeats. The values drag_grab and drag_last_y are left
// out, so what an earlier drag stored there does not count as a press.
bool idle(const Viewer &viewer) {
    const PointerState &p = viewer.pointer;
    return !p.close_pressed && !p.knob_dragging && !p.up_pressed && !p.down_pressed &&
           !p.up_repeat && !p.down_repeat;
}

// What a press can lead to. Close, Knob, Up and Down set flags in the pointer state until the
// release; PageUp and PageDown scroll at once and set none; Move hands the press over as a window
// move.
enum class Press { Close, Knob, PageUp, PageDown, Move, Up, Down };

struct PressCase {
    int16_t x, y;
    Press press;
    int grab;      // Knob: the expected drag_grab
    int top_after; // the top_line after the press
};

// Presses at the case's point, checks what the press did, then releases far from every gadget.
void check_press(Started &run, const PressCase &c) {
    SCOPED_TRACE(testing::Message() << "press at " << c.x << "," << c.y);
    Viewer &viewer = run.viewer();
    // Kept from before the press, since grabbing the knob must not shift it, neither at the press
    // nor at the release.
    const int16_t knob_top = viewer.scroll.knob_top;
    fake::fill_screen(viewer, MARK);
    run.session.press(c.x, c.y);

    const PointerState &p = viewer.pointer;
    EXPECT_EQ(viewer.scroll.top_line, c.top_after);
    // Each flag is compared with the case instead of only testing the expected one, so a press
    // that also sets a flag of another gadget fails. For paging and window moves all six must stay
    // false.
    EXPECT_EQ(p.close_pressed, c.press == Press::Close);
    EXPECT_EQ(p.knob_dragging, c.press == Press::Knob);
    EXPECT_EQ(p.up_pressed, c.press == Press::Up);
    EXPECT_EQ(p.up_repeat, c.press == Press::Up);
    EXPECT_EQ(p.down_pressed, c.press == Press::Down);
    EXPECT_EQ(p.down_repeat, c.press == Press::Down);
    // Every press but a window move captures the mouse. Case Move below replaces this text with
    // the window move and its point.
    std::string log = "take capture";
    switch (c.press) {
    case Press::Close:
        EXPECT_EQ(close_look(viewer), Look::Pressed);
        break;
    case Press::Knob:
        EXPECT_EQ(p.drag_grab, c.grab);
        EXPECT_EQ(p.drag_last_y, c.y);
        expect_knob(viewer, knob_top, viewer.scroll.knob_height, Look::Pressed);
        break;
    case Press::PageUp:
    case Press::PageDown:
        // Paging moves the knob, so its new knob_top is used here, and the knob must look normal
        // although the mouse is captured.
        expect_knob(viewer, viewer.scroll.knob_top, viewer.scroll.knob_height, Look::Normal);
        break;
    case Press::Move:
        log = "window move " + std::to_string(c.x) + "," + std::to_string(c.y);
        // A window move must not redraw anything, so the marks are all still there.
        EXPECT_TRUE(fake::screen_still(viewer, MARK));
        break;
    case Press::Up:
        EXPECT_EQ(up_look(viewer), Look::Pressed);
        break;
    case Press::Down:
        EXPECT_EQ(down_look(viewer), Look::Pressed);
        break;
    }
    EXPECT_EQ(run.platform.call_log(), log);

    // The release point lies outside the close gadget, so a held close gadget does not end the
    // session and the checks can go on. The log gains a capture release after every kind of press,
    // the window move included, and the release itself scrolls nothing.
    run.session.release(300, 300);
    EXPECT_EQ(run.platform.call_log(), log + ", release capture");
    EXPECT_TRUE(idle(viewer));
    EXPECT_EQ(viewer.scroll.top_line, c.top_after);
    if (c.press == Press::Knob) {
        expect_knob(viewer, knob_top, viewer.scroll.knob_height, Look::Normal);
    } else if (c.press == Press::Up) {
        EXPECT_EQ(up_look(viewer), Look::Normal);
    } else if (c.press == Press::Down) {
        EXPECT_EQ(down_look(viewer), Look::Normal);
    }
}

} // namespace

// The press areas seen from their edges: close is x 0 to 17 and y 0 to 21, the track x 649 to 658
// and y 24 to 459, the arrows x 645 to 662 with the up gadget on rows 462 to 483 and the down
// gadget on 484 to 505. Row 23 belongs to the knob range but lies above the track, so a press
// there moves the window.
TEST(Input, PressesOnTheFirstPageOfAHundredLines) {
    // knob_top 0, knob_height 65: the knob press range is window rows 23 to 153.
    const PressCase cases[] = {
        {17, 21, Press::Close, 0, 0},
        {0, 0, Press::Close, 0, 0},
        {18, 0, Press::Move, 0, 0},
        {0, 22, Press::Move, 0, 0},
        {300, 300, Press::Move, 0, 0},
        {40, 3, Press::Move, 0, 0},
        {649, 23, Press::Move, 0, 0},
        {649, 24, Press::Knob, 0, 0},
        {658, 24, Press::Knob, 0, 0},
        {653, 153, Press::Knob, 64, 0},
        {653, 154, Press::PageDown, 0, 30},
        {658, 459, Press::PageDown, 0, 30},
        {648, 100, Press::Move, 0, 0},
        {659, 100, Press::Move, 0, 0},
        {658, 460, Press::Move, 0, 0},
        {658, 461, Press::Move, 0, 0},
        {644, 462, Press::Move, 0, 0},
        {645, 462, Press::Up, 0, 0},
        {662, 483, Press::Up, 0, 0},
        {662, 484, Press::Down, 0, 0},
        {645, 505, Press::Down, 0, 0},
        // Taken as signed: a negative coordinate passes every upper bound.
        {-3, -3, Press::Close, 0, 0},
        {650, -1, Press::Move, 0, 0},
        {-1, 300, Press::Move, 0, 0},
    };
    for (const PressCase &c : cases) {
        // A new viewer for each case, because a page press would leave the next case with another
        // top_line and knob position.
        Started run(100);
        ASSERT_EQ(run.viewer().scroll.knob_top, 0);
        ASSERT_EQ(run.viewer().scroll.knob_height, 65);
        check_press(run, c);
    }
}

// The grab is the track row of the press minus knob_top. Row 123 gives (123 - 24) / 2 = 49, minus
// 50 is -1, and still takes the knob; row 122 gives 49 - 50 too, yet pages up, so the range is
// decided in window rows.
TEST(Input, KnobPressRangeIncludesTheRowAboveTheKnob) {
    // 327 lines at top_line 75: knob_top 50, knob_height 20, window rows 124 to 163.
    const PressCase cases[] = {
        {650, 122, Press::PageUp, 0, 45},    {650, 123, Press::Knob, -1, 75},
        {650, 124, Press::Knob, 0, 75},      {650, 163, Press::Knob, 19, 75},
        {650, 164, Press::PageDown, 0, 105},
    };
    for (const PressCase &c : cases) {
        Started run(327, 75);
        ASSERT_EQ(run.viewer().scroll.knob_top, 50);
        ASSERT_EQ(run.viewer().scroll.knob_height, 20);
        check_press(run, c);
    }
}

TEST(Input, NoTrackPressPagesTowardsAnEndThatIsShown) {
    struct Case {
        int top;
        int first_knob_row, last_knob_row; // window rows of the knob press range
    };
    // 100 lines: the first page has the knob at track rows 0..64, the last at 153..217.
    for (const Case &c : {Case{0, 23, 153}, Case{70, 329, 459}}) {
        Started run(100, c.top);
        const Viewer &viewer = run.viewer();
        for (int16_t y = 24; y <= 459; ++y) {
            SCOPED_TRACE(testing::Message() << "top " << c.top << " y " << y);
            run.session.press(653, y);
            const bool knob = y >= c.first_knob_row && y <= c.last_knob_row;
            ASSERT_EQ(viewer.pointer.knob_dragging, knob);
            if (!knob) {
                // A press off the knob can only page away from the end that is shown: from 0 down
                // to 30, or from 70 up to 40.
                ASSERT_EQ(viewer.scroll.top_line, c.top == 0 ? 30 : 40);
            }
            run.session.release(653, y);
            // Undoes the page scroll, so the next row is pressed with the knob back in the same
            // place.
            run.show_from(c.top);
        }
    }
}

TEST(Input, TenThousandLinesAtLineTenKeepTheKnobAtTheTop) {
    Started run(10000);
    const Viewer &viewer = run.viewer();
    for (int i = 0; i < 10; ++i) {
        run.session.key_down(KEY_DOWN);
        run.session.key_up(KEY_DOWN);
    }
    ASSERT_EQ(viewer.scroll.top_line, 10);
    EXPECT_EQ(viewer.scroll.knob_top, 0);
    expect_knob(viewer, 0, 4, Look::Normal);

    run.session.press(653, 24);
    EXPECT_TRUE(viewer.pointer.knob_dragging);
    EXPECT_EQ(viewer.scroll.top_line, 10);
    run.session.release(653, 24);

    run.session.key_down(KEY_PAGE_UP);
    EXPECT_EQ(viewer.scroll.top_line, 0);
}

TEST(Input, KnobDragOfAHundredLines) {
    Started run(100);
    const Viewer &viewer = run.viewer();
    run.session.press(650, 100);
    ASSERT_TRUE(viewer.pointer.knob_dragging);
    EXPECT_EQ(viewer.pointer.drag_grab, 38);

    struct Step {
        int16_t y;
        int top_line, knob_top;
    };
    // Positions 10, 0 (pointer above the window) and 218 (far below the track).
    const Step steps[] = {{120, 4, 8}, {-10, 0, 0}, {600, 70, 153}, {120, 4, 8}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.y);
        run.session.move(650, s.y);
        EXPECT_EQ(viewer.scroll.top_line, s.top_line);
        expect_knob(viewer, s.knob_top, 65, Look::Pressed);
        // The row is kept as an unsigned 16-bit value, so -10 is stored as 65526. The cast gives
        // the expected value the same form.
        EXPECT_EQ(viewer.pointer.drag_last_y, static_cast<uint16_t>(s.y));
    }
    EXPECT_EQ(run.platform.call_log(), "take capture");

    run.session.move(650, 600);
    run.session.release(-40, 700);
    EXPECT_EQ(run.platform.call_log(), "take capture, release capture");
    EXPECT_TRUE(idle(viewer));
    EXPECT_EQ(viewer.scroll.top_line, 70);
    expect_knob(viewer, 153, 65, Look::Normal);
}

// With 10000 lines one track row stands for about 46 lines. Position 214 gives 214 * 10000 / 218 =
// 9816, short of the last page at 9970 although the knob can go no lower. The drag therefore has
// to accept positions up to 218, where the result is held at 9970.
TEST(Input, KnobDragPastTheTrackReachesTheLastPageOfALongText) {
    Started run(10000);
    const Viewer &viewer = run.viewer();
    run.session.press(653, 24);
    ASSERT_TRUE(viewer.pointer.knob_dragging);
    ASSERT_EQ(viewer.pointer.drag_grab, 0);
    struct Step {
        int16_t y;
        int top_line, knob_top;
    };
    // Positions 214 (the knob's lowest top), 217, then 218 at and below the track's end.
    const Step steps[] = {{452, 9816, 210}, {458, 9954, 213}, {460, 9970, 214}, {800, 9970, 214}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.y);
        run.session.move(653, s.y);
        EXPECT_EQ(viewer.scroll.top_line, s.top_line);
        expect_knob(viewer, s.knob_top, 4, Look::Pressed);
    }
}

TEST(Input, DragIgnoresMovesAlongTheSameRow) {
    Started run(100);
    Viewer &viewer = run.viewer();
    run.session.press(650, 100);
    run.session.move(650, 120);
    ASSERT_EQ(viewer.scroll.top_line, 4);

    fake::fill_screen(viewer, MARK);
    // Only x changes here, to points off the knob and outside the window too. The row equals
    // drag_last_y, so nothing is computed or drawn again.
    for (int16_t x : {651, 0, -5, 700}) {
        run.session.move(x, 120);
    }
    EXPECT_TRUE(fake::screen_still(viewer, MARK));
    EXPECT_EQ(viewer.scroll.top_line, 4);

    // The next row asks for the same position and redraws all the same.
    run.session.move(650, 121);
    EXPECT_FALSE(fake::screen_still(viewer, MARK));
    EXPECT_EQ(viewer.scroll.top_line, 4);
}

// Only the sign counts: any positive delta goes up three lines, from 10 to 7, and zero or a
// negative one goes down to 13. The extreme values show that the size of the delta is not used.
TEST(Input, WheelMovesThreeLinesWhateverTheDelta) {
    struct Case {
        int16_t delta;
        int top_after;
    };
    const Case cases[] = {{120, 7},   {240, 7}, {1, 7},      {32767, 7},
                          {-120, 13}, {0, 13},  {-32768, 13}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.delta);
        Started run(100, 10);
        Viewer &viewer = run.viewer();
        fake::fill_screen(viewer, MARK);
        run.session.wheel(c.delta);
        EXPECT_EQ(viewer.scroll.top_line, c.top_after);
        expect_knob(viewer, viewer.scroll.knob_top, 65, Look::Normal);
        EXPECT_FALSE(fake::screen_still(viewer, MARK));
        EXPECT_EQ(run.platform.call_log(), "");
    }
}

TEST(Input, WheelRedrawsAlsoWhenNothingMoves) {
    Started run(100, 1);
    Viewer &viewer = run.viewer();
    run.session.wheel(120);
    ASSERT_EQ(viewer.scroll.top_line, 0);
    fake::fill_screen(viewer, MARK);
    run.session.wheel(120);
    EXPECT_EQ(viewer.scroll.top_line, 0);
    EXPECT_FALSE(fake::screen_still(viewer, MARK));
}

TEST(Input, Keys) {
    struct Case {
        int key;
        int top_after;
    };
    const Case cases[] = {{KEY_UP, 34},  {KEY_DOWN, 36}, {KEY_PAGE_UP, 5}, {KEY_PAGE_DOWN, 65},
                          {KEY_HOME, 0}, {KEY_END, 70},  {0x41, 35},       {0x25, 35}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        Started run(100, 35);
        Viewer &viewer = run.viewer();
        fake::fill_screen(viewer, MARK);
        run.session.key_down(c.key);
        EXPECT_EQ(viewer.scroll.top_line, c.top_after);
        EXPECT_EQ(fake::screen_still(viewer, MARK), c.top_after == 35);
        // An arrow key shows its gadget pressed without setting any pointer flag, so a key is not
        // taken for a held mouse button.
        EXPECT_TRUE(idle(viewer));
        if (c.key == KEY_UP) {
            EXPECT_EQ(up_look(viewer), Look::Pressed);
            EXPECT_EQ(down_look(viewer), Look::Normal);
        } else if (c.key == KEY_DOWN) {
            EXPECT_EQ(down_look(viewer), Look::Pressed);
            EXPECT_EQ(up_look(viewer), Look::Normal);
        }
        run.session.key_up(c.key);
        if (c.key == KEY_UP || c.key == KEY_DOWN) {
            EXPECT_EQ(up_look(viewer), Look::Normal);
            EXPECT_EQ(down_look(viewer), Look::Normal);
        }
        EXPECT_EQ(run.platform.call_log(), "");
    }
}

// While the knob is held, scrolling belongs to the pointer alone: scroll keys and the wheel
// neither move the text nor redraw. Escape is the exception and has to work in the middle of a
// drag.
TEST(Input, KeysDuringADragAreIgnoredButEscapeQuits) {
    Started run(100, 35);
    Viewer &viewer = run.viewer();
    ASSERT_EQ(viewer.scroll.knob_top, 76); // window rows 175 to 305
    run.session.press(653, 200);
    ASSERT_TRUE(viewer.pointer.knob_dragging);

    fake::fill_screen(viewer, MARK);
    for (int key : {KEY_UP, KEY_DOWN, KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_HOME, KEY_END}) {
        run.session.key_down(key);
    }
    run.session.wheel(120);
    run.session.wheel(-120);
    EXPECT_TRUE(fake::screen_still(viewer, MARK));
    EXPECT_EQ(viewer.scroll.top_line, 35);
    EXPECT_TRUE(viewer.pointer.knob_dragging);

    run.session.key_down(KEY_ESCAPE);
    EXPECT_TRUE(run.session.ended());
    // The session ends without a separate capture release, and by then the document's data pointer
    // is null and no platform memory block is left.
    EXPECT_EQ(run.platform.call_log(), "take capture, end");
    EXPECT_EQ(viewer.document.data, nullptr);
    EXPECT_EQ(run.platform.live_blocks, 0);
}

TEST(Input, EscapeQuitsWhenIdle) {
    Started run(100);
    run.session.key_down(KEY_ESCAPE);
    EXPECT_TRUE(run.session.ended());
    EXPECT_EQ(run.platform.call_log(), "end");
    EXPECT_EQ(run.platform.live_blocks, 0);
}

// Letting go of the up key redraws its gadget normal whatever the mouse is doing, and leaves the
// pointer flags alone. The look can therefore differ from up_pressed until the next move.
TEST(Input, UpKeyReleaseDrawsTheGadgetNormal) {
    {
        // During a drag: the key went down before the drag began.
        Started run(100, 35);
        const Viewer &viewer = run.viewer();
        run.session.key_down(KEY_UP);
        ASSERT_EQ(up_look(viewer), Look::Pressed);
        run.session.press(653, 200);
        ASSERT_TRUE(viewer.pointer.knob_dragging);
        run.session.key_up(KEY_UP);
        EXPECT_EQ(up_look(viewer), Look::Normal);
        EXPECT_TRUE(viewer.pointer.knob_dragging);
    }
    {
        // While the mouse holds the gadget: the repetition goes on, a move inside presses it
        // again.
        Started run(100, 35);
        const Viewer &viewer = run.viewer();
        run.session.press(650, 470);
        ASSERT_EQ(up_look(viewer), Look::Pressed);
        run.session.key_up(KEY_UP);
        EXPECT_EQ(up_look(viewer), Look::Normal);
        EXPECT_TRUE(viewer.pointer.up_pressed);
        EXPECT_TRUE(viewer.pointer.up_repeat);
        run.session.move(651, 470);
        EXPECT_EQ(up_look(viewer), Look::Pressed);
    }
}

TEST(Input, CloseGadgetFollowsThePointerAndTheReleaseDecides) {
    struct Case {
        int16_t x, y;
        bool inside;
    };
    const Case cases[] = {{17, 21, true},  {0, 0, true},   {5, 5, true},   {18, 21, false},
                          {17, 22, false}, {-1, 5, false}, {5, -1, false}, {300, 300, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        Started run(0);
        const Viewer &viewer = run.viewer();
        run.session.press(5, 5);
        // Moving away first brings the gadget back to normal, so the look checked below has to
        // come from the second move and not from the press.
        run.session.move(300, 300);
        ASSERT_EQ(close_look(viewer), Look::Normal);
        run.session.move(c.x, c.y);
        EXPECT_EQ(close_look(viewer), c.inside ? Look::Pressed : Look::Normal);
        // The gadget stays held while the pointer is elsewhere; that is why coming back shows it
        // pressed again and why the release point alone decides whether the session ends.
        EXPECT_TRUE(viewer.pointer.close_pressed);
        run.session.release(c.x, c.y);
        EXPECT_EQ(run.session.ended(), c.inside);
        if (c.inside) {
            EXPECT_EQ(run.platform.call_log(), "take capture, release capture, end");
        } else {
            EXPECT_EQ(run.platform.call_log(), "take capture, release capture");
            EXPECT_TRUE(idle(viewer));
        }
    }
}

TEST(Input, ArrowGadgetRepeatsOnlyWithThePointerInside) {
    struct Case {
        int16_t press_y; // 470: the up gadget, 490: the down gadget
        int16_t x, y;
        bool inside;
    };
    const Case cases[] = {
        {470, 645, 462, true},  {470, 662, 483, true},  {470, 644, 470, false},
        {470, 663, 470, false}, {470, 650, 461, false}, {470, 650, 484, false},
        {470, -1, 470, false},  {490, 645, 484, true},  {490, 662, 505, true},
        {490, 650, 483, false}, {490, 650, 506, false}, {490, 644, 490, false},
        {490, 650, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.press_y << ": " << c.x << "," << c.y);
        Started run(100, 35);
        const Viewer &viewer = run.viewer();
        const bool up = c.press_y == 470;
        run.session.press(650, c.press_y);
        run.session.move(c.x, c.y);
        EXPECT_EQ(up ? viewer.pointer.up_repeat : viewer.pointer.down_repeat, c.inside);
        EXPECT_TRUE(up ? viewer.pointer.up_pressed : viewer.pointer.down_pressed);
        EXPECT_EQ(up ? up_look(viewer) : down_look(viewer),
                  c.inside ? Look::Pressed : Look::Normal);
        EXPECT_EQ(up ? down_look(viewer) : up_look(viewer), Look::Normal);
        EXPECT_EQ(viewer.scroll.top_line, 35);
    }
}

// The press itself scrolls nothing: the first line moves with the first tick after it.
TEST(Input, ArrowPressReleasedBeforeTheNextFrameScrollsNothing) {
    for (bool released : {true, false}) {
        SCOPED_TRACE(released);
        Started run(100);
        run.session.press(650, 490);
        EXPECT_EQ(run.viewer().scroll.top_line, 0);
        if (released) {
            run.session.release(650, 490);
        }
        // With the button still held this frame brings the first line. After a release nothing is
        // left to repeat, so the same frame changes nothing.
        run.next_frame();
        EXPECT_EQ(run.viewer().scroll.top_line, released ? 0 : 1);
    }
}

TEST(Input, HeldDownGadgetScrollsALinePerFrameWhileThePointerIsOnIt) {
    Started run(100);
    struct Frame {
        // A plain function pointer is enough, as the lambdas capture nothing and get the session
        // as an argument.
        void (*events)(fake::Session &);
        int top_after;
        Look look;
    };
    const Frame frames[] = {
        {[](fake::Session &s) { s.press(650, 490); }, 1, Look::Pressed},
        {[](fake::Session &) {}, 2, Look::Pressed},
        {[](fake::Session &s) { s.move(650, 300); }, 2, Look::Normal}, // off: paused
        {[](fake::Session &) {}, 2, Look::Normal},
        {[](fake::Session &s) { s.move(660, 500); }, 3, Look::Pressed}, // back: resumed
        {[](fake::Session &) {}, 4, Look::Pressed},
        {[](fake::Session &s) { s.release(660, 500); }, 4, Look::Normal},
        {[](fake::Session &) {}, 4, Look::Normal},
    };
    int number = 0;
    for (const Frame &frame : frames) {
        SCOPED_TRACE(number++);
        frame.events(run.session);
        // The frame comes after its events, so a move off the gadget stops the scrolling in that
        // same frame (it stays at 2), and a move back resumes it in that same frame (3).
        run.next_frame();
        EXPECT_EQ(run.viewer().scroll.top_line, frame.top_after);
        EXPECT_EQ(down_look(run.viewer()), frame.look);
    }
}

TEST(Input, ActivationChangeEndsADrag) {
    Started run(100);
    Viewer &viewer = run.viewer();
    run.session.press(650, 100);
    run.session.move(650, 120);
    ASSERT_EQ(viewer.scroll.top_line, 4);

    run.session.activate();
    EXPECT_TRUE(idle(viewer));
    expect_knob(viewer, 8, 65, Look::Normal);
    EXPECT_EQ(close_look(viewer), Look::Normal);
    EXPECT_EQ(up_look(viewer), Look::Normal);
    EXPECT_EQ(down_look(viewer), Look::Normal);

    fake::fill_screen(viewer, MARK);
    // The button is still down in this sequence, but the drag is over, so these moves and the late
    // release must neither scroll nor draw. The whole sequence logs one capture release, not two.
    run.session.move(650, 300);
    run.session.move(650, 20);
    EXPECT_EQ(viewer.scroll.top_line, 4);
    run.session.release(650, 20);
    EXPECT_TRUE(fake::screen_still(viewer, MARK));
    EXPECT_EQ(run.platform.call_log(), "take capture, release capture");
}

TEST(Input, ActivationChangeStopsTheRepetition) {
    Started run(100, 10);
    const Viewer &viewer = run.viewer();
    run.session.press(650, 470);
    run.next_frame();
    ASSERT_EQ(viewer.scroll.top_line, 9);
    run.session.activate();
    EXPECT_TRUE(idle(viewer));
    EXPECT_EQ(up_look(viewer), Look::Normal);
    // A tick that comes all the same scrolls nothing either.
    run.session.ticks(1);
    EXPECT_EQ(viewer.scroll.top_line, 9);
}

// An empty view and a text of exactly one page both have a knob that fills all 218 track rows, so
// a press anywhere on the track takes it. Moves are still followed in drag_last_y, but as there is
// nothing to scroll they draw nothing.
TEST(Input, KnobPressWithoutAnythingToScroll) {
    for (int lines : {0, 30}) {
        SCOPED_TRACE(lines);
        Started run(lines);
        Viewer &viewer = run.viewer();
        run.session.press(653, 300);
        ASSERT_TRUE(viewer.pointer.knob_dragging);
        expect_knob(viewer, 0, 218, Look::Pressed);

        fake::fill_screen(viewer, MARK);
        run.session.move(653, 400);
        run.session.move(653, 24);
        EXPECT_TRUE(fake::screen_still(viewer, MARK));
        EXPECT_EQ(viewer.scroll.top_line, 0);
        EXPECT_EQ(viewer.pointer.drag_last_y, 24);

        run.session.release(653, 24);
        expect_knob(viewer, 0, 218, Look::Normal);
        EXPECT_TRUE(idle(viewer));
        EXPECT_EQ(run.platform.call_log(), "take capture, release capture");
    }
}

TEST(Input, DropLoadsTheFirstPathAndBringsTheWindowToTheFront) {
    // The log shows the number of bytes read, so it is taken from the same text that is put in
    // b.txt.
    const std::string read = "read " + std::to_string(fake::text_of_lines(40).size());
    struct Case {
        const char16_t *path;
        std::string log;
        int lines_after;
    };
    const Case cases[] = {
        {u"b.txt", "wait cursor, open, size, " + read + ", close, arrow cursor, bring to front",
         40},
        {u"/no/such/dir/missing.txt", "wait cursor, open fails, arrow cursor, bring to front", 100},
        {u"", "bring to front", 100},
        {nullptr, "bring to front", 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.log);
        Started run(100, 20);
        const Viewer &viewer = run.viewer();
        run.platform.add_file(u"b.txt", fake::text_of_lines(40));
        run.session.drop(c.path);
        EXPECT_EQ(run.platform.call_log(), c.log);
        EXPECT_EQ(viewer.document.line_count, c.lines_after);
        EXPECT_STREQ(viewer.title_name.text, c.lines_after == 40 ? "b.txt" : "a.txt");
        EXPECT_EQ(viewer.scroll.top_line, c.lines_after == 40 ? 0 : 20);
    }
}

TEST(Input, PressMovesWindowAgreesWithWhatAPressDoes) {
    // The native program's Wayland hit test asks press_moves_window; a press must do the same:
    // on both sides of every edge of the gadgets and the track, and anywhere at random.
    const int xs[] = {-300, -1, 0, 17, 18, 644, 645, 648, 649, 658, 659, 662, 663, 9000};
    const int ys[] = {-300, -1, 0, 21, 22, 23, 24, 459, 460, 461, 462, 483, 484, 505, 506, 9000};
    // The two lists give 14 * 16 = 224 points that pair every edge value of x with every one of y,
    // with values far outside the window among them.
    std::vector<std::pair<int, int>> points;
    for (int x : xs) {
        for (int y : ys) {
            points.emplace_back(x, y);
        }
    }
    // The fixed seed makes the random points the same in every run, so a failure can be repeated.
    std::mt19937 rng(17);
    for (int i = 0; i < 2000; ++i) {
        // The cast comes before the subtraction because the generator's values are unsigned and
        // would wrap below zero. The points run from -20 to 679 across and from -20 to 519 down.
        points.emplace_back(static_cast<int>(rng() % 700) - 20, static_cast<int>(rng() % 540) - 20);
    }
    for (const auto &[x, y] : points) {
        // A press can scroll or grab something, so each point gets its own viewer on the first
        // page. The answer of press_moves_window depends on the point alone, as it is given no
        // viewer.
        Started run(100);
        run.session.press(static_cast<int16_t>(x), static_cast<int16_t>(y));
        const bool moved = run.platform.call_log().find("window move") != std::string::npos;
        ASSERT_EQ(press_moves_window(static_cast<int16_t>(x), static_cast<int16_t>(y)), moved)
            << "x " << x << " y " << y;
    }
}
