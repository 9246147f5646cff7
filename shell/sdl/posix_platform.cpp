// The native program's seam on POSIX: files, memory and threads. Each function is the system
// call, or the few calls, it stands for.
#include "shell/sdl/posix_platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "document/document.h"
#include "shell/sdl/read_to_end.h"
#include "shell/sdl/report.h"
#include "shell/shared/byte_paths.h"
#include "shell/shared/workers.h"

namespace {

// Blocks of a load from this size on are mapped pages of their own, given back whole on release.
// They are left in the system's page size: huge pages are fewer faults, but each must be a free
// 2 MiB stretch of memory, and a virtual machine hands such stretches back to its host while
// they lie free, so that touching them again is slow. 256 MiB on fifteen threads right after
// ten idle seconds: 85 to 95 ms in huge pages, 20 to 25 ms in 4 KiB pages, as long as with no
// idle time before.
constexpr size_t BIG_BLOCK = size_t{1} << 20;

// A file of the command line from this size on is read while the window is made (read_early).
constexpr off_t EARLY_READ_BYTES = off_t{1} << 20;

// Every block starts with its size, so that a release knows how it was had.
constexpr size_t HEADER = 64;

} // namespace

namespace {

// The answer of a read that runs on a thread of its own, for the thread that waits for it.
struct ReadResult {
    std::mutex lock;
    std::condition_variable signal;
    bool done = false;
    bool read = false; // what read_file answered
    uint32_t got = 0;

    void wait() {
        std::unique_lock<std::mutex> held(lock);
        signal.wait(held, [this] { return done; });
    }
};

// The file of the command line, read while the window is made (read_early).
struct EarlyRead {
    std::u16string path;
    FileHandle file;
    uint32_t size;
    void *block;                        // size + 1 bytes, the file read into it
    bool opened = false;                // by the load, which then takes the block
    bool block_taken = false;           // by the load's allocation
    std::shared_ptr<ReadResult> result; // shared with the thread that reads
};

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

// The stretch of the block that a piece reads at a time, and the page that one fault fills. The
// stretches are aligned as huge pages would be, so that where the system gives the block huge
// pages no two threads fault the same one.
constexpr uintptr_t STRETCH = uintptr_t{2} << 20;
constexpr uint32_t PAGE = 4096;

// Where the first stretch after `at` of the block begins, as an offset from `into`.
uint32_t next_stretch(const char *into, uint32_t at) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(into) + at;
    return at + static_cast<uint32_t>(STRETCH - address % STRETCH);
}

// Reads the piece up to its end, over short reads and EINTR; stops early where the file ends. It
// goes a stretch at a time and writes a byte into each of its pages before the read fills them:
// a page faulted in from here costs a fraction of the same fault taken inside the read, and the
// read then fills pages that are in the cache. (256 MiB on fifteen threads: 36 to 50 ms with the
// faults inside the read, 21 to 28 ms with them here.)
void read_piece(ReadPiece &piece) {
    while (piece.done < piece.bytes) {
        const uint32_t at = piece.from + piece.done;
        const uint32_t end = std::min(piece.from + piece.bytes, next_stretch(piece.into, at));
        for (uint32_t page = at; page < end; page = (page | (PAGE - 1)) + 1) {
            piece.into[page] = 0;
        }
        for (uint32_t done = at; done < end;) {
            const ssize_t got = pread(piece.descriptor, piece.into + done, end - done, off_t{done});
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                piece.failed = got < 0;
                piece.error = got < 0 ? errno : 0;
                return; // 0: the file shrank after its size was taken
            }
            done += static_cast<uint32_t>(got);
            piece.done += static_cast<uint32_t>(got);
        }
    }
}

void read_piece_work(void *pieces, int index) {
    read_piece(static_cast<ReadPiece *>(pieces)[index]);
}

// A big file is read in this many bytes or more per piece, the pieces at once on several
// threads: most of a read's time goes into the fresh pages that the kernel clears and fills,
// and on several processors that goes several times as fast. The pieces end where stretches
// do.
constexpr uint32_t READ_PIECE_BYTES = 8u << 20;
constexpr int MOST_READ_PIECES = 16;

} // namespace

