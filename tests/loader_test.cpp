#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "viewer/scroll.h"
#include "render/canvas.h"
#include "base/platform.h"
#include "viewer/viewer.h"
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
const char16_t *const OLD_PATH = u"C:\\old\\shown.txt";

// A line as the Document holds it: the text, then spaces up to 80 bytes.
std::string padded(const std::string &text) {
    return text + rep(80 - text.size(), ' ');
}

// A viewer of its own on the test's platform, for the tests of the loader alone, its text
// released at the end.
struct OwnViewer {
    explicit OwnViewer(fake::Platform &platform) : viewer(make_viewer(platform)) {}
    std::unique_ptr<Viewer> viewer;
    ~OwnViewer() {
        free_viewer(*viewer);
    }
    Viewer &operator*() {
        return *viewer;
    }
    Viewer *operator->() {
        return viewer.get();
    }
};

// The blocks the document holds: the data and the marks, and the long lines when there are any.
long document_blocks(const Document &document) {
    if (document.data == nullptr) {
        return 0;
    }
    return document.long_lines != nullptr ? 3 : 2;
}

Loaded load_into(Viewer &viewer, const char16_t *path) {
    return load_document(viewer.document, viewer.title_name, path);
}

Loaded load(fake::Platform &platform, Viewer &viewer, const std::string &contents,
            const char16_t *path = NEW_PATH) {
    platform.add_file(path, contents);
    return load_into(viewer, path);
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

State take_state(const fake::Platform &platform, const Viewer &viewer) {
    return {viewer.document.data, document_lines(viewer.document), viewer.title_name.text,
            viewer.scroll,        canvas_picture(viewer.canvas),   screen_picture(viewer.screen),
            platform.live_blocks};
}

void expect_same_scroll(const ScrollState &a, const ScrollState &b) {
    EXPECT_EQ(a.top_line, b.top_line);
    EXPECT_EQ(a.max_top_line, b.max_top_line);
    EXPECT_EQ(a.knob_top, b.knob_top);
    EXPECT_EQ(a.knob_height, b.knob_height);
}

const char *loaded_name(Loaded loaded) {
    return loaded == Loaded::Text ? "Text" : loaded == Loaded::TooBig ? "TooBig" : "Failed";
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
        fake::Platform platform;
        OwnViewer viewer(platform);
        ASSERT_EQ(load(platform, *viewer, c.content), Loaded::Text);
        const Document &document = viewer->document;
        ASSERT_EQ(document.line_count, static_cast<int32_t>(c.lines.size()));
        const std::vector<std::string> lines = document_lines(document);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(printable(lines[i]), printable(padded(c.lines[i]))) << "line " << i;
        }
        EXPECT_EQ(platform.live_blocks, document_blocks(document));
    }
}

TEST(LoaderLines, AgreesWithAByteByByteReadingOfTheRules) {
    fake::Platform platform;
    OwnViewer viewer(platform);
    std::mt19937 rng(20240611);
    for (int round = 0; round < 1500; ++round) {
        const std::string text = fake::random_rule_text(rng, rng() % 600);
        ASSERT_EQ(load(platform, *viewer, text), Loaded::Text);
        const std::vector<std::string> want = reference_lines(text);
        const std::vector<std::string> got = document_lines(viewer->document);
        ASSERT_EQ(got.size(), want.size()) << printable(text);
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(printable(got[i]), printable(want[i]))
                << "line " << i << " of " << printable(text);
        }
        ASSERT_EQ(platform.live_blocks, document_blocks(viewer->document));
    }
}

