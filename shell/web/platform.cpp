// The seam in a browser: memory from the WebAssembly heap, one worker, and the file the user
// chose or dropped, which the page has read from its streams straight into the viewer's block
// before it calls the viewer.
#include "base/platform.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>

#include "document/document.h"

namespace {

// The block that the page read the chosen file into before it handed the file to the viewer
// (web_reserve), the viewer's own once the load asks for a block of its size; and how many bytes
// the page's read brought, or -1 when it failed.
uint8_t *prepared = nullptr;
size_t prepared_bytes = 0;
int32_t prepared_got = -1;

} // namespace

EM_JS(double, web_file_size, (), { return Module.viewerPage.file.size; });

// The page's read runs before the viewer is called, in the browser's own time: the viewer never
// waits inside a call, so the module needs no way to suspend one.
extern "C" {

// A block for a file of size bytes and the 0 after them, which the page reads the file into;
// null for a file too big to be shown (the load says so itself) or when memory cannot be had.
EMSCRIPTEN_KEEPALIVE uint8_t *web_reserve(double size) {
    std::free(prepared);
    prepared = nullptr;
    if (size < 0 || size > MAX_FILE_SIZE) {
        return nullptr;
    }
    prepared_bytes = static_cast<size_t>(size) + 1;
    prepared = static_cast<uint8_t *>(std::malloc(prepared_bytes));
    prepared_got = -1;
    return prepared;
}

// How many bytes the page's read brought into the block, or -1 when it failed.
EMSCRIPTEN_KEEPALIVE void web_read_done(int32_t got) {
    prepared_got = got;
}

// A block that no load took (the file was refused) goes once the viewer has been called.
EMSCRIPTEN_KEEPALIVE void web_drop_reserved() {
    std::free(prepared);
    prepared = nullptr;
}

} // extern "C"

class WebPlatform final : public Platform {
  public:
    void *allocate(size_t bytes) override {
        if (prepared != nullptr && bytes == prepared_bytes) {
            uint8_t *block = prepared; // the file's bytes are in it already
            prepared = nullptr;
            return block;
        }
        return std::malloc(bytes == 0 ? 1 : bytes);
    }

    void release(void *block) override {
        std::free(block);
    }

    int worker_count() override {
        return 1;
    }

    void run_workers(int count, void (*work)(void *context, int index), void *context) override {
        run_in_turn(count, work, context);
    }

    // The one file there is: the page's, whatever the name (which is only for the title).
    bool open_file(const char16_t *, FileHandle *file) override {
        static char handle;
        *file = &handle;
        return true;
    }

    bool file_size(FileHandle, uint64_t *size) override {
        *size = static_cast<uint64_t>(web_file_size());
        return true;
    }

    // The bytes are in the block already: the page read them into it before the viewer was called.
    bool read_file(FileHandle, void *, uint32_t bytes, uint32_t *bytes_read) override {
        const int32_t got = prepared_got;
        *bytes_read = got > 0 ? std::min(static_cast<uint32_t>(got), bytes) : 0;
        return got >= 0;
    }

    void close_file(FileHandle) override {}

    char16_t path_separator() override {
        return 0;
    }
};

Platform &web_platform() {
    static WebPlatform platform;
    return platform;
}