class PosixPlatform final : public Platform {
  public:
    void *allocate(size_t bytes) override {
        if (early_ != nullptr && early_->opened && !early_->block_taken &&
            bytes == size_t{early_->size} + 1) {
            early_->block_taken = true; // the file's bytes are in it, or on their way
            return early_->block;
        }
        void *block = nullptr;
        if (bytes + HEADER >= BIG_BLOCK) {
            block = mmap(nullptr, bytes + HEADER, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED) {
                return nullptr;
            }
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
        if (early_ != nullptr && !early_->opened && early_->path == path) {
            early_->opened = true; // the file of the command line, its read under way or done
            *file = early_->file;
            return true;
        }
        return open_regular_file(path, file, true);
    }

    // Opens the file of the command line and reads it on a thread of its own while the window
    // is made; the viewer's load of the same path then finds it open, its block read or being
    // read. A small file is left to the load, which reads it in less time than a thread takes
    // to start, and so is anything out of the ordinary (a file that cannot be opened, a too big
    // one, no memory): the load tells of it.
    void read_early(const char16_t *path) {
        FileHandle file = nullptr;
        if (early_ != nullptr || !open_regular_file(path, &file, false)) {
            return;
        }
        struct stat status;
        void *block = nullptr;
        if (fstat(opened(file).descriptor, &status) == 0 && status.st_size >= EARLY_READ_BYTES &&
            static_cast<uint64_t>(status.st_size) <= MAX_FILE_SIZE) {
            block = allocate(static_cast<size_t>(status.st_size) + 1);
        }
        if (block == nullptr) {
            close_file(file);
            return;
        }
        const uint32_t size = static_cast<uint32_t>(status.st_size);
        const auto result = std::make_shared<ReadResult>();
        try {
            std::thread([this, file, block, size, result] {
                uint32_t got = 0;
                const bool read = read_file_now(file, block, size, &got);
                const std::lock_guard<std::mutex> held(result->lock);
                result->read = read;
                result->got = got;
                result->done = true;
                result->signal.notify_all();
            }).detach();
        } catch (const std::system_error &) {
            release(block); // no thread: the load reads the file itself
            close_file(file);
            return;
        }
        early_.reset(new EarlyRead{path, file, size, block, false, false, result});
    }

    bool file_size(FileHandle file, uint64_t *size) override {
        if (is_early(file)) {
            *size = early_->size; // the size its block was made for
            return true;
        }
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
        if (is_early(file)) {
            ReadResult &result = *early_->result;
            result.wait();
            if (early_->block_taken && into == early_->block) {
                *bytes_read = std::min(result.got, bytes);
                return result.read;
            }
        }
        return read_file_now(file, into, bytes, bytes_read);
    }

    void close_file(FileHandle file) override {
        if (is_early(file)) {
            early_->result->wait(); // the descriptor and the block stay until the read has ended
            if (!early_->block_taken) {
                release(early_->block);
            }
            early_.reset();
        }
        close(opened(file).descriptor);
        delete &opened(file);
    }

    char16_t path_separator() override {
        return u'/';
    }

  private:
    // Opens the file as open_file does; a failure is reported when `report` is set.
    bool open_regular_file(const char16_t *path, FileHandle *file, bool report) {
        std::string name;
        if (!bytes_from_utf16(path, &name)) {
            return false;
        }
        const int descriptor = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (descriptor < 0) {
            if (report) {
                report_file(name, std::strerror(errno));
            }
            return false;
        }
        // Only a regular file is read: a directory, FIFO, device or socket fails as a missing file.
        struct stat status;
        const bool status_known = fstat(descriptor, &status) == 0;
        if (!status_known || !S_ISREG(status.st_mode)) {
            if (report) {
                report_file(name, !status_known             ? std::strerror(errno)
                                  : S_ISDIR(status.st_mode) ? std::strerror(EISDIR)
                                                            : "not a regular file");
            }
            close(descriptor);
            return false;
        }
        *file = new OpenFile{descriptor, name, false, {}};
        return true;
    }

    // The file opened by read_early, once the load has opened it.
    bool is_early(FileHandle file) const {
        return early_ != nullptr && early_->opened && early_->file == file;
    }

    // Reads the file into the block, in pieces at once on several threads.
    bool read_file_now(FileHandle file, void *into, uint32_t bytes, uint32_t *bytes_read) {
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
        char *const block = static_cast<char *>(into);
        uint32_t from = 0;
        for (int k = 0; k < count; ++k) {
            const uint32_t share = static_cast<uint32_t>(uint64_t{bytes} * (k + 1) / count);
            const uint32_t to = k + 1 < count ? std::min(bytes, next_stretch(block, share)) : bytes;
            pieces[k] = ReadPiece{open.descriptor, block, from, to - from, 0, false, 0};
            from = to;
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

    std::unique_ptr<EarlyRead> early_; // until the load of its file has closed it
};

namespace {

// Never destroyed: the thread of an early read may still use it while the program ends (when
// no window can be had).
PosixPlatform &the_platform() {
    static PosixPlatform &platform = *new PosixPlatform;
    return platform;
}

} // namespace

Platform &posix_platform() {
    return the_platform();
}

void read_early(const char16_t *path) {
    the_platform().read_early(path);
}