// The viewer shows a new text from its first line; thirty lines leave no room to scroll, one
// line gives -29.
TEST(LoaderLines, ANewTextIsShownFromItsFirstLineAndThirtyLinesLeaveNoRoomToScroll) {
    fake::Platform platform;
    fake::Session session(platform);
    platform.add_file(OLD_PATH, fake::text_of_lines(100));
    platform.add_file(NEW_PATH, rep(29, '\n'));
    platform.add_file(u"one.txt", "x");
    session.start_with_file(OLD_PATH);
    session.key_down(KEY_END);
    ASSERT_EQ(session.viewer().scroll.top_line, 70);
    session.drop(NEW_PATH);
    EXPECT_EQ(session.viewer().document.line_count, 30);
    EXPECT_EQ(session.viewer().scroll.top_line, 0);
    EXPECT_EQ(session.viewer().scroll.max_top_line, 0);
    session.drop(u"one.txt");
    EXPECT_EQ(session.viewer().scroll.top_line, 0);
    EXPECT_EQ(session.viewer().scroll.max_top_line, -29);
}

TEST(LoaderTitle, KeepsTheBaseNameAsEightBitCharacters) {
    fake::Platform platform;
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
        make_title_name(c.path.c_str(), u'\\', out);
        EXPECT_EQ(printable(out), printable(c.title));
    }
}

TEST(LoaderTitle, OnLinuxTheFolderEndsAtTheLastSlash) {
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
        make_title_name(c.path.c_str(), u'/', out);
        EXPECT_EQ(printable(out), printable(c.title));
    }
}

namespace {

// The name the title bar shows on Windows is the base name within the first 259 units of the
// path; natively the base name of the whole path. Both cut to 51 characters and two dots.
struct TitleCase {
    const char *what;
    char16_t separator;
    std::u16string path;
    std::string title;
};

std::u16string units(size_t count, char16_t unit) {
    return std::u16string(count, unit);
}

} // namespace

TEST(LoaderTitle, EachProgramFindsTheNameByItsOwnRule) {
    const std::u16string deep_windows =
        u"C:\\" + units(200, u'd') + u"\\" + units(200, u'e') + u"\\wanted_name.txt";
    const std::u16string deep_linux =
        u"/" + units(200, u'd') + u"/" + units(200, u'e') + u"/wanted_name.txt";
    const TitleCase cases[] = {
        {"Windows: the name is looked for in the first 259 units", u'\\', deep_windows,
         std::string(51, 'e') + ".."},
        {"natively: the name after the last '/' of the whole path", u'/', deep_linux,
         "wanted_name.txt"},
        {"natively: a path of 4,000 units", u'/', u"/" + units(3980, u'x') + u"/end.txt",
         "end.txt"},
        {"natively: a backslash is part of the name", u'/', u"/home/a\\b.txt", "a\\b.txt"},
        {"Windows: '/' is part of the name", u'\\', u"/home/x/y.txt", "/home/x/y.txt"},
        {"natively: 55 characters become 51 and two dots", u'/', u"/tmp/" + units(55, u'n'),
         std::string(51, 'n') + ".."},
        {"natively: 54 characters stay", u'/', u"/tmp/" + units(54, u'n'), std::string(54, 'n')},
        {"natively: a folder's path has an empty name", u'/', u"/tmp/folder/", ""},
        {"natively: units above 0xFF are '?', a surrogate pair one", u'/',
         u"/tmp/\u00e9\u4e2d\U0001F600.txt", "\xe9??.txt"},
        {"natively: no separator at all", u'/', u"notes.txt", "notes.txt"},
        {"a browser: the name alone, '\\' and '/' in it", 0, u"a\\b/c\td.txt", "a\\b/c\td.txt"},
        {"a browser: 55 characters become 51 and two dots", 0, units(60, u'w'),
         std::string(51, 'w') + ".."},
    };
    for (const TitleCase &c : cases) {
        SCOPED_TRACE(c.what);
        char title[sizeof(TitleName::text)];
        make_title_name(c.path.c_str(), c.separator, title);
        EXPECT_EQ(std::string(title), c.title);
    }
}

TEST(LoaderTitle, ALoadStoresTheShortenedBaseName) {
    fake::Platform platform;
    OwnViewer viewer(platform);
    const std::u16string path = u"D:\\docs\\" + std::u16string(60, u'\u00c9');
    ASSERT_EQ(load(platform, *viewer, "text", path.c_str()), Loaded::Text);
    EXPECT_EQ(printable(viewer->title_name.text), printable(rep(51, '\xC9') + ".."));
}

