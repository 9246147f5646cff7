#include "document/document.h"

#include <cstring>

#include "document/lines.h"
#include "base/platform.h"

void make_title_name(const char16_t *path, char16_t separator, char *out) {
    // On Windows the name is looked for in the first 259 units of the path, which is what its
    // path buffer holds. Elsewhere a path can be much longer (4,095 bytes on Linux, a dropped
    // one longer still), and the name is what follows the last separator of the whole path. In
    // a browser a file comes with its name alone: no separator (0), no folder part.
    if (separator != u'\\' && separator != 0) {
        for (const char16_t *unit = path; *unit != 0; ++unit) {
            if (*unit == separator) {
                path = unit + 1;
            }
        }
    }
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
    // The folder part ends at the last backslash on Windows, at the last '/' on Linux.
    const char *slash =
        separator != 0 ? std::strrchr(converted, static_cast<char>(separator)) : nullptr;
    const char *base = slash != nullptr ? slash + 1 : converted;
    std::strcpy(out, base);
    if (std::strlen(out) >= 55) {
        out[51] = '.';
        out[52] = '.';
        out[53] = 0;
    }
}

Loaded load_document(Document &document, TitleName &title_name, const char16_t *path) {
    Platform &platform = *document.platform;
    FileHandle file;
    if (!platform.open_file(path, &file)) {
        return Loaded::Failed;
    }
    uint64_t size = 0;
    if (!platform.file_size(file, &size) || size > MAX_FILE_SIZE) {
        platform.close_file(file);
        return Loaded::TooBig;
    }
    uint8_t *data = static_cast<uint8_t *>(platform.allocate(size + 1));
    if (data == nullptr) {
        platform.close_file(file);
        return Loaded::Failed;
    }
    uint32_t got = 0;
    if (!platform.read_file(file, data, static_cast<uint32_t>(size), &got)) {
        platform.close_file(file);
        platform.release(data);
        return Loaded::Failed;
    }
    platform.close_file(file);
    // A file that shrank after its size was taken: show what the read delivered.
    if (got < size) {
        size = got;
    }
    data[size] = 0;

    free_document(document);
    if (!take_text(document, data, static_cast<uint32_t>(size))) {
        return Loaded::Failed;
    }
    make_title_name(path, platform.path_separator(), title_name.text);
    return Loaded::Text;
}
