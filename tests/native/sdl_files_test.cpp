// The native program's file reading, on real files: a big file is read in pieces at once, and
// what the read reports must be the file's bytes from the start, however many the file still
// has when it is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "shell/shared/byte_paths.h"
#include "shell/sdl/posix_platform.h"

namespace {

constexpr uint32_t MIB = 1u << 20;

std::string random_bytes(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    for (char &byte : out) {
        byte = static_cast<char>(rng());
    }
    return out;
}

std::string write_temporary_file(const std::string &contents) {
    std::string path = ::testing::TempDir() + "sdl_files_XXXXXX";
    const int descriptor = mkstemp(path.data());
    EXPECT_GE(descriptor, 0);
    EXPECT_EQ(write(descriptor, contents.data(), contents.size()),
              static_cast<ssize_t>(contents.size()));
    close(descriptor);
    return path;
}

} // namespace

// Each row: the file's size and how many bytes the viewer asks for, which is more than the file
// holds where the file shrank after its size was taken.
TEST(SdlFiles, ReadsTheFileFromItsStartInEveryPiece) {
    struct Case {
        const char *name;
        uint32_t file_bytes;
        uint32_t asked;
    };
    const Case cases[] = {
        {"small, one read", 1000, 1000},
        {"empty", 0, 0},
        {"big, read in pieces", 40 * MIB + 123, 40 * MIB + 123},
        {"shrank to the end of a piece", 20 * MIB, 40 * MIB},
        {"shrank to inside a piece", 22 * MIB + 5, 40 * MIB},
        {"shrank to inside the first piece", 3 * MIB, 40 * MIB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string contents = random_bytes(c.file_bytes, c.file_bytes);
        const std::string path = write_temporary_file(contents);
        FileHandle file = nullptr;
        ASSERT_TRUE(posix_platform().open_file(utf16_from_bytes(path.c_str()).c_str(), &file));
        std::vector<char> into(static_cast<size_t>(c.asked) + 1, '\x55');
        uint32_t got = 0xFFFFFFFFu;
        EXPECT_TRUE(posix_platform().read_file(file, into.data(), c.asked, &got));
        posix_platform().close_file(file);
        std::remove(path.c_str());
        ASSERT_EQ(got, c.file_bytes);
        EXPECT_TRUE(std::string(into.data(), got) == contents) << "the bytes read differ";
    }
}