namespace {

// The text of the file shown before each load: 100 lines, CR LF between them.
std::string old_text() {
    std::string old;
    for (int i = 0; i < 100; ++i) {
        old += "old line " + std::to_string(i) + "\r\n";
    }
    old.pop_back();
    old.pop_back();
    return old;
}

// A load that fails, and what it must leave: the loader's own result and seam calls, and the
// whole path of a dropped file with its cursors, box and the window brought to the front.
struct Failure {
    const char *name;
    void (*arrange)(fake::Platform &platform);
    Loaded result;
    bool empties; // the old text is released and no new text is held
    std::string seam_log;
    std::string drop_log;
};

std::vector<Failure> failures() {
    const std::string box =
        "error box Load Error: This file is way too big for this viewer!\nLoading cancelled.";
    const auto dropped = [](const std::string &seam, const std::string &box_shown = "") {
        return "wait cursor, " + seam + (box_shown.empty() ? "" : ", " + box_shown) +
               ", arrow cursor, bring to front";
    };
    return {
        {"open fails", [](fake::Platform &) {}, Loaded::Failed, false, "open fails",
         dropped("open fails")},
        {"one byte over the limit",
         [](fake::Platform &platform) {
             platform.add_file(NEW_PATH, "abc").reported_size = 268435457;
         },
         Loaded::TooBig, false, "open, size, close", dropped("open, size, close", box)},
        {"4 GiB and 10 bytes",
         [](fake::Platform &platform) {
             platform.add_file(NEW_PATH, "abc").reported_size = 0x10000000Aull;
         },
         Loaded::TooBig, false, "open, size, close", dropped("open, size, close", box)},
        {"size not determinable",
         [](fake::Platform &platform) { platform.add_file(NEW_PATH, "abc").size_known = false; },
         Loaded::TooBig, false, "open, size, close", dropped("open, size, close", box)},
        {"data block",
         [](fake::Platform &platform) {
             platform.add_file(NEW_PATH, "a\nb\nc\nd\ne");
             platform.fail_allocation = platform.allocations;
         },
         Loaded::Failed, false, "open, size, allocate fails, close",
         dropped("open, size, allocate fails, close")},
        {"read fails",
         [](fake::Platform &platform) {
             platform.add_file(NEW_PATH, "a\nb\nc\nd\ne").read_fails = true;
         },
         Loaded::Failed, false, "open, size, read 9, close", dropped("open, size, read 9, close")},
        {"index",
         [](fake::Platform &platform) {
             platform.add_file(NEW_PATH, "a\nb\nc\nd\ne");
             platform.fail_allocation = platform.allocations + 1;
         },
         Loaded::Failed, true, "open, size, read 9, close, allocate fails",
         dropped("open, size, read 9, close, allocate fails")},
        {"long lines",
         [](fake::Platform &platform) {
             // One line of 600 bytes through CRs: more than a redraw may walk.
             std::string text = "a\n";
             for (int i = 0; i < 300; ++i) {
                 text += "x\r";
             }
             platform.add_file(NEW_PATH, text + "\nb");
             platform.fail_allocation = platform.allocations + 2;
         },
         Loaded::Failed, true, "open, size, read 604, close, allocate fails",
         dropped("open, size, read 604, close, allocate fails")},
    };
}

// What a failed load leaves of the file shown before it: the title and the knob always; the
// text and the position unless the text was released, and then nothing to scroll into.
// The loader's part: the document, the title and the blocks. The position is the viewer's
// (expect_position_left_as_it_must).
void expect_left_as_it_must(const fake::Platform &platform, Viewer &viewer, const State &before,
                            bool empties) {
    EXPECT_EQ(viewer.title_name.text, before.title);
    if (empties) {
        EXPECT_EQ(viewer.document.data, nullptr);
        EXPECT_EQ(viewer.document.line_count, 0);
        EXPECT_EQ(platform.live_blocks, 0);
    } else {
        EXPECT_EQ(viewer.document.data, before.data);
        EXPECT_TRUE(document_lines(viewer.document) == before.lines);
        EXPECT_EQ(platform.live_blocks, before.live_blocks);
    }
}

// The viewer's part: the knob stays; the position too, unless the text was released, and then
// it is the first line.
void expect_position_left_as_it_must(Viewer &viewer, const State &before, bool empties) {
    EXPECT_EQ(viewer.scroll.max_top_line, before.scroll.max_top_line);
    EXPECT_EQ(viewer.scroll.knob_top, before.scroll.knob_top);
    EXPECT_EQ(viewer.scroll.knob_height, before.scroll.knob_height);
    EXPECT_EQ(viewer.scroll.top_line, empties ? 0 : before.scroll.top_line);
}

// The stale max_top_line of a released text must not let a scroll move into the missing text.
void expect_no_scroll_into_missing_text(Viewer &viewer) {
    scroll_line_down(viewer, true);
    scroll_to_end(viewer);
    EXPECT_EQ(viewer.scroll.top_line, 0);
}

// A session that shows the old file from line 5, with the call log, the changes and the
// effects cleared; the one it replaces is gone before the platform is reset.
void show_old_file(std::unique_ptr<fake::Session> &session, fake::Platform &platform) {
    session.reset();
    platform = fake::Platform{};
    platform.add_file(OLD_PATH, old_text());
    session = std::make_unique<fake::Session>(platform);
    session->start_with_file(OLD_PATH);
    for (int i = 0; i < 5; ++i) {
        session->key_down(KEY_DOWN);
        session->key_up(KEY_DOWN);
    }
    session->take_changes();
    session->take_effects();
    platform.calls.clear();
}

// A session that shows the old file from line 5; see show_old_file.
class LoaderOutcome : public ::testing::Test {
  protected:
    fake::Platform platform;
    void SetUp() override {
        show_old_file(session, platform);
        before = take_state(platform, viewer());
        ASSERT_EQ(viewer().scroll.top_line, 5);
        ASSERT_EQ(before.lines.size(), 100u);
        ASSERT_EQ(platform.live_blocks, 2);
    }
    void TearDown() override {
        session.reset();
    }
    Viewer &viewer() {
        return session->viewer();
    }
    std::unique_ptr<fake::Session> session;
    State before;
};

} // namespace

