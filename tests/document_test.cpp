#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "document/document.h"
#include "viewer/scroll.h"
#include "viewer/viewer.h"
#include "tests/support/fake_platform.h"

TEST(FreeDocument, ReleasesTheTextAndItsIndexAndKeepsNameAndLimit) {
    fake::reset();
    const std::unique_ptr<Viewer> viewer = make_viewer();
    std::string text;
    for (int i = 0; i < 99; ++i) {
        text += "line\n";
    }
    fake::add_file(u"C:\\d\\hundred.txt", text);
    ASSERT_EQ(
        load_document(viewer->document, viewer->title_name, viewer->scroll, u"C:\\d\\hundred.txt"),
        Loaded::Text);
    scroll_to_end(*viewer);
    ASSERT_EQ(viewer->scroll.top_line, 70);
    ASSERT_EQ(fake::platform.live_blocks, 2);
    const ScrollState before = viewer->scroll;

    free_document(viewer->document);
    EXPECT_EQ(fake::platform.live_blocks, 0);
    EXPECT_EQ(viewer->document.data, nullptr);
    EXPECT_EQ(viewer->document.marks, nullptr);
    EXPECT_EQ(viewer->document.line_count, 0);
    EXPECT_EQ(viewer->scroll.max_top_line, 70);
    EXPECT_EQ(viewer->scroll.knob_top, before.knob_top);
    EXPECT_EQ(viewer->scroll.knob_height, before.knob_height);
    EXPECT_STREQ(viewer->title_name.text, "hundred.txt");

    // A second release finds nothing to release.
    free_document(viewer->document);
    EXPECT_EQ(fake::platform.live_blocks, 0);
    EXPECT_EQ(viewer->document.data, nullptr);

    // The viewer's release puts the position back to the first line as well.
    free_viewer(*viewer);
    EXPECT_EQ(viewer->scroll.top_line, 0);
    EXPECT_EQ(fake::platform.live_blocks, 0);
}

TEST(FreeDocument, WithoutTextReleasesNothing) {
    fake::reset();
    Document document{};
    free_document(document);
    EXPECT_EQ(fake::platform.live_blocks, 0);
    EXPECT_TRUE(fake::platform.calls.empty());
    EXPECT_EQ(document.data, nullptr);
    EXPECT_EQ(document.line_count, 0);
}
