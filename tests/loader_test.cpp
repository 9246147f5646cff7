#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "interaction/scroll.h"
#include "render/canvas.h"
#include "viewer/platform.h"
#include "tests/support/document_text.h"
#include "tests/support/fake_platform.h"
#include "tests/support/line_rules.h"
#include "tests/support/pictures.h"

using fake::canvas_picture;
using fake::document_lines;
using fake::Picture;
using fake::printable;
using fake::reference_lines;
using fake::rep;
using fake::screen_picture;

namespace {

const char16_t *const NEW_PATH = u"C:\\new\\next.txt";

// A line as the Document holds it: the text, then spaces up to 80 bytes.
std::string padded(const std::string &text) {
    return text + rep(80 - text.size(), ' ');
}

// The blocks the document holds: the data and the marks, and the long lines when there are any.
long document_blocks() {
    if (document.data == nullptr) {
        return 0;
    }
    return document.long_lines != nullptr ? 3 : 2;
}

bool load(const std::string &contents, const char16_t *path = NEW_PATH) {
    fake::add_file(path, contents);
    return load_document(path);
}

// Everything a load may change, taken at one moment.
struct State {
    const uint8_t *data;
    std::vector<std::string> lines;
    std::string title;
    ScrollState scroll;
    Picture canvas;
    Picture screen;
    long live_blocks;
};

State take_state() {
    return {document.data,    document_lines(), title_name.text,           scroll_state,
            canvas_picture(), screen_picture(), fake::platform.live_blocks};
}

void expect_same_scroll(const ScrollState &a, const ScrollState &b) {
    EXPECT_EQ(a.top_line, b.top_line);
    EXPECT_EQ(a.max_top_line, b.max_top_line);
    EXPECT_EQ(a.knob_top, b.knob_top);
    EXPECT_EQ(a.knob_height, b.knob_height);
}

} // namespace

TEST(LoaderLines, SplitsByTheLineRules) {
    struct Case {
        const char *name;
        std::string content;
        std::vector<std::string> lines;
    };
    const std::string a80 = rep(80, 'a');
    const std::vector<Case> cases = {
        {"empty", "", {""}},
        {"abc", "abc", {"abc"}},
        {"abc LF", "abc\n", {"abc", ""}},
        {"abc CR LF", "abc\r\n", {"abc", ""}},
        {"LF", "\n", {"", ""}},
        {"LF LF", "\n\n", {"", "", ""}},
        {"80 a", a80, {a80, ""}},
        {"80 a LF", a80 + "\n", {a80, ""}},
        {"80 a LF b", a80 + "\nb", {a80, "b"}},
        {"80 a CR LF", a80 + "\r\n", {a80, "", ""}},
        {"81 a", rep(81, 'a'), {a80, "a"}},
        {"160 a", rep(160, 'a'), {a80, a80, ""}},
        {"79 a TAB", rep(79, 'a') + "\t", {rep(79, 'a'), ""}},
        {"72 a TAB b", rep(72, 'a') + "\tb", {rep(72, 'a'), "b"}},
        {"71 a TAB b", rep(71, 'a') + "\tb", {rep(71, 'a') + " b"}},
        {"TAB x", "\tx", {rep(8, ' ') + "x"}},
        {"abcdefg TAB X", "abcdefg\tX", {"abcdefg X"}},
        {"a CR X", "a\rX", {"aX"}},
        {"abc CR X", "abc\rX", {"aXc"}},
        {"abc CR", "abc\r", {"abc"}},
        {"abcdefgh CR TAB X", "abcdefgh\r\tX", {"a      hX"}},
        {"CR at the start", "\rX", {" X"}},
        {"CR alone as line end", "one\rtwo\rsix", {"osix"}},
        {"80 a LF LF", a80 + "\n\n", {a80, "", ""}},
        {"80 a CR X", a80 + "\rX", {a80, " X"}},
        {"TAB at column 7", "1234567\tX", {"1234567 X"}},
        {"zero byte stored", std::string("a\0b", 3), {std::string("a\0b", 3)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        ASSERT_TRUE(load(c.content));
        ASSERT_EQ(document.line_count, static_cast<int32_t>(c.lines.size()));
        const std::vector<std::string> lines = document_lines();
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(printable(lines[i]), printable(padded(c.lines[i]))) << "line " << i;
        }
        EXPECT_EQ(scroll_state.top_line, 0);
        EXPECT_EQ(scroll_state.max_top_line, document.line_count - 30);
        EXPECT_EQ(fake::platform.live_blocks, document_blocks());
    }
    fake::reset();
}

TEST(LoaderLines, AgreesWithAByteByByteReadingOfTheRules) {
    fake::reset();
    std::mt19937 rng(20240611);
    for (int round = 0; round < 1500; ++round) {
        const std::string text = fake::random_rule_text(rng, rng() % 600);
        ASSERT_TRUE(load(text));
        const std::vector<std::string> want = reference_lines(text);
        const std::vector<std::string> got = document_lines();
        ASSERT_EQ(got.size(), want.size()) << printable(text);
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(printable(got[i]), printable(want[i]))
                << "line " << i << " of " << printable(text);
        }
        ASSERT_EQ(fake::platform.live_blocks, document_blocks());
    }
    fake::reset();
}