// The loader alone: its result and the seam calls, on a viewer that shows the old file.
TEST(LoaderFailure, EveryFailureLeavesTheDocumentAsItMust) {
    for (const Failure &c : failures()) {
        SCOPED_TRACE(c.name);
        fake::Platform platform;
        OwnViewer viewer(platform);
        ASSERT_EQ(load(platform, *viewer, old_text(), OLD_PATH), Loaded::Text);
        const State before = take_state(platform, *viewer);
        platform.calls.clear();

        c.arrange(platform);
        EXPECT_STREQ(loaded_name(load_into(*viewer, NEW_PATH)), loaded_name(c.result));
        EXPECT_EQ(platform.call_log(), c.seam_log);
        expect_left_as_it_must(platform, *viewer, before, c.empties);
    }
}

// The whole path of a dropped file that cannot be shown: the effects in their order, and the
// window still shows the old file, pixel for pixel.
TEST_F(LoaderOutcome, EveryFailureLeavesWhatItMust) {
    for (const Failure &c : failures()) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange(platform);
        session->drop(NEW_PATH);
        EXPECT_EQ(platform.call_log(), c.drop_log);
        expect_left_as_it_must(platform, viewer(), before, c.empties);
        expect_position_left_as_it_must(viewer(), before, c.empties);
        EXPECT_TRUE(canvas_picture(viewer().canvas) == before.canvas) << "canvas changed";
        EXPECT_TRUE(screen_picture(viewer().screen) == before.screen) << "screen buffer changed";
        EXPECT_TRUE(session->take_changes().empty());
        if (c.empties) {
            expect_no_scroll_into_missing_text(viewer());
        }
    }
}

