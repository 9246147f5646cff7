#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/document.h"
#include "render/canvas.h"
#include "render/frame.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pictures.h"

using fake::canvas_picture;
using fake::Picture;

namespace {

uint32_t &pixel(int x, int y) {
    return canvas.pixels[y * 663 + x];
}

// A canvas where no word is one of the four colours and neighbouring words differ.
void fill_with_sentinels() {
    for (int i = 0; i < CANVAS_WIDTH * CANVAS_HEIGHT; ++i) {
        canvas.pixels[i] = 0x5A000000u | static_cast<uint32_t>(i);
    }
}

bool in(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// The frame as a picture: the result table, the separator and the square outline.
uint32_t frame_color(int x, int y) {
    if (y == 0 || x == 0) {
        return COLOR_WHITE;
    }
    if (y == 252 || x == 662) {
        return COLOR_BLACK;
    }
    if (y <= 9) {
        if (x == 18) {
            return COLOR_WHITE;
        }
        const bool square_side = (x == 7 || x == 11) && in(y, 3, 7);
        const bool square_top_bottom = in(x, 8, 10) && (y == 3 || y == 7);
        return square_side || square_top_bottom ? COLOR_BLACK : COLOR_BLUE;
    }
    if (y == 10 || x == 3) {
        return COLOR_BLACK;
    }
    if (x <= 2 || x >= 646) {
        return COLOR_BLUE;
    }
    if (x == 645 || y == 251) {
        return COLOR_WHITE;
    }
    return COLOR_GREY;
}

// The start-up picture of the decoration, in the start-up order.
void draw_startup_decoration() {
    draw_static_frame();
    draw_up_gadget(false);
    draw_down_gadget(false);
    draw_arrow_glyphs();
    draw_close_gadget(false);
}

struct Gadget {
    const char *name;
    void (*draw)(bool pressed);
    int left, right, top, bottom;
    // The colour that the look gives pixel (x, y), or 0xFFFFFFFF where the look writes nothing.
    uint32_t (*look)(int x, int y, bool pressed);
};

constexpr uint32_t NOT_WRITTEN = 0xFFFFFFFFu;

// Arrow gadgets over x 645..662, rows t..b.
template <int t, int b> uint32_t arrow_gadget_look(int x, int y, bool pressed) {
    const bool outline = y == t || y == b || x == 645 || x == 662;
    if (!in(x, 645, 662) || !in(y, t, b) || !outline) {
        return NOT_WRITTEN;
    }
    if (!pressed) {
        if (y == t) {
            return x <= 661 ? COLOR_WHITE : COLOR_BLACK;
        }
        if (y == b) {
            if (x == 645) {
                return COLOR_WHITE;
            }
            return COLOR_BLACK;
        }
        return x == 645 ? COLOR_WHITE : COLOR_BLACK;
    }
    if (y == t) {
        return COLOR_BLACK;
    }
    if (y == b) {
        return COLOR_WHITE;
    }
    return x == 645 ? COLOR_BLACK : COLOR_WHITE;
}

uint32_t close_gadget_look(int x, int y, bool pressed) {
    if (in(x, 8, 10) && in(y, 4, 6)) {
        return pressed ? COLOR_GREY : COLOR_WHITE;
    }
    const bool outline = y == 0 || y == 10 || x == 0 || x == 17;
    if (!in(x, 0, 17) || !in(y, 0, 10) || !outline) {
        return NOT_WRITTEN;
    }
    if (!pressed) {
        if (y == 0) {
            return COLOR_WHITE;
        }
        if (x == 0) {
            return COLOR_WHITE; // rows 1..10
        }
        return COLOR_BLACK; // row 10 at x 1..17, column 17 at rows 1..9
    }
    if (y == 0) {
        return COLOR_BLACK;
    }
    if (y == 10) {
        return COLOR_WHITE;
    }
    return x == 0 ? COLOR_BLACK : COLOR_WHITE;
}

const Gadget GADGETS[] = {
    {"close", draw_close_gadget, 0, 17, 0, 10, close_gadget_look},
    {"up", draw_up_gadget, 645, 662, 231, 241, arrow_gadget_look<231, 241>},
    {"down", draw_down_gadget, 645, 662, 242, 252, arrow_gadget_look<242, 252>},
};

// The up arrow as drawn: '#' is ink.
const char *const UP_ARROW_PICTURE[5] = {
    "....##....", "...####...", "..######..", ".###..###.", "##......##",
};

class Frame : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
    }
    void TearDown() override {
        fake::reset();
    }
};

} // namespace