TEST(LoaderLines, ThirtyLinesLeaveNoRoomToScrollAndOneLineGivesMinus29) {
    fake::reset();
    ASSERT_TRUE(load(rep(29, '\n')));
    EXPECT_EQ(document.line_count, 30);
    EXPECT_EQ(scroll_state.max_top_line, 0);
    ASSERT_TRUE(load("x"));
    EXPECT_EQ(scroll_state.max_top_line, -29);
    fake::reset();
}

TEST(LoaderTitle, KeepsTheBaseNameAsEightBitCharacters) {
    struct Case {
        const char *name;
        std::u16string path;
        std::string title;
    };
    const std::u16string a250 = std::u16string(250, u'a');
    const std::vector<Case> cases = {
        {"backslash", u"C:\\texts\\readme.txt", "readme.txt"},
        {"slash is ordinary", u"C:/texts/readme.txt", "C:/texts/readme.txt"},
        {"no directory", u"plain.txt", "plain.txt"},
        {"e acute", u"C:\\caf\u00e9.txt", "caf\xE9.txt"},
        {"E acute", u"C:\\\u00c9t\u00e9", "\xC9t\xE9"},
        {"y diaeresis", u"\u00ff", "\xFF"},
        {"euro", u"C:\\\u20ac.txt", "?.txt"},
        {"surrogate pair", u"C:\\a\xDB80\xDC00z", "a?z"},
        {"lone high surrogate at the end", u"C:\\ab\xD800", "ab?"},
        {"high surrogate before a letter", u"\xD800x", "?x"},
        {"lone low surrogate", u"\xDC00x", "?x"},
        {"only the first 259 units", a250 + u"\\" + std::u16string(20, u'b'), "bbbbbbbb"},
        {"backslash beyond the cut", std::u16string(270, u'a') + u"\\n.txt", rep(51, 'a') + ".."},
        {"pair at the cut", a250 + u"\\bbbbbbb\xDB80\xDC00" + u"ccc", "bbbbbbb?"},
        {"lone high surrogate at the cut", a250 + u"\\bbbbbbb\xD800" + u"ccc", "bbbbbbb?"},
        {"54 characters", u"C:\\" + std::u16string(54, u'n'), rep(54, 'n')},
        {"55 characters", u"C:\\" + std::u16string(55, u'n'), rep(51, 'n') + ".."},
        {"258 characters", std::u16string(258, u'n'), rep(51, 'n') + ".."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char out[260];
        std::memset(out, 'X', sizeof out);
        make_title_name(c.path.c_str(), out);
        EXPECT_EQ(printable(out), printable(c.title));
    }
}

TEST(LoaderTitle, OnLinuxTheFolderEndsAtTheLastSlash) {
    fake::reset();
    fake::platform.path_separator = u'/';
    struct Case {
        std::u16string path;
        std::string title;
    };
    const Case cases[] = {
        {u"/home/me/readme.txt", "readme.txt"},
        {u"C:\\texts\\readme.txt", "C:\\texts\\readme.txt"},
        {u"plain.txt", "plain.txt"},
        {u"/tmp/caf\xDCE9.txt", "caf?.txt"}, // a byte that was not UTF-8
    };
    for (const Case &c : cases) {
        char out[260];
        make_title_name(c.path.c_str(), out);
        EXPECT_EQ(printable(out), printable(c.title));
    }
    fake::reset();
}

TEST(LoaderTitle, ALoadStoresTheShortenedBaseName) {
    fake::reset();
    const std::u16string path = u"D:\\docs\\" + std::u16string(60, u'\u00c9');
    ASSERT_TRUE(load("text", path.c_str()));
    EXPECT_EQ(printable(title_name.text), printable(rep(51, '\xC9') + ".."));
    fake::reset();
}

// A viewer that shows a file of 100 lines from line 5, with the call log cleared.
class LoaderOutcome : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        std::string old;
        for (int i = 0; i < 100; ++i) {
            old += "old line " + std::to_string(i) + "\r\n";
        }
        old.pop_back();
        old.pop_back();
        ASSERT_TRUE(load(old, u"C:\\old\\shown.txt"));
        for (int i = 0; i < 5; ++i) {
            scroll_line_down(true);
        }
        before = take_state();
        ASSERT_EQ(scroll_state.top_line, 5);
        ASSERT_EQ(before.lines.size(), 100u);
        ASSERT_EQ(fake::platform.live_blocks, 2);
        fake::platform.calls.clear();
    }
    void TearDown() override {
        fake::reset();
    }
    State before;
};

