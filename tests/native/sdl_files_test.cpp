// The native program's file reading, on real files: a big file is read in pieces at once, and
// what the read reports must be the file's bytes from the start, however many the file still
// has when it is read; and the file of the command line, read early, is the one its load gets.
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

namespace {

// What the viewer's load does with the platform: the file's bytes, or "failed".
std::string load_through_platform(const std::string &path) {
    Platform &platform = posix_platform();
    FileHandle file = nullptr;
    if (!platform.open_file(utf16_from_bytes(path.c_str()).c_str(), &file)) {
        return "failed";
    }
    uint64_t size = 0;
    EXPECT_TRUE(platform.file_size(file, &size));
    char *const block = static_cast<char *>(platform.allocate(size + 1));
    uint32_t got = 0;
    const bool read = platform.read_file(file, block, static_cast<uint32_t>(size), &got);
    platform.close_file(file);
    const std::string bytes = read ? std::string(block, got) : "failed";
    platform.release(block);
    return bytes;
}

} // namespace

// The file of the command line, from 1 MiB on, is opened and read at once on a thread of its
// own: the load of that path gets the bytes of the file it opened, even where another file has
// taken its name since; a load of any other path, or a second load of the same one, opens the
// file anew. A smaller file is left to the load.
TEST(SdlFiles, TheFileReadEarlyIsTheOneItsLoadGets) {
    struct Case {
        const char *name;
        uint32_t size;
        bool read_early;
    };
    const Case cases[] = {
        {"small, left to the load", 1000, false},
        {"1 MiB, one piece", MIB, true},
        {"big, in pieces", 40 * MIB + 123, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = random_bytes(c.size, c.size);
        const std::string path = write_temporary_file(first);
        const std::string second = random_bytes(c.size / 2, c.size + 1);
        const std::string replacement = write_temporary_file(second);
        const std::string other_bytes = random_bytes(5000, 3);
        const std::string other = write_temporary_file(other_bytes);

        read_early(utf16_from_bytes(path.c_str()).c_str());
        ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
        EXPECT_TRUE(load_through_platform(other) == other_bytes) << "another path";
        EXPECT_TRUE(load_through_platform(path) == (c.read_early ? first : second))
            << "the file opened early";
        EXPECT_TRUE(load_through_platform(path) == second) << "the same path loaded again";
        std::remove(path.c_str());
        std::remove(other.c_str());
    }
}

// A file that cannot be read early is left to the load, which tells of it, once.
TEST(SdlFiles, AFileThatCannotBeReadEarlyIsLeftToTheLoad) {
    const std::string missing = ::testing::TempDir() + "sdl_files_missing";
    std::remove(missing.c_str());
    const std::string empty = write_temporary_file("");
    for (const std::string &path : {missing, empty}) {
        SCOPED_TRACE(path);
        ::testing::internal::CaptureStderr();
        read_early(utf16_from_bytes(path.c_str()).c_str());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ::testing::internal::CaptureStderr();
        const std::string loaded = load_through_platform(path);
        const std::string told = ::testing::internal::GetCapturedStderr();
        if (path == missing) {
            EXPECT_EQ(loaded, "failed");
            EXPECT_NE(told.find("No such file or directory"), std::string::npos) << told;
        } else {
            EXPECT_EQ(loaded, "");
            EXPECT_EQ(told, "");
        }
    }
    std::remove(empty.c_str());
}
