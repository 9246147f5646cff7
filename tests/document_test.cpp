#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/document.h"
#include "interaction/scroll.h"
#include "tests/support/fake_platform.h"

TEST(FreeDocument, ReleasesTheTextAndItsIndexAndKeepsNameAndLimit) {
    fake::reset();
    std::string text;
    for (int i = 0; i < 99; ++i) {
        text += "line\n";
    }
    fake::add_file(u"C:\\d\\hundred.txt", text);
    ASSERT_TRUE(load_document(u"C:\\d\\hundred.txt"));
    scroll_to_end();
    ASSERT_EQ(fake::platform.live_blocks, 2);
    const ScrollState before = scroll_state;

    free_document();
    EXPECT_EQ(fake::platform.live_blocks, 0);
    EXPECT_EQ(document.data, nullptr);
    EXPECT_EQ(document.line_count, 0);
    EXPECT_EQ(scroll_state.top_line, 0);
    EXPECT_EQ(scroll_state.max_top_line, 70);
    EXPECT_EQ(scroll_state.knob_top, before.knob_top);
    EXPECT_EQ(scroll_state.knob_height, before.knob_height);
    EXPECT_STREQ(title_name.text, "hundred.txt");

    // A second release finds nothing to release.
    free_document();
    EXPECT_EQ(fake::platform.live_blocks, 0);
    EXPECT_EQ(document.data, nullptr);
    fake::reset();
}

TEST(FreeDocument, WithoutTextReleasesNothingAndResetsThePosition) {
    fake::reset();
    std::strcpy(title_name.text, "kept.txt");
    scroll_state = ScrollState{3, 12, 7, 40};
    free_document();
    EXPECT_EQ(fake::platform.live_blocks, 0);
    EXPECT_TRUE(fake::platform.calls.empty());
    EXPECT_EQ(document.data, nullptr);
    EXPECT_EQ(document.line_count, 0);
    EXPECT_EQ(scroll_state.top_line, 0);
    EXPECT_EQ(scroll_state.max_top_line, 12);
    EXPECT_EQ(scroll_state.knob_top, 7);
    EXPECT_EQ(scroll_state.knob_height, 40);
    EXPECT_STREQ(title_name.text, "kept.txt");
    fake::reset();
}
