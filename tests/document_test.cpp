/*
 * Checks that releasing a document gives back its memory, clears its pointers and line count, and
 * leaves the viewer's scroll limit, knob and title alone. One test loads a file through a session,
 * releases the document twice and the viewer last; the other releases a document that never had
 * text. The fake platform's live_blocks shows whether memory is still held.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "document/document.h"
#include "viewer/scroll.h"
#include "viewer/viewer.h"
#include "tests/support/fake_platform.h"

TEST(FreeDocument, ReleasesTheTextAndItsIndexAndKeepsNameAndLimit) {
    fake::Platform platform;
    fake::Session session(platform);
    Viewer *const viewer = &session.viewer();
    std::string text;
    // 99 line ends make 100 lines, since the empty text after the last one counts.
    for (int i = 0; i < 99; ++i) {
        text += "line\n";
    }
    platform.add_file(u"C:\\d\\hundred.txt", text);
    session.start_with_file(u"C:\\d\\hundred.txt");
    ASSERT_EQ(viewer->document.line_count, 100);
    scroll_to_end(*viewer);
    ASSERT_EQ(viewer->scroll.top_line, 70);
    ASSERT_EQ(platform.live_blocks, 2);
    // A copy by value, so that the checks after the release compare with the old knob.
    const ScrollState before = viewer->scroll;

    free_document(viewer->document);
    EXPECT_EQ(platform.live_blocks, 0);
    EXPECT_EQ(viewer->document.data, nullptr);
    EXPECT_EQ(viewer->document.marks, nullptr);
    EXPECT_EQ(viewer->document.line_count, 0);
    EXPECT_EQ(viewer->scroll.max_top_line, 70);
    EXPECT_EQ(viewer->scroll.knob_top, before.knob_top);
    EXPECT_EQ(viewer->scroll.knob_height, before.knob_height);
    EXPECT_STREQ(viewer->title_name.text, "hundred.txt");

    // A second release finds nothing to release.
    free_document(viewer->document);
    EXPECT_EQ(platform.live_blocks, 0);
    EXPECT_EQ(viewer->document.data, nullptr);

    // The viewer's release puts the position back to the first line as well.
    free_viewer(*viewer);
    EXPECT_EQ(viewer->scroll.top_line, 0);
    EXPECT_EQ(platform.live_blocks, 0);
}

TEST(FreeDocument, WithoutTextReleasesNothing) {
    fake::Platform platform;
    Document document{};
    document.platform = &platform;
    free_document(document);
    EXPECT_EQ(platform.live_blocks, 0);
    // A live count of 0 could also follow from paired calls, so the call list must be empty too.
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_EQ(document.data, nullptr);
    EXPECT_EQ(document.line_count, 0);
}
