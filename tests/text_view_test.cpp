/*
 * Checks the drawing of the text area and the title bar pixel by pixel, and the position
 * percentage against a table and a long double reference. A drawing test usually fills the canvas
 * with sentinels, copies it, paints the expected result over the copy, calls the real drawing and
 * compares the whole canvas, so a pixel written outside the area fails as well. That copy has to
 * be taken before the drawing call; taken later it would hold the very result under test. The
 * fixture supplies one viewer, which the table tests replace for each case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "render/canvas.h"
#include "render/font.h"
#include "render/text_view.h"
#include "base/platform.h"
#include "viewer/viewer.h"
#include "tests/support/document_text.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pictures.h"

using fake::canvas_picture;
using fake::DEFAULT_TITLE;
using fake::paint_text;
using fake::Picture;

namespace {

// A canvas where no word is one of the colours drawn and neighbouring words differ.
void fill_with_sentinels(Canvas &canvas) {
    for (int i = 0; i < CANVAS_WIDTH * CANVAS_HEIGHT; ++i) {
        // The index in the low bits means that a picture shifted by a pixel does not pass for an
        // untouched one.
        canvas.pixels[i] = 0x5A000000u | static_cast<uint32_t>(i);
    }
}

// Both ends are inclusive: x 4 to 644 sets 641 pixels a row. Nothing is clipped, so the rectangle
// must lie inside the picture.
void fill(Picture &picture, int xa, int xb, int ya, int yb, uint32_t color) {
    for (int y = ya; y <= yb; ++y) {
        for (int x = xa; x <= xb; ++x) {
            picture[y * 663 + x] = color;
        }
    }
}

// Reports the first pixel where the canvas differs from the picture.
::testing::AssertionResult canvas_is(const Canvas &canvas, const Picture &want) {
    for (int y = 0; y < CANVAS_HEIGHT; ++y) {
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            const uint32_t got = canvas.pixels[y * 663 + x];
            if (got != want[y * 663 + x]) {
                // The coordinates go in before std::hex and so read as decimal; only the two
                // colours after it are hexadecimal.
                return ::testing::AssertionFailure() << "x " << x << " y " << y << ": " << std::hex
                                                     << got << " instead of " << want[y * 663 + x];
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// A document that shows these lines (each of at most 80 bytes, none of them CR, LF or TAB).
void make_document(Document &document, const std::vector<std::string> &lines) {
    if (lines.empty()) {
        return; // no text while there are no lines
    }
    std::string text;
    for (const std::string &line : lines) {
        text += line + '\n';
    }
    // Breaks stand between lines, not after the last: "a" and "b" become "a\nb". A break left at
    // the end would start one more line.
    text.pop_back();
    // ASSERT_TRUE needs a function that returns void. On failure it leaves only this helper; the
    // calling test runs on, already marked as failed.
    ASSERT_TRUE(fake::set_document_text(document, text));
}

// Line i of a test document: its number, then bytes that differ from line to line.
std::string numbered_line(int i) {
    std::string line = "line " + std::to_string(i) + " ";
    while (line.size() < 80) {
        line += static_cast<char>(0x21 + (i * 7 + line.size()) % 0xBF);
    }
    return line;
}

// The text view as it should show lines[top..] of the document over the picture.
Picture text_view_picture(Picture picture, const std::vector<std::string> &lines, int top) {
    fill(picture, 4, 644, 11, 250, COLOR_GREY);
    // Rows past the last line stay grey: 100 lines from top 85 paint rows 0 to 14 only.
    for (int i = 0; i < 30 && top + i < static_cast<int>(lines.size()); ++i) {
        std::string line = lines[top + i];
        line.resize(80, ' ');
        // Row i covers y 11 + 8 * i to 18 + 8 * i, so row 29 ends at 250, the last y of the grey
        // fill.
        paint_text(picture, line, 4, 11 + 8 * i);
    }
    return picture;
}

// A viewer of its own whose canvas, document, title and position the drawing reads; nothing
// else of it is used.
class TextView : public ::testing::Test {
  protected:
    // Declared before the viewer that is made on it, so it is destroyed after that viewer.
    fake::Platform platform;
    void SetUp() override {
        viewer = make_viewer(platform);
    }
    void TearDown() override {
        free_viewer(*viewer);
    }
    // A fresh viewer for the next case of a table.
    void fresh() {
        // SetUp drops the old viewer by assigning the pointer, so it has to go through free_viewer
        // first. The TearDown that the framework runs after the test then serves the last viewer.
        TearDown();
        SetUp();
    }
    Canvas &canvas() {
        return viewer->canvas;
    }
    std::unique_ptr<Viewer> viewer;
};

} // namespace

// No document is set, so the whole area has to turn grey while every pixel around it keeps its
// sentinel.
TEST_F(TextView, WithoutTextIsPlainGreyAndTouchesNothingElse) {
    fill_with_sentinels(canvas());
    Picture want = canvas_picture(canvas());
    fill(want, 4, 644, 11, 250, COLOR_GREY);
    draw_text_view(viewer->canvas, viewer->document, viewer->scroll.top_line);
    EXPECT_TRUE(canvas_is(canvas(), want));
}

TEST_F(TextView, ShowsThirtyLinesFromTopLine) {
    struct Case {
        int line_count;
        int top_line;
    };
    // With 30 rows a page, 100 lines have their last full page at top 70. Top 85 lies beyond it
    // and shows 15 lines above 15 grey rows.
    const Case cases[] = {{5, 0}, {1, 0}, {30, 0}, {100, 0}, {100, 37}, {100, 70}, {100, 85}};
    for (const Case &c : cases) {
        SCOPED_TRACE("lines " + std::to_string(c.line_count) + " top " +
                     std::to_string(c.top_line));
        // A new viewer keeps the document and position of the previous case out of this one.
        fresh();
        std::vector<std::string> lines;
        for (int i = 0; i < c.line_count; ++i) {
            lines.push_back(numbered_line(i));
        }
        make_document(viewer->document, lines);
        viewer->scroll.top_line = c.top_line;
        fill_with_sentinels(canvas());
        const Picture want = text_view_picture(canvas_picture(canvas()), lines, c.top_line);
        draw_text_view(viewer->canvas, viewer->document, viewer->scroll.top_line);
        EXPECT_TRUE(canvas_is(canvas(), want));
    }
}

TEST_F(TextView, FiveLinesLeaveRowsFiveToTwentyNineGrey) {
    std::vector<std::string> lines;
    for (int i = 0; i < 5; ++i) {
        lines.push_back(numbered_line(i));
    }
    make_document(viewer->document, lines);
    const Picture want = text_view_picture(canvas_picture(canvas()), lines, 0);
    draw_text_view(viewer->canvas, viewer->document, viewer->scroll.top_line);
    EXPECT_TRUE(canvas_is(canvas(), want));
    // Reads the grey rows from the canvas itself, so the check does not rest on text_view_picture
    // alone. Row 5 starts at y 11 + 5 * 8 = 51.
    for (int y = 11 + 5 * 8; y <= 250; ++y) {
        for (int x = 4; x <= 644; ++x) {
            ASSERT_EQ(canvas().pixels[y * 663 + x], COLOR_GREY) << "x " << x << " y " << y;
        }
    }
}

TEST_F(TextView, EveryByteValueIsDrawnWithItsOwnGlyph) {
    // Every value but TAB, LF and CR, which steer the cutting and are never shown.
    std::string values;
    for (int b = 0; b < 256; ++b) {
        if (b != 0x09 && b != 0x0A && b != 0x0D) {
            values += static_cast<char>(b);
        }
    }
    std::vector<std::string> lines;
    // The 253 values make three lines of 80 and a last one of 13, where substr stops at the end.
    // Zero is among them, so the text cannot be handled as a zero-terminated string.
    for (size_t at = 0; at < values.size(); at += 80) {
        lines.push_back(values.substr(at, 80));
    }
    make_document(viewer->document, lines);
    const Picture want = text_view_picture(canvas_picture(canvas()), lines, 0);
    draw_text_view(viewer->canvas, viewer->document, viewer->scroll.top_line);
    EXPECT_TRUE(canvas_is(canvas(), want));
}

TEST_F(TextView, LastColumnReachesX643AndX644StaysGrey) {
    make_document(viewer->document, {std::string(80, 'X')});
    const Picture want = text_view_picture(canvas_picture(canvas()), {std::string(80, 'X')}, 0);
    draw_text_view(viewer->canvas, viewer->document, viewer->scroll.top_line);
    EXPECT_TRUE(canvas_is(canvas(), want));
    // Cell 79 starts at x 4 + 79 * 8 = 636, so x 643 is column 7 of its glyph: ink or grey as the
    // glyph has it. x 644 belongs to the grey area but to no cell.
    for (int r = 0; r < 8; ++r) {
        const bool column_7 = fake::glyph_ink('X', r, 7);
        EXPECT_EQ(canvas().pixels[(11 + r) * 663 + 643], column_7 ? COLOR_BLACK : COLOR_GREY);
    }
    for (int y = 11; y <= 250; ++y) {
        EXPECT_EQ(canvas().pixels[y * 663 + 644], COLOR_GREY) << "y " << y;
    }
}

TEST_F(TextView, BytesE0ToFFAndBlanksDrawNothing) {
    std::string line;
    for (int b = 0xE0; b <= 0xFF; ++b) {
        line += static_cast<char>(b);
    }
    // The length is given because the literal begins with a zero byte; without it the added string
    // would be empty.
    line += std::string("\x00 ", 2);
    make_document(viewer->document, {line, line, line});
    draw_text_view(viewer->canvas, viewer->document, viewer->scroll.top_line);
    // Three lines of such bytes have to look the same as no text at all.
    for (int y = 11; y <= 250; ++y) {
        for (int x = 4; x <= 644; ++x) {
            ASSERT_EQ(canvas().pixels[y * 663 + x], COLOR_GREY) << "x " << x << " y " << y;
        }
    }
}

TEST_F(TextView, DrawingTwiceGivesTheSamePicture) {
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) {
        lines.push_back(numbered_line(i));
    }
    make_document(viewer->document, lines);
    viewer->scroll.top_line = 3;
    draw_text_view(viewer->canvas, viewer->document, viewer->scroll.top_line);
    const Picture once = canvas_picture(canvas());
    // This drawing starts from the result of the first one, so it would show if the outcome
    // depended on what the canvas held before.
    draw_text_view(viewer->canvas, viewer->document, viewer->scroll.top_line);
    EXPECT_TRUE(canvas_is(canvas(), once));
}

namespace {

// The title bar as it should show the title and the indicator over the picture.
Picture title_bar_picture(Picture picture, const std::string &title, const std::string &indicator) {
    fill(picture, 31, 659, 1, 8, COLOR_BLUE);
    paint_text(picture, title, 31, 1);
    if (!indicator.empty()) {
        // Both lengths end at the same x: 629 + 4 * 8 = 637 + 3 * 8. The indicator is painted
        // after the title because a title of 75 cells reaches x 630 and shares x 629 and 630 with
        // a four-character indicator.
        paint_text(picture, indicator, indicator.size() == 4 ? 629 : 637, 1);
    }
    return picture;
}

void set_title_name(TitleName &title_name, const std::string &name) {
    // The name has to fit into the field together with its terminating zero; the longest one used
    // here has 54 bytes.
    std::strcpy(title_name.text, name.c_str());
}

// A document of count lines; only the count matters to the title bar.
void set_line_count(Document &document, int count) {
    if (count > 0) {
        // A document of count lines has count - 1 breaks: 130 lines are 129 newlines. For a count
        // of 0 the document is left without text.
        ASSERT_TRUE(fake::set_document_text(document, std::string(count - 1, '\n')));
    }
}

} // namespace

// The title name stays empty, as a new viewer has it, and without lines there is no indicator
// either.
TEST_F(TextView, TitleBarWithoutFileShowsTheHint) {
    fill_with_sentinels(canvas());
    const Picture want = title_bar_picture(canvas_picture(canvas()), DEFAULT_TITLE, "");
    draw_title_bar(viewer->canvas, viewer->title_name, viewer->document, viewer->scroll.top_line);
    EXPECT_TRUE(canvas_is(canvas(), want));
}

TEST_F(TextView, TitleBarNamesTheFile) {
    set_title_name(viewer->title_name, "notes.txt");
    fill_with_sentinels(canvas());
    const Picture want =
        title_bar_picture(canvas_picture(canvas()), "Marbelquintorvex - \"notes.txt\"", "");
    draw_title_bar(viewer->canvas, viewer->title_name, viewer->document, viewer->scroll.top_line);
    EXPECT_TRUE(canvas_is(canvas(), want));
}

TEST_F(TextView, TitleBarPositionIndicator) {
    struct Case {
        int line_count;
        int top_line;
        const char *indicator;
    };
    // 130 lines have the positions 0 to 100, the last being 130 - 30. Of 2000 lines, position 1 is
    // 0.05 percent and shows as 0, while position 1969 is 99.9 percent and is cut to 99.
    // Percentages are padded to four characters.
    const Case cases[] = {
        {130, 0, "BEG"},   {130, 1, "  1%"},     {130, 29, " 29%"}, {130, 50, " 50%"},
        {130, 53, " 52%"}, {130, 59, " 58%"},    {130, 99, " 99%"}, {130, 100, "END"},
        {2000, 1, "  0%"}, {2000, 1969, " 99%"}, {30, 0, ""},       {31, 0, "BEG"},
        {31, 1, "END"},    {0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("lines " + std::to_string(c.line_count) + " top " +
                     std::to_string(c.top_line));
        fresh();
        set_title_name(viewer->title_name, "a.txt");
        set_line_count(viewer->document, c.line_count);
        viewer->scroll.top_line = c.top_line;
        fill_with_sentinels(canvas());
        const Picture want = title_bar_picture(canvas_picture(canvas()),
                                               "Marbelquintorvex - \"a.txt\"", c.indicator);
        draw_title_bar(viewer->canvas, viewer->title_name, viewer->document,
                       viewer->scroll.top_line);
        EXPECT_TRUE(canvas_is(canvas(), want));
    }
}

TEST_F(TextView, LongestNameEndsAtX630) {
    // The longest name a title keeps: 20 + 54 + 1 = 75 cells, the last at x 623..630.
    const std::string name(54, 'W');
    const std::string title = "Marbelquintorvex - \"" + name + "\"";
    // With 130 lines the indicator covers the end of the title; with none, the blue to the right
    // of the title can be checked directly.
    for (int count : {0, 130}) {
        SCOPED_TRACE("lines " + std::to_string(count));
        fresh();
        set_title_name(viewer->title_name, name);
        set_line_count(viewer->document, count);
        // Set for the empty document too, where a position other than 0 must still bring up no
        // indicator.
        viewer->scroll.top_line = 50;
        fill_with_sentinels(canvas());
        const Picture want =
            title_bar_picture(canvas_picture(canvas()), title, count > 30 ? " 50%" : "");
        draw_title_bar(viewer->canvas, viewer->title_name, viewer->document,
                       viewer->scroll.top_line);
        EXPECT_TRUE(canvas_is(canvas(), want));
        if (count == 0) {
            for (int y = 1; y <= 8; ++y) {
                for (int x = 631; x <= 659; ++x) {
                    ASSERT_EQ(canvas().pixels[y * 663 + x], COLOR_BLUE) << "x " << x << " y " << y;
                }
            }
        }
    }
}

TEST_F(TextView, TitleBarTwiceGivesTheSamePicture) {
    set_title_name(viewer->title_name, "twice.txt");
    set_line_count(viewer->document, 130);
    // At this position the bar has both a title and an indicator, " 52%", to draw twice.
    viewer->scroll.top_line = 53;
    draw_title_bar(viewer->canvas, viewer->title_name, viewer->document, viewer->scroll.top_line);
    const Picture once = canvas_picture(canvas());
    draw_title_bar(viewer->canvas, viewer->title_name, viewer->document, viewer->scroll.top_line);
    EXPECT_TRUE(canvas_is(canvas(), once));
}

TEST(PositionPercentage, KnownValues) {
    struct Case {
        int32_t top_line, line_count;
        int percent;
    };
    // The percentage is top_line / (line_count - 30) * 100, cut to a whole number: 1 of 32 is 1 /
    // 2, so 50. 53 of 130 gives 52, because the quotient 0.53 is stored slightly too small and the
    // product stays under 53. In the last case the position is one short of the end and must not
    // be rounded up to 100.
    const Case cases[] = {
        {1, 130, 1},
        {29, 130, 29},
        {50, 130, 50},
        {53, 130, 52},
        {59, 130, 58},
        {99, 130, 99},
        {1, 2000, 0},
        {0, 130, 0},
        {0, 31, 0},
        {1, 32, 50},
        {268435426, 268435457, 99},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(position_percentage(c.top_line, c.line_count), c.percent)
            << c.top_line << " of " << c.line_count;
    }
}

namespace {

// The same computation in 64-bit-significand floating point, each step stored so that the
// compiler cannot keep or fold it in another precision.
int long_double_percentage(int32_t top_line, int32_t line_count) {
    volatile long double t = static_cast<long double>(top_line);
    volatile long double n = static_cast<long double>(line_count);
    // line_count must be above 30, or the divisor is zero or negative.
    volatile long double d = n - 30.0L;
    // Dividing first matters: 53 * 100 / 100 would be exactly 53, while 53 / 100 is already
    // rounded when it is multiplied.
    volatile long double q = t / d;
    volatile long double p = q * 100.0L;
    // The cast cuts toward zero, so 99.9 becomes 99.
    return static_cast<int>(p);
}

} // namespace

TEST(PositionPercentage, AgreesWithExtendedPrecision) {
    // With a significand of another width the reference itself would round differently, and a
    // mismatch would say nothing about position_percentage.
    if (std::numeric_limits<long double>::digits != 64) {
        GTEST_SKIP() << "long double has no 64-bit significand here";
    }
    // Tests the reference before anything is measured against it.
    ASSERT_EQ(long_double_percentage(29, 130), 29); // 28 with a 53-bit significand
    // Every position of the small documents.
    for (int32_t n = 31; n <= 600; ++n) {
        // The last position, n - 30, is left out, since the indicator shows END there and no
        // percentage. For n = 31 only t = 0 remains.
        for (int32_t t = 0; t < n - 30; ++t) {
            ASSERT_EQ(position_percentage(t, n), long_double_percentage(t, n)) << t << " of " << n;
        }
    }
    // Random positions, line counts spread over all magnitudes up to the largest file's.
    std::mt19937 random(20240611);
    // The seed above is fixed, so a failing pair turns up again in the next run with the same
    // library.
    std::uniform_int_distribution<int> magnitude(5, 28);
    for (int i = 0; i < 200000; ++i) {
        // The power of two is drawn first because a single even draw up to 2^28 would land above
        // 2^27 half of the time and hardly ever on a small document.
        const int32_t limit = int32_t{1} << magnitude(random);
        // The lower bound of 31 keeps the divisor at 1 or more. Magnitude 5 gives 31 to 33 lines,
        // magnitude 28 up to 268435457.
        const int32_t n = std::uniform_int_distribution<int32_t>(31, limit + 1)(random);
        // The bound is inclusive, so t stays below n - 30, as in the loops above.
        const int32_t t = std::uniform_int_distribution<int32_t>(0, n - 31)(random);
        ASSERT_EQ(position_percentage(t, n), long_double_percentage(t, n)) << t << " of " << n;
    }
    // Positions near the ends of the largest documents.
    for (int32_t n : {268435457, 268435456, 268435455, 200000031, 134217759}) {
        // Each t checks one position counted from the start and one counted back from the end. It
        // begins at 1 because n - 30 - 0 would be the end position itself.
        for (int32_t t = 1; t < 2000; ++t) {
            ASSERT_EQ(position_percentage(t, n), long_double_percentage(t, n)) << t << " of " << n;
            ASSERT_EQ(position_percentage(n - 30 - t, n), long_double_percentage(n - 30 - t, n))
                << n - 30 - t << " of " << n;
        }
    }
}

TEST(PositionIndicator, NoneUpToAPageThenTheFirstPageThePercentageAndTheLastPage) {
    struct Case {
        int32_t line_count, top_line;
        const char *text;
    };
    // From 31 lines on, BEG stands at top 0 and END at line_count - 30, so 31 lines have no
    // percentage between the two. 999 of 1030 is 99.9 percent, cut to 99.
    const Case cases[] = {{0, 0, ""},          {30, 0, ""},        {31, 0, "BEG"},
                          {31, 1, "END"},      {130, 0, "BEG"},    {130, 1, "  1%"},
                          {130, 50, " 50%"},   {130, 99, " 99%"},  {130, 100, "END"},
                          {1030, 999, " 99%"}, {1030, 1000, "END"}};
    for (const Case &c : cases) {
        // Only the count is set and there is no text, so the indicator has to come from the count
        // and the top line alone.
        Document document{};
        document.line_count = c.line_count;
        // The second value is line_count - 30, held at 0 for a text that fits on one page; only
        // top_line goes into the call.
        const ScrollState scroll{c.top_line, c.line_count > 30 ? c.line_count - 30 : 0, 0, 0};
        EXPECT_STREQ(position_indicator(document, scroll.top_line).text, c.text)
            << c.line_count << " lines from " << c.top_line;
    }
}
