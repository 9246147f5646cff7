// The window decoration: the frame, the close and arrow gadgets in their raised and sunken
// looks, the arrows and the scroller with its knob. What they look like is kept in the pictures
// of tests/pictures/ (window_pictures_test.cpp compares the window with them); here are the
// rules that the drawing obeys wherever the knob is and whatever was drawn before. That each
// gadget draws only inside the rectangle that shows it is checked in canvas_test.cpp.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "render/canvas.h"
#include "render/frame.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pictures.h"
#include "tests/support/window_pictures.h"
#include "viewer/viewer.h"

using fake::canvas_picture;
using fake::Picture;

namespace {

bool is_one_of_the_four_colours(uint32_t word) {
    return word == COLOR_GREY || word == COLOR_BLACK || word == COLOR_WHITE || word == COLOR_BLUE;
}

// A gadget's drawing in one look.
struct Gadget {
    const char *name;
    void (*draw)(Canvas &canvas, bool pressed);
};

const Gadget GADGETS[] = {
    {"close", draw_close_gadget},
    {"up", draw_up_gadget},
    {"down", draw_down_gadget},
};

// The canvas and the screen buffer of a viewer that nothing has drawn into.
class Frame : public ::testing::Test {
  protected:
    fake::Platform platform;
    void SetUp() override {
        viewer_ = make_viewer(platform);
    }
    void TearDown() override {}

    Viewer &viewer() {
        return *viewer_;
    }
    Canvas &canvas() {
        return viewer_->canvas;
    }
    uint32_t &pixel(int x, int y) {
        return viewer_->canvas.pixels[y * CANVAS_WIDTH + x];
    }

    // A canvas where no word is one of the four colours and neighbouring words differ.
    void fill_with_sentinels() {
        for (int i = 0; i < CANVAS_WIDTH * CANVAS_HEIGHT; ++i) {
            canvas().pixels[i] = 0x5A000000u | static_cast<uint32_t>(i);
        }
    }

    // The start-up picture of the decoration.
    void draw_startup_decoration() {
        draw_static_frame(canvas());
        draw_up_gadget(canvas(), false);
        draw_down_gadget(canvas(), false);
        draw_arrow_glyphs(canvas());
        draw_close_gadget(canvas(), false);
    }

  private:
    std::unique_ptr<Viewer> viewer_;
};

} // namespace

TEST_F(Frame, StaticFrameFillsTheWholeCanvasInTheFourColours) {
    fill_with_sentinels();
    draw_static_frame(canvas());
    for (int y = 0; y < CANVAS_HEIGHT; ++y) {
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            ASSERT_TRUE(is_one_of_the_four_colours(pixel(x, y)))
                << "x " << x << " y " << y << ": " << std::hex << pixel(x, y);
        }
    }
}

// The static frame alone, before any gadget, the title or the scroller is drawn over it, kept
// as tests/pictures/static-frame.png: also the parts that the start-up draws over at once.
TEST_F(Frame, StaticFrameAloneIsTheKeptPicture) {
    draw_static_frame(canvas());
    present(canvas(), viewer().screen, WHOLE_WINDOW);
    EXPECT_TRUE(fake::screen_is_kept_picture(viewer(), "static-frame"));
}

// Whatever lay under a gadget, it is drawn over in the four colours alone.
TEST_F(Frame, EachGadgetDrawsInTheFourColours) {
    for (const Gadget &gadget : GADGETS) {
        for (bool pressed : {false, true}) {
            SCOPED_TRACE(std::string(gadget.name) + (pressed ? " pressed" : " normal"));
            fill_with_sentinels();
            const Picture before = canvas_picture(canvas());
            gadget.draw(canvas(), pressed);
            EXPECT_FALSE(fake::same_canvas(canvas_picture(canvas()), before));
            for (int i = 0; i < CANVAS_WIDTH * CANVAS_HEIGHT; ++i) {
                if (canvas().pixels[i] != before[i]) {
                    ASSERT_TRUE(is_one_of_the_four_colours(canvas().pixels[i])) << "word " << i;
                }
            }
        }
    }
}