TEST_F(Frame, StaticFrameWritesTheWholeCanvas) {
    fill_with_sentinels();
    draw_static_frame();
    for (int y = 0; y < CANVAS_HEIGHT; ++y) {
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            ASSERT_EQ(pixel(x, y), frame_color(x, y)) << "x " << x << " y " << y;
        }
    }
}

TEST_F(Frame, EachGadgetLookWritesExactlyItsOutline) {
    for (const Gadget &gadget : GADGETS) {
        for (bool pressed : {false, true}) {
            SCOPED_TRACE(std::string(gadget.name) + (pressed ? " pressed" : " normal"));
            fill_with_sentinels();
            const Picture before = canvas_picture();
            gadget.draw(pressed);
            int written = 0;
            for (int y = 0; y < CANVAS_HEIGHT; ++y) {
                for (int x = 0; x < CANVAS_WIDTH; ++x) {
                    const uint32_t want = gadget.look(x, y, pressed);
                    if (want == NOT_WRITTEN) {
                        ASSERT_EQ(pixel(x, y), before[y * 663 + x]) << "x " << x << " y " << y;
                    } else {
                        ASSERT_EQ(pixel(x, y), want) << "x " << x << " y " << y;
                        ++written;
                    }
                }
            }
            EXPECT_EQ(written, gadget.draw == draw_close_gadget ? 54 + 9 : 54);
        }
    }
}

TEST_F(Frame, PressedThenNormalRestoresTheStartupPicture) {
    draw_startup_decoration();
    const Picture startup = canvas_picture();
    for (const Gadget &gadget : GADGETS) {
        SCOPED_TRACE(gadget.name);
        gadget.draw(true);
        EXPECT_NE(canvas_picture(), startup);
        gadget.draw(false);
        ASSERT_EQ(canvas_picture(), startup);
    }
}

TEST_F(Frame, StartupPictureOfTheGadgets) {
    draw_startup_decoration();
    for (int y = 0; y < CANVAS_HEIGHT; ++y) {
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            uint32_t want = frame_color(x, y);
            for (const Gadget &gadget : GADGETS) {
                if (gadget.look(x, y, false) != NOT_WRITTEN) {
                    want = gadget.look(x, y, false);
                }
            }
            if (in(x, 649, 658) && (in(y, 234, 238) || in(y, 245, 249))) {
                const int r = y <= 238 ? y - 234 : 4 - (y - 245);
                if (UP_ARROW_PICTURE[r][x - 649] == '#') {
                    want = COLOR_BLACK;
                }
            }
            ASSERT_EQ(pixel(x, y), want) << "x " << x << " y " << y;
        }
    }
}

TEST_F(Frame, PressedCloseGadgetOnTheFrameEdges) {
    draw_startup_decoration();
    draw_close_gadget(true);
    for (int x = 0; x <= 17; ++x) {
        EXPECT_EQ(pixel(x, 0), COLOR_BLACK) << "x " << x;
        EXPECT_EQ(pixel(x, 10), COLOR_WHITE) << "x " << x;
    }
    for (int y = 1; y <= 9; ++y) {
        EXPECT_EQ(pixel(0, y), COLOR_BLACK) << "y " << y;
    }
    // Beyond the gadget the frame keeps its edges.
    EXPECT_EQ(pixel(18, 0), COLOR_WHITE);
    EXPECT_EQ(pixel(18, 10), COLOR_BLACK);
    EXPECT_EQ(pixel(0, 11), COLOR_WHITE);
    EXPECT_EQ(pixel(18, 5), COLOR_WHITE);
}

