// The native program's wheel: SDL's movements in whole notches of the viewer's.
#include <gtest/gtest.h>

#include <vector>

#include "shell/sdl/wheel.h"

// The sign is turned before the movement joins the carry: 0.5 unflipped and then -0.5 flipped add
// up to 1, one notch. The fractions used are exact in binary, so no rounding blurs where a notch
// falls.
TEST(Wheel, FractionsAddUpToNotchesAndAFlippedWheelCountsTheOtherWay) {
    struct Event {
        float precise_y;
        bool flipped;
        int notches; // made by this event
    };
    struct Case {
        const char *what;
        std::vector<Event> events;
    };
    const Case cases[] = {
        {"a notch away, a notch towards", {{1, false, 1}, {-1, false, -1}}},
        {"three notches at once", {{3, false, 3}}},
        {"quarters make a notch on the fourth",
         {{0.25f, false, 0}, {0.25f, false, 0}, {0.25f, false, 0}, {0.25f, false, 1}}},
        {"fractions the other way", {{-0.5f, false, 0}, {-0.75f, false, -1}, {-0.75f, false, -1}}},
        {"a fraction undone is no notch",
         {{0.75f, false, 0}, {-0.5f, false, 0}, {0.5f, false, 0}, {0.25f, false, 1}}},
        {"flipped: away is towards", {{1, true, -1}, {-2, true, 2}}},
        {"flipped fractions", {{0.5f, true, 0}, {0.5f, true, -1}}},
        {"flipped and not, mixed", {{0.5f, false, 0}, {-0.5f, true, 1}}},
        {"one and a half, then a half", {{1.5f, false, 1}, {0.5f, false, 1}}},
    };
    for (const Case &c : cases) {
        // Each case starts with nothing carried; within a case the remainder of one event goes
        // into the next.
        float carry = 0;
        for (size_t i = 0; i < c.events.size(); ++i) {
            const Event &e = c.events[i];
            EXPECT_EQ(take_notches(carry, e.precise_y, e.flipped), e.notches)
                << c.what << ", event " << i;
            // Whole notches must leave the carry at once: -0.5 and -0.75 make -1.25, which gives
            // -1 and keeps -0.25.
            EXPECT_GT(carry, -1.0f);
            EXPECT_LT(carry, 1.0f);
        }
    }
}
