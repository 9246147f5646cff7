// fuzz: libFuzzer target for the line cutting of load_document on the fake platform, into a
// fresh viewer's document for each input. Each input is the contents of a file. The fuzz folder
// is built only with clang:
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
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "tests/support/document_text.h"
#include "tests/support/fake_platform.h"
#include "tests/support/line_rules.h"
#include "viewer/viewer.h"

namespace {

const char16_t *const PATH = u"C:\\fuzz\\input.txt";

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Loads contents, of which the read delivers only the first delivered bytes, and checks what
// must hold for any text.
std::vector<std::string> load(fake::Platform &platform, Viewer &viewer, const std::string &contents,
                              uint32_t delivered) {
    platform.add_file(PATH, contents).deliver = delivered;
    check(load_document(viewer.document, viewer.title_name, PATH) == Loaded::Text);
    const Document &document = viewer.document;
    check(document.data != nullptr && document.marks != nullptr);
    check(document.line_count >= 1);
    check(static_cast<size_t>(document.line_count) <=
          std::min<size_t>(contents.size(), delivered) + 1);
    check(platform.live_blocks == (document.long_lines != nullptr ? 3 : 2));
    // Every line as the text view cuts it is the line of a plain reading of the rules over the
    // bytes that were read.
    std::vector<std::string> lines = fake::document_lines(document);
    check(lines ==
          fake::reference_lines(contents.substr(0, std::min<size_t>(contents.size(), delivered))));
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string contents(reinterpret_cast<const char *>(data), size);
    fake::Platform platform;
    // Unread bytes of the data block are line feeds, so a pass that ran over them would show.
    platform.poison = '\n';
    const std::unique_ptr<Viewer> viewer = make_viewer(platform);
    load(platform, *viewer, contents, ~0u);

    // A file that shrank to half its size after its size was taken shows what a file of that
    // half shows.
    const uint32_t half = static_cast<uint32_t>(size / 2);
    const std::vector<std::string> shrunk = load(platform, *viewer, contents, half);
    check(load(platform, *viewer, contents.substr(0, half), ~0u) == shrunk);

    free_viewer(*viewer);
    check(platform.live_blocks == 0);
    return 0;
}
