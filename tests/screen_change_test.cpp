// What each draw step says it changed: every pixel of the screen buffer that changed lies in a
// rectangle it reports, whatever the event; a paint request shows the whole window; and the
// rectangles of several steps are kept merged.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/layout.h"
#include "viewer/viewer.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pictures.h"

namespace {

// Tells whether a window pixel lies in what was reported. Columns compare directly, but a
// rectangle's rows go through first_window_row and last_window_row before they meet window_y. Both
// edges belong to the rectangle.
bool reported(const ScreenChange &changed, int x, int window_y) {
    if (changed.whole) {
        return true;
    }
    for (int i = 0; i < changed.count; ++i) {
        const Rect &r = changed.rects[i];
        if (x >= r.x0 && x <= r.x1 && window_y >= first_window_row(r.y0) &&
            window_y <= last_window_row(r.y1)) {
            return true;
        }
    }
    return false;
}

// Sends the event and checks that each pixel it changed is in what the step reports.
void send_and_check(fake::Session &session, const Event &event, const std::string &what) {
    // A copy is needed because the event draws into this same buffer.
    std::vector<uint32_t> before(std::begin(session.viewer().screen.pixels),
                                 std::end(session.viewer().screen.pixels));
    session.send(event);
    // Takes only what this event reported, provided the changes before it were taken already; a
    // leftover report of the whole window would hide any miss.
    const ScreenChange changed = session.take_changes();
    const uint32_t *after = session.viewer().screen.pixels;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            // The check goes one way: a rectangle may cover pixels that kept their value, but no
            // changed pixel may lie outside.
            if (after[y * CANVAS_WIDTH + x] != before[y * CANVAS_WIDTH + x]) {
                // A failed ASSERT leaves this helper only, not the test that called it; a caller
                // that wants to stop must ask HasFatalFailure.
                ASSERT_TRUE(reported(changed, x, y))
                    << what << ": window pixel (" << x << ", " << y << ") changed unreported";
            }
        }
    }
}

// Builds a pointer event at window coordinates, which may be negative, as when a drag leaves the
// window at y -20.
Event pointer(Event::Kind kind, int x, int y) {
    Event event{kind};
    event.x = static_cast<int16_t>(x);
    event.y = static_cast<int16_t>(y);
    return event;
}

Event key(Event::Kind kind, int code) {
    Event event{kind};
    event.key = code;
    return event;
}

// Starts the viewer on a.txt with the given number of lines; b.txt is there for the step that
// drops another file. The changes of the start are taken and thrown away, so that they cannot
// cover for the first event under test.
void start_with_lines(fake::Session &session, int lines) {
    session.platform().add_file(u"a.txt", fake::text_of_lines(lines));
    session.platform().add_file(u"b.txt", fake::text_of_lines(7));
    session.start({u"viewer.exe", u"a.txt"});
    session.take_changes();
}

} // namespace

// All steps run in one session and each acts on the state the ones before it left, so their order
// matters: a drag needs the press on the knob, and the close gadget is released away from it so
// that the session goes on.
TEST(ScreenChange, EveryChangedPixelIsInARectangleTheStepReports) {
    fake::Platform platform;
    struct Step {
        const char *what;
        Event event;
    };
    const Step steps[] = {
        {"Down pressed", key(Event::KeyDown, KEY_DOWN)},
        {"Down released", key(Event::KeyUp, KEY_DOWN)},
        {"Page Down", key(Event::KeyDown, KEY_PAGE_DOWN)},
        {"End", key(Event::KeyDown, KEY_END)},
        {"Home", key(Event::KeyDown, KEY_HOME)},
        {"wheel down",
         [] {
             Event e{Event::Wheel};
             e.delta = -120;
             return e;
         }()},
        {"press on the track below the knob", pointer(Event::ButtonDown, 653, 400)},
        {"its release", pointer(Event::ButtonUp, 653, 400)},
        {"back to the first page", key(Event::KeyDown, KEY_HOME)},
        {"press on the knob", pointer(Event::ButtonDown, 653, 40)},
        {"knob dragged down", pointer(Event::Move, 653, 300)},
        {"knob dragged above the window", pointer(Event::Move, 653, -20)},
        {"knob released", pointer(Event::ButtonUp, 653, -20)},
        {"press on the down gadget", pointer(Event::ButtonDown, 650, 490)},
        {"a frame", Event{Event::Tick}},
        {"the pointer off the gadget", pointer(Event::Move, 300, 300)},
        {"a frame off it", Event{Event::Tick}},
        {"back on the gadget", pointer(Event::Move, 650, 490)},
        {"the gadget released", pointer(Event::ButtonUp, 650, 490)},
        {"press on the close gadget", pointer(Event::ButtonDown, 8, 10)},
        {"the pointer off it", pointer(Event::Move, 100, 100)},
        {"released off it", pointer(Event::ButtonUp, 100, 100)},
        {"activated", Event{Event::Activate}},
        {"another file dropped",
         [] {
             Event e{Event::Drop};
             e.path = u"b.txt";
             return e;
         }()},
    };
    fake::Session session(platform);
    start_with_lines(session, 300);
    for (const Step &step : steps) {
        send_and_check(session, step.event, step.what);
    }
}