TEST_F(Frame, DownGadgetOnTheOuterBottomEdge) {
    draw_startup_decoration();
    EXPECT_EQ(pixel(645, 252), COLOR_WHITE);
    for (int x = 646; x <= 662; ++x) {
        EXPECT_EQ(pixel(x, 252), COLOR_BLACK) << "x " << x;
    }
    draw_down_gadget(true);
    for (int x = 645; x <= 662; ++x) {
        EXPECT_EQ(pixel(x, 252), COLOR_WHITE) << "x " << x;
    }
    EXPECT_EQ(pixel(644, 252), COLOR_BLACK);
}

TEST_F(Frame, ArrowGlyphTables) {
    int up_ink = 0;
    int down_ink = 0;
    for (int r = 0; r < 5; ++r) {
        for (int k = 0; k < 10; ++k) {
            const uint8_t want = UP_ARROW_PICTURE[r][k] == '#' ? 1 : 0;
            EXPECT_EQ(UP_ARROW_GLYPH[r * 10 + k], want) << "row " << r << " column " << k;
            EXPECT_EQ(DOWN_ARROW_GLYPH[r * 10 + k], UP_ARROW_GLYPH[(4 - r) * 10 + k])
                << "row " << r << " column " << k;
            up_ink += UP_ARROW_GLYPH[r * 10 + k];
            down_ink += DOWN_ARROW_GLYPH[r * 10 + k];
        }
    }
    EXPECT_EQ(up_ink, 22);
    EXPECT_EQ(down_ink, 22);
}

TEST_F(Frame, ArrowGlyphsInkOnlyTheirCells) {
    fill_with_sentinels();
    const Picture before = canvas_picture();
    draw_arrow_glyphs();
    for (int y = 0; y < CANVAS_HEIGHT; ++y) {
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            bool ink = false;
            if (in(x, 649, 658) && in(y, 234, 238)) {
                ink = UP_ARROW_PICTURE[y - 234][x - 649] == '#';
            } else if (in(x, 649, 658) && in(y, 245, 249)) {
                ink = UP_ARROW_PICTURE[4 - (y - 245)][x - 649] == '#';
            }
            ASSERT_EQ(pixel(x, y), ink ? COLOR_BLACK : before[y * 663 + x])
                << "x " << x << " y " << y;
        }
    }
}

namespace {

// The track with the knob at knob_top t, knob_height s, as the two looks describe it.
uint32_t scroller_color(int x, int y, int t, int s, bool pressed) {
    const int y0 = 12 + t;
    const int y1 = y0 + s - 1;
    if (y < y0 || y > y1) {
        return (x + y) % 2 != 0 ? COLOR_BLUE : COLOR_BLACK;
    }
    if (y == y1 || x == 658) {
        return COLOR_BLACK;
    }
    if (pressed || y == y0 || x == 649) {
        return COLOR_WHITE;
    }
    return COLOR_BLUE;
}

void set_knob(int top, int height) {
    scroll_state.knob_top = static_cast<int16_t>(top);
    scroll_state.knob_height = static_cast<int16_t>(height);
}

} // namespace