TEST_F(LoaderOutcome, EveryFailureLeavesWhatItMust) {
    const std::string box =
        "error box Load Error: This file is way too big for this viewer!\nLoading cancelled.";
    struct Case {
        const char *name;
        void (*arrange)();
        bool result;
        bool empties; // the old text is released and no new text is held
        std::string log;
    };
    const std::vector<Case> cases = {
        {"open fails", [] {}, false, false, "wait cursor, open fails, arrow cursor"},
        {"one byte over the limit",
         [] { fake::add_file(NEW_PATH, "abc").reported_size = 268435457; }, true, false,
         "wait cursor, open, size, " + box + ", close, arrow cursor"},
        {"4 GiB and 10 bytes",
         [] { fake::add_file(NEW_PATH, "abc").reported_size = 0x10000000Aull; }, true, false,
         "wait cursor, open, size, " + box + ", close, arrow cursor"},
        {"size not determinable", [] { fake::add_file(NEW_PATH, "abc").size_known = false; }, true,
         false, "wait cursor, open, size, " + box + ", close, arrow cursor"},
        {"data block",
         [] {
             fake::add_file(NEW_PATH, "a\nb\nc\nd\ne");
             fake::platform.fail_allocation = fake::platform.allocations;
         },
         false, false, "wait cursor, open, size, allocate fails, close, arrow cursor"},
        {"read fails", [] { fake::add_file(NEW_PATH, "a\nb\nc\nd\ne").read_fails = true; }, false,
         false, "wait cursor, open, size, read 9, close, arrow cursor"},
        {"index",
         [] {
             fake::add_file(NEW_PATH, "a\nb\nc\nd\ne");
             fake::platform.fail_allocation = fake::platform.allocations + 1;
         },
         false, true, "wait cursor, open, size, read 9, close, allocate fails, arrow cursor"},
        {"long lines",
         [] {
             // One line of 600 bytes through CRs: more than a redraw may walk.
             std::string text = "a\n";
             for (int i = 0; i < 300; ++i) {
                 text += "x\r";
             }
             fake::add_file(NEW_PATH, text + "\nb");
             fake::platform.fail_allocation = fake::platform.allocations + 2;
         },
         false, true, "wait cursor, open, size, read 604, close, allocate fails, arrow cursor"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange();
        EXPECT_EQ(load_document(NEW_PATH), c.result);
        EXPECT_EQ(fake::call_log(), c.log);
        EXPECT_EQ(title_name.text, before.title);
        EXPECT_EQ(scroll_state.max_top_line, before.scroll.max_top_line);
        EXPECT_EQ(scroll_state.knob_top, before.scroll.knob_top);
        EXPECT_EQ(scroll_state.knob_height, before.scroll.knob_height);
        EXPECT_TRUE(canvas_picture() == before.canvas) << "canvas changed";
        EXPECT_TRUE(screen_picture() == before.screen) << "screen buffer changed";
        if (c.empties) {
            EXPECT_EQ(document.data, nullptr);
            EXPECT_EQ(document.line_count, 0);
            EXPECT_EQ(scroll_state.top_line, 0);
            EXPECT_EQ(fake::platform.live_blocks, 0);
            // The stale max_top_line must not let a scroll move into the missing text.
            scroll_line_down(true);
            scroll_to_end();
            EXPECT_EQ(scroll_state.top_line, 0);
        } else {
            EXPECT_EQ(document.data, before.data);
            EXPECT_TRUE(document_lines() == before.lines);
            EXPECT_EQ(scroll_state.top_line, before.scroll.top_line);
            EXPECT_EQ(fake::platform.live_blocks, before.live_blocks);
        }
    }
}

TEST_F(LoaderOutcome, ASuccessfulLoadReplacesTheTextAndRedrawsOnce) {
    std::string text;
    for (int i = 0; i < 99; ++i) {
        text += "new " + std::to_string(i) + "\n";
    }
    text += "last";
    ASSERT_TRUE(load(text));
    EXPECT_EQ(fake::call_log(), "wait cursor, open, size, read " + std::to_string(text.size()) +
                                    ", close, arrow cursor");
    ASSERT_EQ(document.line_count, 100);
    EXPECT_EQ(printable(document_lines()[0]), printable(padded("new 0")));
    EXPECT_EQ(printable(document_lines()[99]), printable(padded("last")));
    EXPECT_STREQ(title_name.text, "next.txt");
    EXPECT_EQ(scroll_state.top_line, 0);
    EXPECT_EQ(scroll_state.max_top_line, 70);
    EXPECT_EQ(scroll_state.knob_top, 0);
    EXPECT_EQ(scroll_state.knob_height, 65);
    EXPECT_EQ(fake::platform.live_blocks, 2);
    EXPECT_TRUE(fake::screen_shows_canvas());

    // The picture is exactly what one refresh of the old picture with the new records gives.
    const Picture loaded = canvas_picture();
    std::copy(before.canvas.begin(), before.canvas.end(), canvas.pixels);
    refresh_view();
    EXPECT_TRUE(canvas_picture() == loaded);
}

TEST_F(LoaderOutcome, ASecondLoadOfTheSameFileGivesTheSameDocument) {
    ASSERT_TRUE(load("one\ntwo\r\n" + rep(200, 'z') + "\tend"));
    const State first = take_state();
    scroll_line_down(true);
    ASSERT_TRUE(load_document(NEW_PATH));
    const State second = take_state();
    EXPECT_TRUE(second.lines == first.lines);
    EXPECT_EQ(second.title, first.title);
    expect_same_scroll(second.scroll, first.scroll);
    EXPECT_TRUE(second.canvas == first.canvas);
    EXPECT_EQ(second.live_blocks, first.live_blocks);
}

TEST_F(LoaderOutcome, AFileOfExactlyTheLimitIsShownAsFarAsItWasRead) {
    fake::add_file(NEW_PATH, "abc\nde").reported_size = 268435456;
    ASSERT_TRUE(load_document(NEW_PATH));
    EXPECT_EQ(fake::call_log(), "wait cursor, open, size, read 268435456, close, arrow cursor");
    ASSERT_EQ(document.line_count, 2);
    EXPECT_EQ(document_lines()[0], padded("abc"));
    EXPECT_EQ(document_lines()[1], padded("de"));
    EXPECT_EQ(fake::platform.live_blocks, 2);
}

TEST_F(LoaderOutcome, AFileThatShrankShowsOnlyTheDeliveredBytes) {
    // Unread bytes of the data block are line feeds: any pass that ran over them would add lines.
    fake::platform.poison = '\n';
    struct Case {
        std::string contents;
        uint32_t delivered;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"first\nsecond\nthird", 9, {"first", "sec"}},
        {"first\nsecond\nthird", 0, {""}},
        {rep(80, 'a') + "\n\n\n", 80, {rep(80, 'a'), ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(printable(c.contents) + " delivered " + std::to_string(c.delivered));
        fake::add_file(NEW_PATH, c.contents).deliver = c.delivered;
        ASSERT_TRUE(load_document(NEW_PATH));
        ASSERT_EQ(document.line_count, static_cast<int32_t>(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(printable(document_lines()[i]), printable(padded(c.lines[i])));
        }
        EXPECT_EQ(fake::platform.live_blocks, document_blocks());
    }
}
