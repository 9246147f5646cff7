// What the window shows, picture by picture: each kept picture in tests/pictures/ is the screen
// after the start-up with a file (or none) and some input events. Open them to see the program;
// window_pictures.cpp lists how each is made.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/fake_platform.h"
#include "tests/support/pictures.h"
#include "tests/support/window_pictures.h"

namespace {

class WindowPictures : public ::testing::TestWithParam<fake::Scene> {
  protected:
    fake::Platform platform;
    std::unique_ptr<fake::Session> session = std::make_unique<fake::Session>(platform);
};

std::string test_name(const ::testing::TestParamInfo<fake::Scene> &info) {
    std::string name = info.param.name;
    for (char &c : name) {
        c = c == '-' ? '_' : c;
    }
    return name;
}

} // namespace

TEST_P(WindowPictures, ScreenIsTheKeptPicture) {
    const fake::Scene &scene = GetParam();
    const snapshot::Outcome outcome = fake::show(scene, *session);
    ASSERT_TRUE(outcome.all_read) << outcome.unreadable;
    ASSERT_FALSE(outcome.ended);
    ASSERT_FALSE(session->ended());
    EXPECT_TRUE(fake::screen_shows_canvas(session->viewer()));
    EXPECT_TRUE(fake::screen_is_kept_picture(session->viewer(), scene.name)) << scene.shows;
}

INSTANTIATE_TEST_SUITE_P(Window, WindowPictures, ::testing::ValuesIn(fake::scenes()), test_name);

// A list of events that names a key the viewer has no name for is not read on as if the key
// were pressed: the run stops there and says which event it could not read.
TEST(WindowEvents, AnEventWithAnUnknownKeyNameStopsTheRun) {
    const struct {
        const char *event;
        bool read;
    } cases[] = {{"key-down:PageUp", true}, {"key-down:33", true},     {"key-up:End", true},
                 {"key-down:Prior", false}, {"key-up:Page Up", false}, {"key-down:", false},
                 {"key-down:3x", false}};
    for (const auto &c : cases) {
        snapshot::Run run;
        run.events = {c.event, "key-down:Escape"};
        {
            fake::Platform platform;
            fake::Session session(platform);
            const snapshot::Outcome outcome = snapshot::render_events(run, session);
            EXPECT_EQ(outcome.all_read, c.read) << c.event;
            EXPECT_EQ(outcome.unreadable, c.read ? "" : c.event) << c.event;
            // The run goes on after an event it read, and to no event after one it could not.
            EXPECT_EQ(outcome.ended, c.read) << c.event;
            EXPECT_EQ(session.ended(), c.read) << c.event;
        }
        fake::Platform platform;
    }
}