TEST_F(Frame, ScrollerWritesExactlyTheTrackForEveryKnob) {
    fill_with_sentinels();
    const Picture before = canvas_picture();
    for (int t = 0; t < TRACK_HEIGHT; ++t) {
        for (int s = 1; t + s <= TRACK_HEIGHT; ++s) {
            for (bool pressed : {false, true}) {
                for (int y = 12; y <= 229; ++y) {
                    for (int x = 649; x <= 658; ++x) {
                        pixel(x, y) = before[y * 663 + x];
                    }
                }
                set_knob(t, s);
                draw_scroller(pressed);
                for (int y = 12; y <= 229; ++y) {
                    for (int x = 649; x <= 658; ++x) {
                        if (pixel(x, y) != scroller_color(x, y, t, s, pressed)) {
                            FAIL() << "top " << t << " height " << s
                                   << (pressed ? " pressed" : " normal") << " x " << x << " y " << y
                                   << ": " << std::hex << pixel(x, y);
                        }
                    }
                }
            }
        }
    }
    // A stray write outside the track would have stayed: no later call writes there.
    for (int y = 0; y < CANVAS_HEIGHT; ++y) {
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            if (!in(x, 649, 658) || !in(y, 12, 229)) {
                ASSERT_EQ(pixel(x, y), before[y * 663 + x]) << "x " << x << " y " << y;
            }
        }
    }
}

namespace {

// One knob row, x 649..658: W white, K black, b blue.
uint32_t row_color(char c) {
    return c == 'W' ? COLOR_WHITE : c == 'K' ? COLOR_BLACK : COLOR_BLUE;
}

struct KnobCase {
    int top, height;
    bool pressed;
    const char *first_row;  // row y0
    const char *inner_row;  // rows y0 + 1 .. y1 - 1
    const char *bottom_row; // row y1
};

const KnobCase KNOB_CASES[] = {
    {0, 218, false, "WWWWWWWWWK", "WbbbbbbbbK", "KKKKKKKKKK"},
    {0, 218, true, "WWWWWWWWWK", "WWWWWWWWWK", "KKKKKKKKKK"},
    {57, 40, false, "WWWWWWWWWK", "WbbbbbbbbK", "KKKKKKKKKK"},
    {57, 40, true, "WWWWWWWWWK", "WWWWWWWWWK", "KKKKKKKKKK"},
    {178, 40, false, "WWWWWWWWWK", "WbbbbbbbbK", "KKKKKKKKKK"},
    {9, 2, false, "WWWWWWWWWK", nullptr, "KKKKKKKKKK"},
    {9, 2, true, "WWWWWWWWWK", nullptr, "KKKKKKKKKK"},
    {216, 2, true, "WWWWWWWWWK", nullptr, "KKKKKKKKKK"},
    {100, 1, false, nullptr, nullptr, "KKKKKKKKKK"},
    {100, 1, true, nullptr, nullptr, "KKKKKKKKKK"},
    {0, 1, false, nullptr, nullptr, "KKKKKKKKKK"},
    {217, 1, true, nullptr, nullptr, "KKKKKKKKKK"},
};

void expect_row(int y, const char *colors) {
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(pixel(649 + k, y), row_color(colors[k])) << "x " << 649 + k << " y " << y;
    }
}

} // namespace

TEST_F(Frame, KnobLooks) {
    for (const KnobCase &c : KNOB_CASES) {
        SCOPED_TRACE("top " + std::to_string(c.top) + " height " + std::to_string(c.height) +
                     (c.pressed ? " pressed" : " normal"));
        set_knob(c.top, c.height);
        draw_scroller(c.pressed);
        const int y0 = 12 + c.top;
        const int y1 = 11 + c.top + c.height;
        if (c.first_row != nullptr) {
            expect_row(y0, c.first_row);
        }
        for (int y = y0 + 1; y < y1; ++y) {
            expect_row(y, c.inner_row);
        }
        expect_row(y1, c.bottom_row);
        for (int y = 12; y <= 229; ++y) {
            if (y < y0 || y > y1) {
                expect_row(y, y % 2 == 0 ? "bKbKbKbKbK" : "KbKbKbKbKb");
            }
        }
    }
}

TEST_F(Frame, KnobOfTwoRowsOrOneLooksTheSameInBothLooks) {
    for (int height : {1, 2}) {
        SCOPED_TRACE("height " + std::to_string(height));
        set_knob(30, height);
        draw_scroller(false);
        const Picture normal = canvas_picture();
        draw_scroller(true);
        EXPECT_EQ(canvas_picture(), normal);
    }
}
