// The headless platform opens files from the disk by their UTF-16 names.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "base/platform.h"
#include "tests/support/fake_platform.h"

namespace {

// A file in the temporary folder whose name is `name` in UTF-8, removed at the end.
struct DiskFile {
    explicit DiskFile(const std::string &name) : path(testing::TempDir() + name) {
        // The stream is a temporary, closed at the end of this statement, so the eight bytes are
        // on the disk before the test opens the file.
        std::ofstream(path, std::ios::binary) << "contents";
    }
    // Runs also when an ASSERT leaves the test early, so no file stays behind.
    ~DiskFile() {
        std::remove(path.c_str());
    }
    std::string path;
};

// Widens byte by byte, which is right for ASCII alone; that is why the names under test come in
// both encodings.
std::u16string utf16_of_ascii(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

} // namespace

TEST(HeadlessPlatform, OpensANameWithCharactersOfEveryPlane) {
    struct Case {
        const char *name;
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"Latin-1", "caf\xC3\xA9.txt", u"caf\u00e9.txt"},
        {"Greek", "\xCE\xB1\xCE\xB2.txt", u"\u03b1\u03b2.txt"},
        {"CJK", "\xE6\x96\x87.txt", u"\u6587.txt"},
        {"emoji, outside the BMP", "\xF0\x9F\x98\x80.txt", u"\U0001F600.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake::Platform platform;
        DiskFile file(c.utf8);
        const std::u16string path = utf16_of_ascii(testing::TempDir()) + c.utf16;
        FileHandle handle = nullptr;
        // Stops the test on failure, since the calls below need a valid handle.
        ASSERT_TRUE(platform.open_file(path.c_str(), &handle));
        uint64_t size = 0;
        ASSERT_TRUE(platform.file_size(handle, &size));
        // The length of "contents", a sign that the name led to the file just written.
        EXPECT_EQ(size, 8u);
        platform.close_file(handle);
    }
}

TEST(HeadlessPlatform, ALoneSurrogateFailsTheOpen) {
    // A high surrogate followed by a full stop, and a low one with no high one before it.
    for (const std::u16string &name : {std::u16string(u"a\xD83D.txt"), std::u16string(u"\xDE00")}) {
        fake::Platform platform;
        const std::u16string path = utf16_of_ascii(testing::TempDir()) + name;
        FileHandle handle = nullptr;
        EXPECT_FALSE(platform.open_file(path.c_str(), &handle));
        // The failed open is the sole call logged.
        EXPECT_EQ(platform.call_log(), "open fails");
    }
}
