// The seam in a browser: memory from the WebAssembly heap, one worker, and the file the user
// chose or dropped, read from its streams straight into the viewer's block.
#include "base/platform.h"

#include <emscripten.h>

#include <cstdlib>

// The file the page was handed last: its size, and its bytes read from its streams straight
// into the block. The read waits for the browser (the viewer's call is suspended meanwhile and
// resumed when the bytes are there). The bodies are JavaScript, which clang-format would break.
// clang-format off
EM_JS(double, web_file_size, (), { return Module.viewerPage.file.size; });

EM_ASYNC_JS(int, web_read_file, (uint8_t * into, uint32_t bytes), {
    // The file is read in two halves at once, each through a stream of its own and a buffer of
    // 1 MiB that the stream fills again and again (a reader that brings its own buffer), each
    // fill copied into the block at once: no other copy of the file is ever made, and nothing
    // is left for the garbage collector. Two because one stream is the slow side: the browser
    // hands a file's stream over in pieces of about 70 KiB, and two streams at once read
    // 256 MiB in about 0.22 s against 0.45 s for one (or for the file's arrayBuffer()); at
    // 1 MiB they take as long as one. Four gain nothing more: the copies into the block, most
    // of it the first touch of the block's pages, take about 0.17 s of those 0.22 s.
    const PARTS = 2;
    const file = Module.viewerPage.file;
    const bounds = [];
    for (let k = 0; k <= PARTS; ++k) {
        bounds.push(Math.floor(bytes * k / PARTS));
    }
    let failed = false;
    // Reads the bytes from `from` up to `to` into the block; answers how many came.
    const readPart = async (from, to) => {
        const stream = file.slice(from, to).stream();
        let reader = null;
        let buffer = null;
        try {
            reader = stream.getReader({mode : 'byob'});
            buffer = new ArrayBuffer(1 << 20);
        } catch (error) {
            reader = stream.getReader(); // a browser whose file streams are not byte streams
        }
        let at = from;
        try {
            while (at < to && !failed) {
                const chunk = buffer !== null ? await reader.read(new Uint8Array(buffer))
                                              : await reader.read();
                if (chunk.done) {
                    break; // the file ended early
                }
                // The heap may have grown meanwhile: its view is taken anew for every chunk.
                const part = chunk.value.subarray(0, to - at);
                HEAPU8.set(part, into + at);
                at += part.length;
                if (buffer !== null) {
                    buffer = chunk.value.buffer;
                }
            }
            reader.cancel();
        } catch (error) {
            failed = true; // the other parts stop too
        }
        return at - from;
    };
    // Every part has ended before the viewer goes on: none writes into the block after that.
    const got = await Promise.all(bounds.slice(1).map((to, k) => readPart(bounds[k], to)));
    if (failed) {
        return -1;
    }
    // The bytes that came in one run from the start: a part that ended early ends the file.
    let done = 0;
    for (let k = 0; k < PARTS; ++k) {
        done += got[k];
        if (got[k] < bounds[k + 1] - bounds[k]) {
            break;
        }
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
