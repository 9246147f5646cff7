// The seam in a browser: memory from the WebAssembly heap, one worker, and the file the user
// chose or dropped, read from its stream straight into the viewer's block.
#include "viewer/platform.h"

#include <emscripten.h>

#include <cstdlib>

// The file the page was handed last: its size, and its bytes read from its stream straight into
// the block. The read waits for the browser (the viewer's call is suspended meanwhile and
// resumed when the bytes are there). The bodies are JavaScript, which clang-format would break.
// clang-format off
EM_JS(double, web_file_size, (), { return Module.viewerPage.file.size; });

EM_ASYNC_JS(int, web_read_file, (uint8_t * into, uint32_t bytes), {
    // The file's bytes come through one buffer of 4 MiB that the stream fills again and again
    // (a reader that brings its own buffer), each fill copied into the block at once: no other
    // copy of the file is ever made, and nothing is left for the garbage collector.
    const stream = Module.viewerPage.file.stream();
    let reader = null;
    let buffer = null;
    try {
        reader = stream.getReader({mode : 'byob'});
        buffer = new ArrayBuffer(4 << 20);
    } catch (error) {
        reader = stream.getReader(); // a browser whose file streams are not byte streams
    }
    let done = 0;
    try {
        while (done < bytes) {
            const chunk = buffer !== null ? await reader.read(new Uint8Array(buffer))
                                          : await reader.read();
            if (chunk.done) {
                break; // the file ended early
            }
            const part = chunk.value.length <= bytes - done ? chunk.value
                                                            : chunk.value.subarray(0, bytes - done);
            // The heap may have grown meanwhile: its view is taken anew for every chunk.
            HEAPU8.set(part, into + done);
            done += part.length;
            if (buffer !== null) {
                buffer = chunk.value.buffer;
            }
        }
        reader.cancel();
    } catch (error) {
        return -1;
    }
    return done;
});
// clang-format on

void *platform_allocate(size_t bytes) {
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void platform_release(void *block) {
    std::free(block);
}

int platform_worker_count() {
    return 1;
}

void platform_run_workers(int count, void (*work)(void *context, int index), void *context) {
    for (int index = 0; index < count; ++index) {
        work(context, index);
    }
}

// The one file there is: the page's, whatever the name (which is only for the title).
bool platform_open_file(const char16_t *, FileHandle *file) {
    static char handle;
    *file = &handle;
    return true;
}

bool platform_file_size(FileHandle, uint64_t *size) {
    *size = static_cast<uint64_t>(web_file_size());
    return true;
}

bool platform_read_file(FileHandle, void *into, uint32_t bytes, uint32_t *bytes_read) {
    const int got = web_read_file(static_cast<uint8_t *>(into), bytes);
    *bytes_read = got > 0 ? static_cast<uint32_t>(got) : 0;
    return got >= 0;
}

void platform_close_file(FileHandle) {}

char16_t platform_path_separator() {
    return 0;
}
