// The name that screen readers say for the viewer: the program's name and what the title bar
// shows, as characters, and the position indicator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_platform.h"
#include "tests/support/pictures.h"
#include "viewer/accessible_name.h"

namespace {

std::u16string name_of(const Viewer &viewer) {
    AccessibleName name;
    accessible_name(viewer, name);
    return name.text;
}

// Sends the press alone, with no release and no Text event, so typing into the find line needs
// type() instead.
void key(fake::Session &session, int key, uint8_t modifiers = 0) {
    Event down{Event::KeyDown};
    down.key = key;
    down.modifiers = modifiers;
    session.send(down);
}

// Each UTF-16 unit goes as its own Text event, so a character beyond U+FFFF would arrive as two.
void type(fake::Session &session, const std::u16string &text) {
    for (char16_t c : text) {
        Event typed{Event::Text};
        typed.character = c;
        session.send(typed);
    }
}

// The find line takes the place of the file's name while the position stays after it, and a file
// of one page has no position at all. The name follows the glyphs, not the path: É and é in the
// path are expected as é and a blank.
TEST(AccessibleName, SaysWhatTheTitleBarShows) {
    const std::string hundred = fake::text_of_lines(100);
    const struct {
        const char *what;
        const char16_t *path; // null: no file
        std::string contents;
        std::vector<int> keys;
        std::u16string typed; // after Ctrl+F, when not empty
        std::u16string name;
    } cases[] = {
        {"no file", nullptr, "", {}, u"", u"Marbelquintorvex: no file"},
        {"the first page", u"notes.txt", hundred, {}, u"", u"Marbelquintorvex: notes.txt, BEG"},
        {"a page on",
         u"notes.txt",
         hundred,
         {KEY_PAGE_DOWN},
         u"",
         u"Marbelquintorvex: notes.txt, 42%"},
        {"the last page",
         u"notes.txt",
         hundred,
         {KEY_END},
         u"",
         u"Marbelquintorvex: notes.txt, END"},
        {"a file of one page", u"short.txt", "one line\n", {}, u"", u"Marbelquintorvex: short.txt"},
        {"the name's bytes as their glyphs read",
         u"\u00C9t\u00E9.txt",
         "x",
         {},
         u"",
         u"Marbelquintorvex: \u00E9t .txt"},
        {"the find line",
         u"notes.txt",
         hundred,
         {},
         u"line 5",
         u"Marbelquintorvex: Find: line 5, BEG"},
        {"the find line, not found",
         u"notes.txt",
         hundred,
         {},
         u"zebra",
         u"Marbelquintorvex: Not found: zebra, BEG"},
    };
    // A fresh platform and session for every case keep files, keys and an open find line from
    // reaching the next one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake::Platform platform;
        fake::Session session(platform);
        // The file must be on the fake platform before start(), which gets its path as the
        // argument after the program's name.
        if (c.path != nullptr) {
            platform.add_file(c.path, c.contents);
            session.start({u"viewer.exe", c.path});
        } else {
            session.start({u"viewer.exe"});
        }
        for (int k : c.keys) {
            key(session, k);
        }
        // Ctrl+F comes first, so that the characters go to the find line; the case's keys were
        // sent before it.
        if (!c.typed.empty()) {
            key(session, KEY_F, MODIFIER_CTRL);
            type(session, c.typed);
        }
        EXPECT_EQ(name_of(session.viewer()), c.name);
    }
}

} // namespace