TEST_F(LoaderOutcome, ASuccessfulLoadReplacesTheTextAndRedrawsOnce) {
    std::string text;
    for (int i = 0; i < 99; ++i) {
        text += "new " + std::to_string(i) + "\n";
    }
    text += "last";
    platform.add_file(NEW_PATH, text);
    session->drop(NEW_PATH);
    EXPECT_EQ(platform.call_log(), "wait cursor, open, size, read " + std::to_string(text.size()) +
                                       ", close, arrow cursor, bring to front");
    const Document &document = viewer().document;
    ASSERT_EQ(document.line_count, 100);
    EXPECT_EQ(printable(document_lines(document)[0]), printable(padded("new 0")));
    EXPECT_EQ(printable(document_lines(document)[99]), printable(padded("last")));
    EXPECT_STREQ(viewer().title_name.text, "next.txt");
    EXPECT_EQ(viewer().scroll.top_line, 0);
    EXPECT_EQ(viewer().scroll.max_top_line, 70);
    EXPECT_EQ(viewer().scroll.knob_top, 0);
    EXPECT_EQ(viewer().scroll.knob_height, 65);
    EXPECT_EQ(platform.live_blocks, 2);
    EXPECT_TRUE(session->take_changes().whole);
    EXPECT_TRUE(fake::screen_shows_canvas(viewer()));

    // The picture is exactly what one refresh of the old picture with the new records gives.
    const Picture loaded = canvas_picture(viewer().canvas);
    std::copy(before.canvas.begin(), before.canvas.end(), viewer().canvas.pixels);
    refresh_view(viewer());
    draw(viewer());
    EXPECT_TRUE(canvas_picture(viewer().canvas) == loaded);
}

TEST_F(LoaderOutcome, ASecondLoadOfTheSameFileGivesTheSameDocument) {
    // More than a window of lines, so that the position can move between the two loads.
    platform.add_file(NEW_PATH,
                      "one\ntwo\r\n" + rep(200, 'z') + "\tend\n" + fake::text_of_lines(40));
    session->drop(NEW_PATH);
    const State first = take_state(platform, viewer());
    ASSERT_STREQ(viewer().title_name.text, "next.txt");
    session->key_down(KEY_DOWN);
    session->key_up(KEY_DOWN);
    ASSERT_EQ(viewer().scroll.top_line, 1);
    session->drop(NEW_PATH);
    const State second = take_state(platform, viewer());
    EXPECT_TRUE(second.lines == first.lines);
    EXPECT_EQ(second.title, first.title);
    expect_same_scroll(second.scroll, first.scroll);
    EXPECT_TRUE(second.canvas == first.canvas);
    EXPECT_TRUE(second.screen == first.screen);
    EXPECT_EQ(second.live_blocks, first.live_blocks);
}

TEST_F(LoaderOutcome, AFileOfExactlyTheLimitIsShownAsFarAsItWasRead) {
    platform.add_file(NEW_PATH, "abc\nde").reported_size = 268435456;
    session->drop(NEW_PATH);
    EXPECT_EQ(platform.call_log(),
              "wait cursor, open, size, read 268435456, close, arrow cursor, bring to front");
    const Document &document = viewer().document;
    ASSERT_EQ(document.line_count, 2);
    EXPECT_EQ(document_lines(document)[0], padded("abc"));
    EXPECT_EQ(document_lines(document)[1], padded("de"));
    EXPECT_EQ(platform.live_blocks, 2);
}

TEST(LoaderShrunk, AFileThatShrankShowsOnlyTheDeliveredBytes) {
    fake::Platform platform;
    OwnViewer viewer(platform);
    ASSERT_EQ(load(platform, *viewer, old_text(), OLD_PATH), Loaded::Text);
    // Unread bytes of the data block are line feeds: any pass that ran over them would add lines.
    platform.poison = '\n';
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
        platform.add_file(NEW_PATH, c.contents).deliver = c.delivered;
        ASSERT_EQ(load_into(*viewer, NEW_PATH), Loaded::Text);
        const Document &document = viewer->document;
        ASSERT_EQ(document.line_count, static_cast<int32_t>(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(printable(document_lines(document)[i]), printable(padded(c.lines[i])));
        }
        EXPECT_EQ(platform.live_blocks, document_blocks(document));
    }
}
