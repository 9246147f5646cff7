/*
 * Lengthens the string by a piece, reads into the new end and cuts it back to what arrived, until
 * the file ends, a read fails or the limit is reached.
 */
#include "shell/sdl/read_to_end.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

bool read_to_end(int descriptor, size_t most, std::string *out, ReadCall read_call) {
    out->clear();
    while (out->size() < most) {
        const size_t done = out->size();
        const size_t room = std::min(READ_TO_END_PIECE, most - done);
        out->resize(done + room);
        ssize_t got = 0;
        do {
            got = read_call(descriptor, &(*out)[done], room);
        } while (got < 0 && errno == EINTR);
        out->resize(done + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got <= 0) {
            // Bytes read before a failure stay in out.
            return got == 0;
        }
    }
    return true;
}