TEST(ScreenChange, EveryChangedPixelIsReportedThroughRandomInput) {
    fake::Platform platform;
    // The fixed seed gives the same numbers on each run, so the step number in a failure message
    // can be found again.
    std::mt19937 random(11);
    const int keys[] = {KEY_UP, KEY_DOWN, KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_HOME, KEY_END};
    fake::Session session(platform);
    start_with_lines(session, 1000);
    for (int step = 0; step < 3000; ++step) {
        // A third of the positions in the scroller's column, where the knob is.
        const int x = random() % 3 == 0 ? 649 + static_cast<int>(random() % 10)
                                        : static_cast<int>(random() % 700) - 20;
        // Runs from -20 to 529, to reach positions off the window too. The cast comes before the
        // subtraction because random() is unsigned, and a small value less 20 would wrap to a huge
        // one.
        const int y = static_cast<int>(random() % 550) - 20;
        Event event{Event::Tick};
        switch (random() % 6) {
        case 0:
            event = pointer(Event::ButtonDown, x, y);
            // The continue belongs to the loop, not the switch: the event is dropped unsent and
            // the next step begins.
            if (press_on_close_gadget(x, y)) {
                continue; // its release would end the viewer
            }
            break;
        case 1:
            event = pointer(Event::Move, x, y);
            break;
        case 2:
            event = pointer(Event::ButtonUp, x, y);
            // Releases on the close gadget are left out as well, by a test of their own, so that
            // none can end the session.
            if (inside_close_gadget(x, y)) {
                continue;
            }
            break;
        case 3:
            event = key(random() % 2 ? Event::KeyDown : Event::KeyUp, keys[random() % 6]);
            break;
        case 4:
            // Only the kind and the delta are set here, on the frame event made above; the default
            // case sends that event as it is.
            event.kind = Event::Wheel;
            event.delta = random() % 2 ? 120 : -120;
            break;
        default:
            break; // a frame
        }
        send_and_check(session, event, "step " + std::to_string(step));
        // Stops at the first unreported pixel, since the helper's ASSERT does not end this test,
        // and sends nothing to a session that has ended.
        if (::testing::Test::HasFatalFailure() || session.ended()) {
            return;
        }
    }
}

TEST(ScreenChange, APaintRequestShowsTheWholeWindow) {
    fake::Platform platform;
    fake::Session session(platform);
    start_with_lines(session, 300);
    // Nothing has changed since the start, whose own changes were taken, so the whole window can
    // only be reported because of the paint.
    session.paint();
    EXPECT_TRUE(session.take_changes().whole);
}

// Edges are inclusive, so columns 0 to 9 and 10 to 19 touch and become 0 to 19. Up to three
// separate rectangles are kept; a fourth apart from them turns the report into the whole window.
TEST(ScreenChange, RectanglesThatOverlapOrTouchAreMergedIntoTheirBounds) {
    struct Case {
        std::vector<Rect> added;
        std::vector<Rect> kept; // empty with whole
        bool whole;
    };
    const Case cases[] = {
        {{{0, 0, 9, 9}}, {{0, 0, 9, 9}}, false},
        {{{0, 0, 9, 9}, {0, 0, 9, 9}}, {{0, 0, 9, 9}}, false},
        {{{0, 0, 9, 9}, {5, 5, 20, 20}}, {{0, 0, 20, 20}}, false},
        {{{0, 0, 9, 9}, {2, 2, 3, 3}}, {{0, 0, 9, 9}}, false},
        {{{2, 2, 3, 3}, {0, 0, 9, 9}}, {{0, 0, 9, 9}}, false},
        {{{0, 0, 9, 9}, {10, 0, 19, 9}}, {{0, 0, 19, 9}}, false},
        {{{0, 0, 9, 9}, {30, 30, 39, 39}}, {{0, 0, 9, 9}, {30, 30, 39, 39}}, false},
        // A third that joins the two apart: one rectangle over all.
        {{{0, 0, 9, 9}, {30, 30, 39, 39}, {5, 5, 35, 35}}, {{0, 0, 39, 39}}, false},
        {{{0, 0, 1, 1}, {10, 10, 11, 11}, {20, 20, 21, 21}},
         {{0, 0, 1, 1}, {10, 10, 11, 11}, {20, 20, 21, 21}},
         false},
        {{{0, 0, 1, 1}, {10, 10, 11, 11}, {20, 20, 21, 21}, {30, 30, 31, 31}}, {}, true},
    };
    for (const Case &c : cases) {
        ScreenChange changed;
        for (const Rect &r : c.added) {
            changed.add(r);
        }
        EXPECT_EQ(changed.whole, c.whole);
        // Must be an ASSERT, as the loop below indexes the expected list by this count. A whole
        // change keeps no rectangles, so its count is 0.
        ASSERT_EQ(changed.count, static_cast<int>(c.kept.size()));
        for (int i = 0; i < changed.count; ++i) {
            const Rect &got = changed.rects[i];
            const Rect &want = c.kept[i];
            EXPECT_TRUE(got.x0 == want.x0 && got.y0 == want.y0 && got.x1 == want.x1 &&
                        got.y1 == want.y1)
                << "rectangle " << i << ": " << got.x0 << "," << got.y0 << ".." << got.x1 << ","
                << got.y1;
        }
    }
}