TEST_F(Frame, PressedThenNormalRestoresTheStartupPicture) {
    draw_startup_decoration();
    const Picture startup = canvas_picture(canvas());
    for (const Gadget &gadget : GADGETS) {
        SCOPED_TRACE(gadget.name);
        gadget.draw(canvas(), true);
        EXPECT_FALSE(fake::same_canvas(canvas_picture(canvas()), startup));
        gadget.draw(canvas(), false);
        ASSERT_TRUE(fake::same_canvas(canvas_picture(canvas()), startup));
    }
}

TEST_F(Frame, DownArrowIsTheUpArrowUpsideDown) {
    for (int r = 0; r < 5; ++r) {
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(DOWN_ARROW_GLYPH[r * 10 + k], UP_ARROW_GLYPH[(4 - r) * 10 + k])
                << "row " << r << " column " << k;
        }
    }
}

// The arrow cells and the gadgets around them have the same middle: an arrow that is the same
// from both sides points straight up or down.
TEST_F(Frame, ArrowsAreTheSameSeenFromLeftAndRight) {
    for (const uint8_t *arrow : {UP_ARROW_GLYPH, DOWN_ARROW_GLYPH}) {
        for (int r = 0; r < 5; ++r) {
            for (int k = 0; k < 5; ++k) {
                EXPECT_EQ(arrow[r * 10 + k], arrow[r * 10 + 9 - k])
                    << (arrow == UP_ARROW_GLYPH ? "up" : "down") << " row " << r << " column " << k;
            }
        }
    }
}

// The arrows only ink: whatever lies under them stays where they have no ink.
TEST_F(Frame, ArrowGlyphsOnlyInkBlack) {
    fill_with_sentinels();
    const Picture before = canvas_picture(canvas());
    draw_arrow_glyphs(canvas());
    int inked = 0;
    for (int i = 0; i < CANVAS_WIDTH * CANVAS_HEIGHT; ++i) {
        if (canvas().pixels[i] != before[i]) {
            ASSERT_EQ(canvas().pixels[i], COLOR_BLACK) << "x " << i % 663 << " y " << i / 663;
            ++inked;
        }
    }
    int ink_in_tables = 0;
    for (int i = 0; i < 50; ++i) {
        ink_in_tables += UP_ARROW_GLYPH[i] + DOWN_ARROW_GLYPH[i];
    }
    EXPECT_EQ(inked, ink_in_tables);
}

namespace {

// The ten pixels of the scroller at canvas row y, across the track.
using ScrollerRow = std::array<uint32_t, width_of(TRACK)>;

ScrollerRow row_of(const Picture &screen, int y) {
    ScrollerRow row;
    std::memcpy(row.data(), &screen[static_cast<size_t>(first_window_row(y)) * 663 + TRACK.x0],
                sizeof row);
    return row;
}

bool canvas_row_is(const Canvas &canvas, int y, const ScrollerRow &row) {
    return std::memcmp(&canvas.pixels[y * 663 + TRACK.x0], row.data(), sizeof row) == 0;
}

// A knob as a kept picture shows it: its first row, a row inside, its last row.
struct KnobRows {
    ScrollerRow first, inner, last;
};

// The knob of a kept picture, found as knob_shown finds it on the screen, in the look expected.
KnobRows knob_of(Viewer &viewer, const Picture &screen, fake::Look look, int *top, int *height) {
    std::copy(screen.begin(), screen.end(), viewer.screen.pixels);
    const fake::KnobShown knob = fake::knob_shown(viewer);
    EXPECT_EQ(knob.look, look);
    EXPECT_GE(knob.height, 3); // so that it has a row inside
    *top = knob.top;
    *height = knob.height;
    const int y0 = knob_first_row(knob.top);
    const int y1 = knob_last_row(knob.top, knob.height);
    return {row_of(screen, y0), row_of(screen, y0 + 1), row_of(screen, y1)};
}

} // namespace

