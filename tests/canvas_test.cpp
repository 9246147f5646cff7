#include <gtest/gtest.h>

#include "document/document.h"
#include "render/canvas.h"
#include "render/font.h"
#include "render/frame.h"
#include "render/text_view.h"
#include "tests/support/document_text.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pictures.h"

namespace {

struct Copy {
    const char *name;
    void (*present)();
    int xa, xb, ya, yb;
    int words;
};

const Copy COPIES[] = {
    {"full", present_full, 0, 662, 0, 252, 335478},
    {"close gadget", present_close_gadget, 0, 17, 0, 10, 396},
    {"arrow gadgets", present_arrow_gadgets, 645, 662, 231, 252, 792},
    {"scroller", present_scroller, 649, 658, 12, 229, 4360},
};

// A canvas where every word differs from its neighbours and has a non-zero top byte.
void fill_canvas_with_pattern() {
    for (int i = 0; i < CANVAS_WIDTH * CANVAS_HEIGHT; ++i) {
        canvas.pixels[i] = 0xA5000000u | static_cast<uint32_t>(i);
    }
}

const uint32_t UNTOUCHED = 0x12345678;

} // namespace

// Drawing writes the canvas alone: the window shows nothing of it before a copy.
TEST(Canvas, DrawingLeavesTheScreenBufferAsItWas) {
    fake::reset();
    ASSERT_TRUE(fake::set_document_text(fake::text_of_lines(100)));
    expand_font();
    draw_static_frame();
    draw_arrow_glyphs();
    for (bool pressed : {false, true}) {
        draw_close_gadget(pressed);
        draw_up_gadget(pressed);
        draw_down_gadget(pressed);
        draw_scroller(pressed);
    }
    draw_text_view();
    draw_title_bar();
    for (uint32_t word : screen_buffer.pixels) {
        ASSERT_EQ(word, 0u);
    }
    fake::reset();
}

TEST(Canvas, EachCopyWritesItsRectangleTwiceAndNothingElse) {
    for (const Copy &copy : COPIES) {
        SCOPED_TRACE(copy.name);
        fake::reset();
        fill_canvas_with_pattern();
        for (uint32_t &word : screen_buffer.pixels) {
            word = UNTOUCHED;
        }
        copy.present();
        int written = 0;
        for (int row = 0; row < SCREEN_HEIGHT; ++row) {
            for (int x = 0; x < CANVAS_WIDTH; ++x) {
                const uint32_t word = screen_buffer.pixels[row * 663 + x];
                const int y = row / 2;
                const bool inside = x >= copy.xa && x <= copy.xb && y >= copy.ya && y <= copy.yb;
                if (inside) {
                    ASSERT_EQ(word, canvas.pixels[y * 663 + x]) << "x " << x << " row " << row;
                    ++written;
                } else {
                    ASSERT_EQ(word, UNTOUCHED) << "x " << x << " row " << row;
                }
            }
        }
        EXPECT_EQ(written, copy.words);
    }
}

TEST(Canvas, CopiesLeaveTheCanvasAsItWas) {
    fake::reset();
    fill_canvas_with_pattern();
    for (const Copy &copy : COPIES) {
        copy.present();
    }
    for (int i = 0; i < CANVAS_WIDTH * CANVAS_HEIGHT; ++i) {
        ASSERT_EQ(canvas.pixels[i], 0xA5000000u | static_cast<uint32_t>(i));
    }
}

TEST(Canvas, CloseGadgetCopyLeavesTheSeparatorAndTitleOffScreen) {
    fake::reset();
    canvas.pixels[5 * 663 + 18] = COLOR_WHITE; // separator
    canvas.pixels[5 * 663 + 17] = COLOR_BLACK; // gadget's right column
    present_close_gadget();
    EXPECT_EQ(screen_buffer.pixels[10 * 663 + 18], 0u);
    EXPECT_EQ(screen_buffer.pixels[11 * 663 + 18], 0u);
    canvas.pixels[5 * 663 + 40] = COLOR_BLUE; // title bar
    present_scroller();
    EXPECT_EQ(screen_buffer.pixels[10 * 663 + 40], 0u);
    present_full();
    EXPECT_EQ(screen_buffer.pixels[10 * 663 + 40], COLOR_BLUE);
    EXPECT_EQ(screen_buffer.pixels[11 * 663 + 40], COLOR_BLUE);
}

TEST(Canvas, ArrowGadgetCopyTakesTheOuterEdgesButNotTheMarginRow) {
    fake::reset();
    canvas.pixels[240 * 663 + 662] = COLOR_BLACK | 0x01; // outer right edge beside the gadgets
    canvas.pixels[252 * 663 + 650] = 0x000002;           // outer bottom edge under them
    canvas.pixels[230 * 663 + 650] = COLOR_BLUE;         // margin below the track
    present_arrow_gadgets();
    EXPECT_EQ(screen_buffer.pixels[481 * 663 + 662], 0x000001u);
    EXPECT_EQ(screen_buffer.pixels[505 * 663 + 650], 0x000002u);
    EXPECT_EQ(screen_buffer.pixels[460 * 663 + 650], 0u);
    EXPECT_EQ(screen_buffer.pixels[461 * 663 + 650], 0u);
}

TEST(Canvas, GreyWithTopByteIsCopiedUnchanged) {
    fake::reset();
    canvas.pixels[100 * 663 + 100] = 0xAAAAAAAA;
    present_full();
    EXPECT_EQ(screen_buffer.pixels[200 * 663 + 100], 0xAAAAAAAAu);
    EXPECT_EQ(screen_buffer.pixels[201 * 663 + 100], 0xAAAAAAAAu);
    EXPECT_EQ(screen_buffer.pixels[200 * 663 + 100] & 0xFFFFFF, COLOR_GREY);
}
