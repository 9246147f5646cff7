// The desktop programs' display scale: from a desktop's dots per inch, and input positions
// mapped back to the picture.
#include <gtest/gtest.h>

#include "shell/shared/display_scale.h"

TEST(DisplayScale, ADesktopsScaleRoundsToTheNearestWholeNumberHalvesUp) {
    struct Case {
        int dpi, scale;
    };
    // 100 %, 125 %, 150 %, 175 %, 200 %, 250 %, 300 %; nothing below 1, nothing above 8.
    const Case cases[] = {{96, 1},  {120, 1}, {144, 2}, {168, 2},  {192, 2},    {240, 3},
                          {288, 3}, {143, 1}, {0, 1},   {-5, 1},   {47, 1},     {48, 1},
                          {768, 8}, {815, 8}, {816, 8}, {5000, 8}, {1 << 20, 8}};
    for (const Case &c : cases) {
        EXPECT_EQ(scale_from_dpi(c.dpi), c.scale) << c.dpi;
    }
}

TEST(DisplayScale, EachDevicePixelFallsInThePicturePixelWhoseBlockHoldsIt) {
    for (int k = 1; k <= MOST_SCALE; ++k) {
        for (int picture = -40; picture <= 700; ++picture) {
            for (int within = 0; within < k; ++within) {
                ASSERT_EQ(picture_position(picture * k + within, k), picture)
                    << "k " << k << ", device " << picture * k + within;
            }
        }
    }
}