// The kept pictures show the knob raised at the top and at the bottom of the track and sunken
// in its middle. Wherever the knob is and however tall, in either look, the scroller is the
// track of those pictures with the knob's first row, its inside and its last row over it.
TEST_F(Frame, EveryKnobIsTheKnobOfThePicturesMovedAndStretched) {
    const Picture at_top = fake::kept_picture("hundred-lines");
    const Picture at_bottom = fake::kept_picture("hundred-lines-end");
    const Picture dragged = fake::kept_picture("hundred-lines-dragged");
    ASSERT_FALSE(at_top.empty() || at_bottom.empty() || dragged.empty());
    int top_a = 0, height_a = 0, top_b = 0, height_b = 0, top_d = 0, height_d = 0;
    const KnobRows raised = knob_of(viewer(), at_top, fake::Look::Normal, &top_a, &height_a);
    const KnobRows raised_too = knob_of(viewer(), at_bottom, fake::Look::Normal, &top_b, &height_b);
    const KnobRows sunken = knob_of(viewer(), dragged, fake::Look::Pressed, &top_d, &height_d);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(raised.first, raised_too.first);
    ASSERT_EQ(raised.inner, raised_too.inner);
    ASSERT_EQ(raised.last, raised_too.last);
    // The track row at each canvas row, from whichever picture has no knob there; where both
    // have none, and where the dragged knob leaves it, they agree.
    std::vector<ScrollerRow> track(TRACK_HEIGHT);
    for (int t = 0; t < TRACK_HEIGHT; ++t) {
        const int y = TRACK.y0 + t;
        const bool under_a = t >= top_a && t < top_a + height_a;
        const bool under_b = t >= top_b && t < top_b + height_b;
        ASSERT_FALSE(under_a && under_b) << "track row " << t;
        track[t] = row_of(under_a ? at_bottom : at_top, y);
        if (!under_a && !under_b) {
            ASSERT_EQ(row_of(at_bottom, y), track[t]) << "track row " << t;
        }
        if (t < top_d || t >= top_d + height_d) {
            ASSERT_EQ(row_of(dragged, y), track[t]) << "track row " << t;
        }
    }

    fill_with_sentinels();
    const Picture before = canvas_picture(canvas());
    for (int t = 0; t < TRACK_HEIGHT; ++t) {
        for (int s = 1; t + s <= TRACK_HEIGHT; ++s) {
            for (bool pressed : {false, true}) {
                // Sentinels where the track is, so that a pixel left out shows.
                for (int y = TRACK.y0; y <= TRACK.y1; ++y) {
                    std::memcpy(&pixel(TRACK.x0, y), &before[y * 663 + TRACK.x0],
                                sizeof(ScrollerRow));
                }
                draw_scroller(canvas(), t, s, pressed);
                const KnobRows &knob = pressed ? sunken : raised;
                for (int row = 0; row < TRACK_HEIGHT; ++row) {
                    const ScrollerRow &want = row < t || row >= t + s ? track[row]
                                              : row == t + s - 1      ? knob.last
                                              : row == t              ? knob.first
                                                                      : knob.inner;
                    if (!canvas_row_is(canvas(), TRACK.y0 + row, want)) {
                        FAIL() << "knob top " << t << " height " << s
                               << (pressed ? " pressed" : " normal") << ": track row " << row
                               << " is not as the pictures show it";
                    }
                }
            }
        }
    }
    // A stray write outside the track would have stayed: no later call writes there.
    for (int y = 0; y < CANVAS_HEIGHT; ++y) {
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            const bool track_pixel =
                x >= TRACK.x0 && x <= TRACK.x1 && y >= TRACK.y0 && y <= TRACK.y1;
            if (!track_pixel) {
                ASSERT_EQ(pixel(x, y), before[y * 663 + x]) << "x " << x << " y " << y;
            }
        }
    }
}

TEST_F(Frame, KnobOfTwoRowsOrOneLooksTheSameInBothLooks) {
    for (int height : {1, 2}) {
        SCOPED_TRACE("height " + std::to_string(height));
        draw_scroller(canvas(), 30, height, false);
        const Picture normal = canvas_picture(canvas());
        draw_scroller(canvas(), 30, height, true);
        EXPECT_TRUE(fake::same_canvas(canvas_picture(canvas()), normal));
    }
}
