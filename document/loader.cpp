#include "document/document.h"

#include <cstring>

#include "interaction/scroll.h"
#include "shell/platform.h"

namespace {

// Walks the data by the line rules: CR moves back to column 1, LF begins a line, TAB fills to
// the next group of 8, any other byte is stored; a full line of 80 begins the next, taking a
// LF that follows as its own end. data[size] must be readable and is 0. With lines null it only
// counts; otherwise it stores into lines that are already all spaces. Returns the line count.
int64_t split_lines(const uint8_t *data, size_t size, uint8_t **lines) {
    int64_t line = 0;
    int column = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = data[i];
        if (byte == 0x0D) {
            column = 1;
            continue;
        }
        if (byte == 0x0A) {
            ++line;
            column = 0;
            continue;
        }
        if (byte == 0x09) {
            const int stop = column | 7;
            if (lines != nullptr) {
                std::memset(lines[line] + column, ' ', static_cast<size_t>(stop - column));
            }
            column = stop + 1;
        } else {
            if (lines != nullptr) {
                lines[line][column] = byte;
            }
            ++column;
        }
        if (column >= 80) {
            if (data[i + 1] == 0x0A) {
                ++i;
            }
            ++line;
            column = 0;
        }
    }
    return line + 1;
}

void release_lines(uint8_t **lines, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        platform_release(lines[i]);
    }
    platform_release(lines);
}

bool finish(bool result) {
    platform_show_arrow_cursor();
    return result;
}

} // namespace

void make_title_name(const char16_t *path, char *out) {
    char converted[260];
    int length = 0;
    int used = 0;
    while (path[used] != 0) {
        const char16_t unit = path[used];
        if (unit <= 0xFF) {
            converted[length++] = static_cast<char>(unit);
            used += 1;
        } else if (unit >= 0xD800 && unit <= 0xDBFF && path[used + 1] >= 0xDC00 &&
                   path[used + 1] <= 0xDFFF) {
            converted[length++] = '?';
            used += 2;
        } else {
            converted[length++] = '?';
            used += 1;
        }
        if (used >= 259) {
            break;
        }
    }
    converted[length] = 0;
    const char *slash = std::strrchr(converted, '\\');
    const char *base = slash != nullptr ? slash + 1 : converted;
    std::strcpy(out, base);
    if (std::strlen(out) >= 55) {
        out[51] = '.';
        out[52] = '.';
        out[53] = 0;
    }
}

bool load_document(const char16_t *path) {
    platform_show_wait_cursor();
    FileHandle file;
    if (!platform_open_file(path, &file)) {
        return finish(false);
    }
    uint64_t size = 0;
    if (!platform_file_size(file, &size) || size > MAX_FILE_SIZE) {
        platform_show_error_box(u"This file is way too big for this viewer!\nLoading cancelled.",
                                u"Load Error");
        platform_close_file(file);
        return finish(true);
    }
    uint8_t *data = static_cast<uint8_t *>(platform_allocate(size + 1));
    if (data == nullptr) {
        platform_close_file(file);
        return finish(false);
    }
    uint32_t got = 0;
    if (!platform_read_file(file, data, static_cast<uint32_t>(size), &got)) {
        platform_close_file(file);
        platform_release(data);
        return finish(false);
    }
    platform_close_file(file);
    // A file that shrank after its size was taken: show what the read delivered.
    if (got < size) {
        size = got;
    }
    data[size] = 0;

    free_document();
    const int64_t count = split_lines(data, size, nullptr);
    uint8_t **lines = static_cast<uint8_t **>(
        platform_allocate_zeroed(static_cast<size_t>(count), sizeof(uint8_t *)));
    if (lines == nullptr) {
        platform_release(data);
        return finish(false);
    }
    for (int64_t i = 0; i < count; ++i) {
        lines[i] = static_cast<uint8_t *>(platform_allocate(80));
        if (lines[i] == nullptr) {
            release_lines(lines, i);
            platform_release(data);
            return finish(false);
        }
        std::memset(lines[i], ' ', 80);
    }
    document.lines = lines;
    document.line_count = static_cast<int32_t>(count);
    split_lines(data, size, lines);
    platform_release(data);

    make_title_name(path, title_name.text);
    scroll_state.max_top_line = document.line_count - 30;
    refresh_view();
    return finish(true);
}
