// The canvas and its copy into the screen buffer: present() shows each canvas row of a
// rectangle as two window rows and touches nothing else, and each gadget draws only inside the
// rectangle that the draw step copies when that gadget alone changed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "viewer/scroll.h"
#include "render/canvas.h"
#include "render/frame.h"
#include "render/text_view.h"
#include "tests/support/document_text.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pictures.h"
#include "viewer/viewer.h"

namespace {

// A canvas where every word differs from its neighbours and none is one of the four colours.
void fill_canvas_with_pattern(Canvas &canvas) {
    for (int i = 0; i < CANVAS_WIDTH * CANVAS_HEIGHT; ++i) {
        canvas.pixels[i] = 0xA5000000u | static_cast<uint32_t>(i);
    }
}

uint32_t pattern_at(int x, int y) {
    return 0xA5000000u | static_cast<uint32_t>(y * CANVAS_WIDTH + x);
}

const uint32_t UNTOUCHED = 0x12345678;

bool inside(const Rect &r, int x, int y) {
    return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
}

struct NamedRect {
    const char *name;
    Rect rect;
};

// The rectangles the draw step copies, the others of the layout, and a few of no meaning at
// the canvas's edges and corners.
const NamedRect RECTS[] = {
    {"whole window", WHOLE_WINDOW},
    {"close gadget", CLOSE_GADGET},
    {"arrow gadgets", ARROW_GADGETS},
    {"track", TRACK},
    {"title bar", TITLE_BAR},
    {"text area", TEXT_AREA},
    {"up gadget", UP_GADGET},
    {"down gadget", DOWN_GADGET},
    {"top-left pixel", {0, 0, 0, 0}},
    {"bottom-right pixel",
     {CANVAS_WIDTH - 1, CANVAS_HEIGHT - 1, CANVAS_WIDTH - 1, CANVAS_HEIGHT - 1}},
    {"one column", {300, 5, 300, 200}},
    {"one row, the last", {10, CANVAS_HEIGHT - 1, 400, CANVAS_HEIGHT - 1}},
    {"the right edge", {CANVAS_WIDTH - 3, 0, CANVAS_WIDTH - 1, CANVAS_HEIGHT - 1}},
};

} // namespace

// Canvas row y of the rectangle shows as screen rows 2y and 2y + 1; every other word of the
// screen buffer is left as it was.
TEST(Canvas, PresentCopiesEachRowOfTheRectangleTwiceAndNothingElse) {
    fake::Platform platform;
    auto viewer = make_viewer(platform);
    for (const NamedRect &r : RECTS) {
        SCOPED_TRACE(r.name);
        fill_canvas_with_pattern(viewer->canvas);
        fake::fill_screen(*viewer, UNTOUCHED);
        present(viewer->canvas, viewer->screen, r.rect);
        for (int row = 0; row < SCREEN_HEIGHT; ++row) {
            for (int x = 0; x < CANVAS_WIDTH; ++x) {
                const uint32_t word = viewer->screen.pixels[row * CANVAS_WIDTH + x];
                const int y = row / 2;
                if (inside(r.rect, x, y)) {
                    ASSERT_EQ(word, pattern_at(x, y)) << "x " << x << " row " << row;
                } else {
                    ASSERT_EQ(word, UNTOUCHED) << "x " << x << " row " << row;
                }
            }
        }
    }
}

TEST(Canvas, PresentLeavesTheCanvasAsItWas) {
    fake::Platform platform;
    auto viewer = make_viewer(platform);
    fill_canvas_with_pattern(viewer->canvas);
    for (const NamedRect &r : RECTS) {
        present(viewer->canvas, viewer->screen, r.rect);
    }
    for (int y = 0; y < CANVAS_HEIGHT; ++y) {
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            ASSERT_EQ(viewer->canvas.pixels[y * CANVAS_WIDTH + x], pattern_at(x, y))
                << "x " << x << " y " << y;
        }
    }
}

