// Reading a file whose size reads as 0 to its end: over short reads and EINTR, within a limit,
// and a failing read reported as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "shell/sdl/read_to_end.h"

namespace {

// A file that the fake read call hands out by a script: each step gives at most so many bytes,
// or EINTR (-1), or fails (-2); after the script, whatever is left at once.
struct Script {
    Script(std::string contents_, std::vector<long> steps_)
        : contents(std::move(contents_)), steps(std::move(steps_)) {}
    std::string contents;
    std::vector<long> steps;
    size_t at = 0;
    size_t step = 0;
    std::vector<size_t> asked; // what each call asked for
};

Script *script = nullptr;

ssize_t scripted_read(int, void *into, size_t bytes) {
    script->asked.push_back(bytes);
    long most = static_cast<long>(bytes);
    if (script->step < script->steps.size()) {
        most = script->steps[script->step++];
    }
    if (most == -1) {
        errno = EINTR;
        return -1;
    }
    if (most == -2) {
        errno = EIO;
        return -1;
    }
    const size_t count =
        std::min({static_cast<size_t>(most), bytes, script->contents.size() - script->at});
    std::memcpy(into, script->contents.data() + script->at, count);
    script->at += count;
    return static_cast<ssize_t>(count);
}

std::string pattern(size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        out[i] = static_cast<char>('a' + i % 26);
    }
    return out;
}

} // namespace

TEST(ReadToEnd, ShortReadsAndInterruptionsLoseNothing) {
    struct Case {
        const char *what;
        size_t size;
        std::vector<long> steps;
    };
    const Case cases[] = {
        {"empty", 0, {}},
        {"a few bytes at once", 100, {}},
        {"one byte a call", 40, std::vector<long>(40, 1)},
        {"EINTR before anything", 5000, {-1, -1}},
        {"EINTR between short reads", 300000, {7, -1, 4096, -1, 1, -1}},
        {"more than a piece", 3 * READ_TO_END_PIECE + 17, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Script file{pattern(c.size), c.steps};
        script = &file;
        std::string out = "left over";
        EXPECT_TRUE(read_to_end(3, size_t{1} << 28, &out, scripted_read));
        EXPECT_EQ(out, file.contents);
        for (size_t asked : file.asked) {
            EXPECT_GE(asked, 4096u) << "each read asks for a page or more";
        }
    }
    script = nullptr;
}

TEST(ReadToEnd, StopsAtTheLimit) {
    Script file{pattern(10000), {}};
    script = &file;
    std::string out;
    EXPECT_TRUE(read_to_end(3, 4097, &out, scripted_read));
    EXPECT_EQ(out, file.contents.substr(0, 4097));
    script = nullptr;
}

TEST(ReadToEnd, AFailedReadIsAFailure) {
    Script file{pattern(10000), {100, -2}};
    script = &file;
    std::string out;
    EXPECT_FALSE(read_to_end(3, size_t{1} << 28, &out, scripted_read));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(out, file.contents.substr(0, 100)) << "what was read before stays";
    script = nullptr;
}
