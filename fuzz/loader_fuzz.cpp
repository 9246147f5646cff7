// fuzz: libFuzzer target for the line splitting of load_document on the fake platform. Each
// input is the contents of a file. The fuzz folder is built only with clang:
//   CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target loader_fuzz
//   mkdir -p build/fuzz/corpus
//   build/fuzz/fuzz/loader_fuzz build/fuzz/corpus -max_len=4096 -max_total_time=60
// A crash, a leak, an AddressSanitizer report or an abort() here is a finding; the input that
// caused it is written to crash-<hash> in the working directory and can be replayed by passing
// that file as the only argument.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "tests/support/fake_platform.h"

namespace {

const char16_t *const PATH = u"C:\\fuzz\\input.txt";

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::vector<std::string> shown_lines() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < document.line_count; ++i) {
        out.emplace_back(reinterpret_cast<const char *>(document.lines[i]), 80);
    }
    return out;
}

// Loads contents, of which the read delivers only the first delivered bytes, and checks what
// must hold for any text.
std::vector<std::string> load(const std::string &contents, uint32_t delivered) {
    fake::add_file(PATH, contents).deliver = delivered;
    check(load_document(PATH));
    check(document.lines != nullptr);
    check(document.line_count >= 1);
    check(static_cast<size_t>(document.line_count) <=
          std::min<size_t>(contents.size(), delivered) + 1);
    check(fake::platform.live_blocks == document.line_count + 1);
    check(scroll_state.top_line == 0);
    check(scroll_state.max_top_line == document.line_count - 30);
    std::vector<std::string> lines = shown_lines();
    for (const std::string &line : lines) {
        check(line.find_first_of("\t\n\r") == std::string::npos);
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string contents(reinterpret_cast<const char *>(data), size);
    fake::reset();
    // Unread bytes of the data block are line feeds, so a pass that ran over them would show.
    fake::platform.poison = '\n';
    load(contents, ~0u);

    // A file that shrank to half its size after its size was taken shows what a file of that
    // half shows.
    const uint32_t half = static_cast<uint32_t>(size / 2);
    const std::vector<std::string> shrunk = load(contents, half);
    check(load(contents.substr(0, half), ~0u) == shrunk);

    fake::reset();
    check(fake::platform.live_blocks == 0);
    return 0;
}