namespace {

// One drawing of a gadget, and the rectangle the draw step shows when it alone changed.
struct GadgetDrawing {
    std::string name;
    Rect shown_in;
    void (*draw)(Canvas &canvas, const ScrollState &scroll, bool pressed);
    ScrollState scroll; // the scroller's knob
    bool pressed;
    bool fills; // draws every pixel of its rectangle
};

ScrollState knob_at(int top, int height) {
    ScrollState scroll{};
    scroll.knob_top = static_cast<int16_t>(top);
    scroll.knob_height = static_cast<int16_t>(height);
    return scroll;
}

std::vector<GadgetDrawing> gadget_drawings() {
    std::vector<GadgetDrawing> out;
    for (bool pressed : {false, true}) {
        const std::string look = pressed ? " pressed" : " normal";
        out.push_back({"close gadget" + look,
                       CLOSE_GADGET,
                       [](Canvas &c, const ScrollState &, bool p) { draw_close_gadget(c, p); },
                       {},
                       pressed,
                       false});
        out.push_back({"up gadget" + look,
                       ARROW_GADGETS,
                       [](Canvas &c, const ScrollState &, bool p) { draw_up_gadget(c, p); },
                       {},
                       pressed,
                       false});
        out.push_back({"down gadget" + look,
                       ARROW_GADGETS,
                       [](Canvas &c, const ScrollState &, bool p) { draw_down_gadget(c, p); },
                       {},
                       pressed,
                       false});
        // The knob at the top, the bottom and in between: the whole track, the least height a
        // text gives it, one row.
        const int knobs[][2] = {{0, TRACK_HEIGHT},
                                {0, MIN_KNOB_HEIGHT},
                                {TRACK_HEIGHT - MIN_KNOB_HEIGHT, MIN_KNOB_HEIGHT},
                                {100, 65},
                                {153, 65},
                                {0, 1},
                                {TRACK_HEIGHT - 1, 1}};
        for (const auto &knob : knobs) {
            out.push_back({"scroller, knob top " + std::to_string(knob[0]) + " height " +
                               std::to_string(knob[1]) + look,
                           TRACK,
                           [](Canvas &c, const ScrollState &k, bool p) {
                               draw_scroller(c, k.knob_top, k.knob_height, p);
                           },
                           knob_at(knob[0], knob[1]), pressed, true});
        }
    }
    out.push_back({"arrow glyphs",
                   ARROW_GADGETS,
                   [](Canvas &c, const ScrollState &, bool) { draw_arrow_glyphs(c); },
                   {},
                   false,
                   false});
    return out;
}

} // namespace

// A gadget that drew a pixel outside its rectangle would show it only at the next whole copy;
// the scroller also draws all of its rectangle, so that no part of an old knob stays.
TEST(Canvas, EachGadgetDrawsOnlyInsideTheRectangleThatShowsIt) {
    fake::Platform platform;
    auto viewer = make_viewer(platform);
    Canvas &canvas = viewer->canvas;
    for (const GadgetDrawing &gadget : gadget_drawings()) {
        SCOPED_TRACE(gadget.name);
        fill_canvas_with_pattern(canvas);
        gadget.draw(canvas, gadget.scroll, gadget.pressed);
        int changed = 0;
        for (int y = 0; y < CANVAS_HEIGHT; ++y) {
            for (int x = 0; x < CANVAS_WIDTH; ++x) {
                const bool drawn = canvas.pixels[y * CANVAS_WIDTH + x] != pattern_at(x, y);
                if (drawn) {
                    ++changed;
                    ASSERT_TRUE(inside(gadget.shown_in, x, y))
                        << "x " << x << " y " << y << " is drawn outside the rectangle";
                } else if (gadget.fills && inside(gadget.shown_in, x, y)) {
                    FAIL() << "x " << x << " y " << y << " is left as it was";
                }
            }
        }
        EXPECT_GT(changed, 0) << "nothing drawn";
    }
}

// In the viewer the screen buffer lies right after the canvas: a drawing that wrote past the
// canvas's end would show there before any copy.
TEST(Canvas, DrawingLeavesTheScreenBufferAsItWas) {
    fake::Platform platform;
    auto viewer = make_viewer(platform);
    Viewer &v = *viewer;
    ASSERT_TRUE(fake::set_document_text(v.document, fake::text_of_lines(100)));
    v.scroll.max_top_line = 70;
    fake::fill_screen(v, UNTOUCHED);
    draw_static_frame(v.canvas);
    draw_arrow_glyphs(v.canvas);
    for (bool pressed : {false, true}) {
        draw_close_gadget(v.canvas, pressed);
        draw_up_gadget(v.canvas, pressed);
        draw_down_gadget(v.canvas, pressed);
        for (int top : {0, 153}) {
            v.scroll.top_line = top == 0 ? 0 : 70;
            v.scroll.knob_top = static_cast<int16_t>(top);
            v.scroll.knob_height = 65;
            draw_scroller(v.canvas, v.scroll.knob_top, v.scroll.knob_height, pressed);
            draw_text_view(v.canvas, v.document, v.scroll.top_line);
            draw_title_bar(v.canvas, v.title_name, v.document, v.scroll.top_line);
        }
    }
    EXPECT_TRUE(fake::screen_still(v, UNTOUCHED));
    free_viewer(v);
    EXPECT_EQ(platform.live_blocks, 0);
}
