// What the viewer asks of the window system: the effects that come back from each event that
// has any, and when it wants a tick.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pictures.h"
#include "viewer/home.h"

namespace {

// UTF-16 text of the viewer's own, all ASCII, as bytes for a failure message.
std::string ascii(const char16_t *text) {
    // A null is spelled out, so a missing caption or text shows up in the comparison and the loop
    // below never reads through it.
    if (text == nullptr) {
        return "(null)";
    }
    std::string out;
    for (; *text != 0; ++text) {
        // Units from 0x80 up become a question mark, one for each unit, so a surrogate pair gives
        // two. A line feed is below 0x80 and passes through, which TOO_BIG relies on.
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return out;
}

// Turns an effect into words, so that a failed comparison prints something readable. Fields are
// spelled out just for the kinds that carry them: a press at 40,3 that starts a window move gives
// "window move 40,3".
std::string describe(const Effect &effect) {
    switch (effect.kind) {
    case Effect::TakeCapture:
        return "take capture";
    case Effect::ReleaseCapture:
        return "release capture";
    case Effect::StartWindowMove:
        return "window move " + std::to_string(effect.x) + "," + std::to_string(effect.y);
    case Effect::BringToFront:
        return "bring to front";
    case Effect::WaitCursor:
        return "wait cursor";
    case Effect::ArrowCursor:
        return "arrow cursor";
    case Effect::ErrorBox:
        return "error box \"" + ascii(effect.caption) + "\": " + ascii(effect.text);
    case Effect::End:
        return "end";
    case Effect::Copy:
        return "copy \"" + ascii(effect.text) + "\"";
    }
    // A kind without a case above ends up here and is shown by its number, so it fails the
    // comparison instead of passing for another kind.
    return "effect " + std::to_string(effect.kind);
}

// Keeps the order of the effects, so comparing two such lists checks the order as well as the
// content.
std::vector<std::string> describe(const std::vector<Effect> &effects) {
    std::vector<std::string> out;
    for (const Effect &effect : effects) {
        out.push_back(describe(effect));
    }
    return out;
}

// The coordinates are signed because a press may carry a negative one: the case above the track
// uses y -1.
Event press(int16_t x, int16_t y) {
    Event event{Event::ButtonDown};
    event.x = x;
    event.y = y;
    return event;
}

Event move(int16_t x, int16_t y) {
    Event event{Event::Move};
    event.x = x;
    event.y = y;
    return event;
}

// The point is given anew and may differ from that of the press, which is how the cases let go of
// a gadget away from it.
Event release(int16_t x, int16_t y) {
    Event event{Event::ButtonUp};
    event.x = x;
    event.y = y;
    return event;
}

// Sends the key going down and no key up after it, so in the tick cases the key counts as still
// held.
Event key_down(int key) {
    Event event{Event::KeyDown};
    event.key = key;
    return event;
}

// The path may be null or empty, and both have a case. The cases pass string literals, which
// outlive the tables that hold these events.
Event drop(const char16_t *path) {
    Event event{Event::Drop};
    event.path = path;
    return event;
}

Event simple(Event::Kind kind) {
    return Event{kind};
}

// The files every start-up finds: a.txt of 100 lines, b.txt of 40, and big.txt, whose size is
// reported one byte over what the viewer takes.
void add_files(fake::Platform &platform) {
    platform.add_file(u"a.txt", fake::text_of_lines(100));
    platform.add_file(u"b.txt", fake::text_of_lines(40));
    // The content stays empty, since the reported size alone is enough to go over the limit and no
    // huge text has to be built.
    platform.add_file(u"big.txt", "").reported_size = MAX_FILE_SIZE + 1;
}

// A session, on a platform of its own, started with this file on the command line (none when
// empty).
struct Started {
    explicit Started(const std::u16string &file) {
        // The files have to be there before the session starts, because start-up may already open
        // the one on the command line.
        add_files(platform);
        session = std::make_unique<fake::Session>(platform);
        if (file.empty()) {
            // The program's own name is the sole argument, so the viewer comes up without a file.
            session->start({u"viewer.exe"});
        } else {
            session->start_with_file(file);
        }
    }
    // Declared before the session, which is built on it: members are destroyed in reverse order,
    // so the platform outlives the session.
    fake::Platform platform;
    std::unique_ptr<fake::Session> session;
};

// Has to match what describe() builds for an error box, letter for letter: the caption in quotes,
// a colon and a space, then the text with its line break.
const char TOO_BIG[] =
    "error box \"Load Error\": This file is way too big for this viewer!\nLoading cancelled.";

// With a.txt on show from its first line, the knob covers window rows 23 to 153.
struct EffectsCase {
    const char *name;
    std::u16string file;       // on the command line; none when empty
    // The events before the last just bring the viewer into the state the case is about.
    std::vector<Event> events; // the effects of the last are compared; none: the start-up's
    std::vector<std::string> effects;
};

} // namespace

TEST(Effects, OfTheEventsThatHaveThem) {
    // Some points sit right at an edge. A release at 17,21 still ends the viewer, while 18,5 is
    // one column too far and 5,22 one row too low. A press at 653,300 meets the track because the
    // knob stops at row 153. The order matters too: the capture is released before the end, and
    // the error box comes between the two cursor changes.
    const EffectsCase cases[] = {
        {"press on the close gadget", u"a.txt", {press(5, 5)}, {"take capture"}},
        {"press on the knob", u"a.txt", {press(653, 24)}, {"take capture"}},
        {"press on the track below the knob", u"a.txt", {press(653, 300)}, {"take capture"}},
        {"press on the up gadget", u"a.txt", {press(650, 470)}, {"take capture"}},
        {"press on the down gadget", u"a.txt", {press(650, 490)}, {"take capture"}},
        {"press on the title bar", u"a.txt", {press(40, 3)}, {"window move 40,3"}},
        {"press on the text", u"a.txt", {press(300, 300)}, {"window move 300,300"}},
        {"press above the track", u"a.txt", {press(650, -1)}, {"window move 650,-1"}},
        {"release of the knob", u"a.txt", {press(653, 24), release(653, 24)}, {"release capture"}},
        {"release of the down gadget off it",
         u"a.txt",
         {press(650, 490), release(300, 300)},
         {"release capture"}},
        {"release after a window move",
         u"a.txt",
         {press(40, 3), release(40, 3)},
         {"release capture"}},
        {"drop of a good file",
         u"a.txt",
         {drop(u"b.txt")},
         {"wait cursor", "arrow cursor", "bring to front"}},
        {"drop of a file that cannot be opened",
         u"a.txt",
         {drop(u"/no/such/dir/missing.txt")},
         {"wait cursor", "arrow cursor", "bring to front"}},
        {"drop with an empty path", u"a.txt", {drop(u"")}, {"bring to front"}},
        {"drop with no path", u"a.txt", {drop(nullptr)}, {"bring to front"}},
        {"drop of a file too big",
         u"a.txt",
         {drop(u"big.txt")},
         {"wait cursor", TOO_BIG, "arrow cursor", "bring to front"}},
        {"drop of a file too big, no file before",
         u"",
         {drop(u"big.txt")},
         {"wait cursor", TOO_BIG, "arrow cursor", "bring to front"}},
        {"start-up with a file too big", u"big.txt", {}, {"wait cursor", TOO_BIG, "arrow cursor"}},
        {"start-up with a good file", u"a.txt", {}, {"wait cursor", "arrow cursor"}},
        {"start-up with no file", u"", {}, {}},
        {"Escape", u"a.txt", {key_down(KEY_ESCAPE)}, {"end"}},
        {"Escape while the knob is dragged",
         u"a.txt",
         {press(653, 24), move(653, 100), key_down(KEY_ESCAPE)},
         {"end"}},
        {"Escape with no file", u"", {key_down(KEY_ESCAPE)}, {"end"}},
        {"close request", u"a.txt", {simple(Event::Close)}, {"end"}},
        {"release inside the close gadget",
         u"a.txt",
         {press(5, 5), release(5, 5)},
         {"release capture", "end"}},
        {"release inside the close gadget after leaving it",
         u"a.txt",
         {press(5, 5), move(300, 300), move(17, 21), release(17, 21)},
         {"release capture", "end"}},
        {"release of the close gadget outside it",
         u"a.txt",
         {press(5, 5), release(18, 5)},
         {"release capture"}},
        {"release of the close gadget below it",
         u"a.txt",
         {press(5, 5), move(5, 5), release(5, 22)},
         {"release capture"}},
        // The events that have none.
        {"a key", u"a.txt", {key_down(KEY_DOWN)}, {}},
        {"the wheel", u"a.txt", {simple(Event::Wheel)}, {}},
        {"a move", u"a.txt", {press(653, 24), move(653, 300)}, {}},
        {"an activation change", u"a.txt", {press(653, 24), simple(Event::Activate)}, {}},
        {"a paint request", u"a.txt", {simple(Event::Paint)}, {}},
        {"a tick", u"a.txt", {press(650, 490), simple(Event::Tick)}, {}},
    };
    for (const EffectsCase &c : cases) {
        SCOPED_TRACE(c.name);
        Started run(c.file);
        fake::Session &session = *run.session;
        // Sends all events but the last. Writing i + 1 on the left keeps an empty list from
        // wrapping around, as size() - 1 would. For Escape during a knob drag, the press and the
        // move go out here and the key below.
        for (size_t i = 0; i + 1 < c.events.size(); ++i) {
            session.send(c.events[i]);
        }
        if (!c.events.empty()) {
            // Throws away the effects of the start-up and of the earlier events, so that those of
            // the last event stand alone. Without events this is skipped, and the start-up's own
            // effects are what gets compared.
            session.take_effects();
            session.send(c.events.back());
        }
        EXPECT_EQ(describe(session.take_effects()), c.effects);
        // The session must have ended exactly when "end" is the last effect expected. The test for
        // an empty list comes first because back() needs an element.
        const bool ends = !c.effects.empty() && c.effects.back() == "end";
        EXPECT_EQ(session.ended(), ends);
        // Done by hand while the platform is still there, so that its count of live blocks can be
        // read after the viewer has gone. A block left over fails the case, whether or not the
        // viewer had ended.
        run.session.reset(); // the viewer goes with its session
        EXPECT_EQ(run.platform.live_blocks, 0);
    }
}

namespace {

// There is no file name here, as these cases all run with a.txt on show.
struct TickCase {
    const char *name;
    std::vector<Event> events;
    // The answer expected once the last event has been handled; answers in between are not looked
    // at.
    bool ticks;
};

} // namespace

TEST(Tick, WantedOnlyWhileAnArrowGadgetIsHeldWithThePointerOnIt) {
    // Holding the button is not enough: moving to 300,300 stops the ticks and coming back resumes
    // them, while the other arrow gadget does not count as coming back. For the down gadget,
    // 650,483 is already off it and 662,505 still on it.
    const TickCase cases[] = {
        {"idle", {}, false},
        {"up gadget held", {press(650, 470)}, true},
        {"down gadget held", {press(650, 490)}, true},
        {"down gadget held for two ticks",
         {press(650, 490), simple(Event::Tick), simple(Event::Tick)},
         true},
        {"pointer off the up gadget", {press(650, 470), move(300, 300)}, false},
        {"pointer onto the down gadget while the up one is held",
         {press(650, 470), move(650, 490)},
         false},
        {"pointer back on the up gadget", {press(650, 470), move(300, 300), move(650, 470)}, true},
        {"pointer off the down gadget", {press(650, 490), move(650, 483)}, false},
        {"pointer back on the down gadget",
         {press(650, 490), move(650, 483), move(662, 505)},
         true},
        {"up gadget released", {press(650, 470), release(650, 470)}, false},
        {"down gadget released off it", {press(650, 490), release(300, 300)}, false},
        {"activation change while held", {press(650, 490), simple(Event::Activate)}, false},
        {"knob dragged", {press(653, 24)}, false},
        {"knob dragged and moved", {press(653, 24), move(653, 100)}, false},
        {"track pressed below the knob", {press(653, 300)}, false},
        {"close gadget pressed", {press(5, 5)}, false},
        {"window moved", {press(300, 300)}, false},
        {"Up key held", {key_down(KEY_UP)}, false},
        {"Down key held", {key_down(KEY_DOWN)}, false},
    };
    for (const TickCase &c : cases) {
        SCOPED_TRACE(c.name);
        Started run(u"a.txt");
        for (const Event &event : c.events) {
            run.session->send(event);
        }
        // Asks the viewer's state directly. No timer runs here; a tick happens when a case sends
        // one.
        EXPECT_EQ(needs_tick(run.session->viewer()), c.ticks);
    }
}

namespace {

// A home that keeps the effects it is handed.
struct KeepingHome {
    std::vector<Effect> effects;
    // deliver() hands over the effects one at a time, and appending them keeps the order in which
    // they came.
    void carry_out(const Effect &effect) {
        effects.push_back(effect);
    }
};

} // namespace

// A file opens in two steps: the start-up only asks for the wait cursor and the load; the load
// runs when the home hands it back, once the wait cursor shows.
TEST(Effects, StartUpWithAFileAsksForTheLoadAndDeliverRunsIt) {
    fake::Platform platform;
    add_files(platform);
    {
        auto viewer = make_viewer(platform);
        Event start{Event::Start};
        start.path = u"a.txt";
        // handle() is called without a home, so nobody carries out the load it asks for and the
        // checks below see the state between the two steps.
        const Effects effects = handle(*viewer, start);
        // Just the first count entries of the list belong to this event.
        std::vector<Effect> list(effects.list, effects.list + effects.count);
        EXPECT_EQ(describe(list), (std::vector<std::string>{"wait cursor"}));
        // The load's place among the effects, as the number of effects that go before it.
        EXPECT_EQ(effects.load_at, 1); // after the wait cursor
        EXPECT_EQ(ascii(effects.load), "a.txt");
        EXPECT_EQ(viewer->document.line_count, 0);
        // Nothing has been asked of the platform yet, not even to open the file.
        EXPECT_EQ(platform.call_log(), "");
        free_viewer(*viewer);
    }
    {
        auto viewer = make_viewer(platform);
        Event start{Event::Start};
        start.path = u"a.txt";
        KeepingHome home;
        // Runs both steps: the wait cursor goes to the home, then the file is loaded, then the
        // arrow cursor follows.
        deliver(*viewer, start, home);
        EXPECT_EQ(describe(home.effects),
                  (std::vector<std::string>{"wait cursor", "arrow cursor"}));
        EXPECT_EQ(viewer->document.line_count, 100);
        EXPECT_STREQ(viewer->title_name.text, "a.txt");
        const std::string read = "read " + std::to_string(fake::text_of_lines(100).size());
        // The platform is shared with the block above, so this log also shows that the first
        // viewer left no calls behind. The file is read whole in one call and closed afterwards.
        EXPECT_EQ(platform.call_log(), "open, size, " + read + ", close");
        free_viewer(*viewer);
    }
    // Counts the blocks of both viewers, the one that loaded a file and the one that did not.
    EXPECT_EQ(platform.live_blocks, 0);
}
