// The native program's seam on POSIX: files, memory and threads. Each function is the system
// call, or the few calls, it stands for.
#include "shell/sdl/posix_platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "shell/sdl/read_to_end.h"
#include "shell/sdl/report.h"
#include "shell/shared/byte_paths.h"
#include "shell/shared/workers.h"

namespace {

// Blocks of a load from this size on come from the system's pages, in huge pages where it
// can: reading a big file into them faults in a fraction of the pages.
constexpr size_t BIG_BLOCK = size_t{1} << 20;

// Every block starts with its size, so that a release knows how it was had.
constexpr size_t HEADER = 64;

} // namespace

namespace {

struct OpenFile {
    int descriptor;
    std::string name; // for the messages
    // A regular file whose size reads as 0 (those of /proc and /sys) is read whole when its
    // size is asked for: its bytes wait here for the read.
    bool read_ahead;
    std::string bytes;
};

OpenFile &opened(FileHandle file) {
    return *static_cast<OpenFile *>(file);
}

} // namespace

namespace {

// One stretch of the file, read where it lies.
struct ReadPiece {
    int descriptor;
    char *into;
    uint32_t from;
    uint32_t bytes;
    uint32_t done; // bytes read
    bool failed;
    int error; // errno of the read that failed
};

// Reads the piece up to its end, over short reads and EINTR; stops early where the file ends.
void read_piece(ReadPiece &piece) {
    while (piece.done < piece.bytes) {
        const ssize_t got = pread(piece.descriptor, piece.into + piece.from + piece.done,
                                  piece.bytes - piece.done, off_t{piece.from} + piece.done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            piece.failed = got < 0;
            piece.error = got < 0 ? errno : 0;
            return; // 0: the file shrank after its size was taken
        }
        piece.done += static_cast<uint32_t>(got);
    }
}

void read_piece_work(void *pieces, int index) {
    read_piece(static_cast<ReadPiece *>(pieces)[index]);
}

// A big file is read in this many bytes or more per piece, the pieces at once on several
// threads: most of a read's time goes into the fresh pages that the kernel clears and fills,
// and on several processors that goes several times as fast (256 MiB: about 70 ms on one
// thread, 25 ms on eight).
constexpr uint32_t READ_PIECE_BYTES = 8u << 20;
constexpr int MOST_READ_PIECES = 8;

} // namespace

class PosixPlatform final : public Platform {
  public:
    void *allocate(size_t bytes) override {
        void *block = nullptr;
        if (bytes + HEADER >= BIG_BLOCK) {
            block = mmap(nullptr, bytes + HEADER, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED) {
                return nullptr;
            }
#ifdef MADV_HUGEPAGE
            madvise(block, bytes + HEADER, MADV_HUGEPAGE);
#endif
        } else {
            block = std::malloc(bytes + HEADER);
            if (block == nullptr) {
                return nullptr;
            }
        }
        *static_cast<size_t *>(block) = bytes;
        return static_cast<char *>(block) + HEADER;
    }

    void release(void *block) override {
        if (block == nullptr) {
            return;
        }
        char *const start = static_cast<char *>(block) - HEADER;
        const size_t bytes = *reinterpret_cast<size_t *>(start);
        if (bytes + HEADER >= BIG_BLOCK) {
            munmap(start, bytes + HEADER);
        } else {
            std::free(start);
        }
    }

    bool open_file(const char16_t *path, FileHandle *file) override {
        std::string name;
        if (!bytes_from_utf16(path, &name)) {
            return false;
        }
        const int descriptor = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (descriptor < 0) {
            report_file(name, std::strerror(errno));
            return false;
        }
        // Only a regular file is read: a directory, FIFO, device or socket fails as a missing file.
        struct stat status;
        if (fstat(descriptor, &status) != 0) {
            report_file(name, std::strerror(errno)); // status holds nothing then
            close(descriptor);
            return false;
        }
        if (!S_ISREG(status.st_mode)) {
            report_file(name,
                        S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file");
            close(descriptor);
            return false;
        }
        *file = new OpenFile{descriptor, name, false, {}};
        return true;
    }

    bool file_size(FileHandle file, uint64_t *size) override {
        OpenFile &open = opened(file);
        struct stat status;
        if (fstat(open.descriptor, &status) != 0 || status.st_size < 0) {
            return false;
        }
        *size = static_cast<uint64_t>(status.st_size);
        if (*size == 0) {
            // One byte past the limit is enough to tell a file that is too big.
            open.read_ahead = true;
            if (!read_to_end(open.descriptor, size_t{MAX_FILE_SIZE} + 1, &open.bytes)) {
                report_file(open.name, std::strerror(errno));
                open.bytes.clear();
            }
            *size = open.bytes.size();
        }
        if (*size > MAX_FILE_SIZE) {
            report_file(open.name, "larger than 256 MiB");
        }
        return true;
    }

    int worker_count() override {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        return online > 0 ? static_cast<int>(online) : 1;
    }

    // Each work item but the first runs on a thread of its own, all at once.
    void run_workers(int count, void (*work)(void *context, int index), void *context) override {
        run_on_threads(count, count, work, context);
    }

    bool read_file(FileHandle file, void *into, uint32_t bytes, uint32_t *bytes_read) override {
        OpenFile &open = opened(file);
        if (open.read_ahead) {
            const uint32_t count =
                static_cast<uint32_t>(std::min<size_t>(bytes, open.bytes.size()));
            std::memcpy(into, open.bytes.data(), count);
            *bytes_read = count;
            return true;
        }
        int count = std::min(worker_count(), MOST_READ_PIECES);
        count = std::max(1, std::min(count, static_cast<int>(bytes / READ_PIECE_BYTES)));
        std::vector<ReadPiece> pieces(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            const uint32_t from = static_cast<uint32_t>(uint64_t{bytes} * k / count);
            const uint32_t to = static_cast<uint32_t>(uint64_t{bytes} * (k + 1) / count);
            pieces[k] =
                ReadPiece{open.descriptor, static_cast<char *>(into), from, to - from, 0, false, 0};
        }
        run_workers(count, read_piece_work, pieces.data());
        // What was read is the stretch from the start up to the first piece that ended early.
        uint32_t done = 0;
        for (const ReadPiece &piece : pieces) {
            done += piece.done;
            if (piece.failed) {
                report_file(open.name, std::strerror(piece.error));
                *bytes_read = done;
                return false;
            }
            if (piece.done < piece.bytes) {
                break;
            }
        }
        *bytes_read = done;
        return true;
    }

    void close_file(FileHandle file) override {
        close(opened(file).descriptor);
        delete &opened(file);
    }

    char16_t path_separator() override {
        return u'/';
    }
};

Platform &posix_platform() {
    static PosixPlatform platform;
    return platform;
}
