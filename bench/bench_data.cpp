/*
 * Makes the benchmarks' texts, serves them through one shared fake platform and reads the
 * benchmarks' own flags. A benchmark takes its text from data_for, which calls generate only when
 * the kind or size differs from the last request, and passes it to install_file, after which a
 * loader can open it at DATA_PATH. The text and the platform are function-local statics shared by
 * all callers, so a new request or install replaces what earlier ones saw. The flag functions edit
 * argc and argv in place and leave the other arguments for whoever parses them next.
 */
#include "bench/bench_data.h"

#include <sys/resource.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "tests/support/fake_platform.h"

namespace bench {

const char16_t *const DATA_PATH = u"C:\\bench\\data.txt";

namespace {

void add_word(std::string &out, std::mt19937 &rng, int length) {
    for (int i = 0; i < length; ++i) {
        out += static_cast<char>('a' + rng() % 26);
    }
}

// Builds the text piece by piece until it is at least size bytes long, then cuts it to exactly
// size. The cut can fall inside a word or between a CR and its LF.
std::string generate(Kind kind, size_t size) {
    if (kind == Kind::CrOnly || kind == Kind::LfOnly) {
        return std::string(size, kind == Kind::CrOnly ? '\r' : '\n');
    }
    // A fixed seed, and plain remainders instead of the library's distributions, whose results
    // differ between standard libraries, keep the bytes the same everywhere.
    std::mt19937 rng(7);
    std::string out;
    // The spare 256 bytes hold the last piece's overshoot, so the string never grows again: the
    // longest, a prose line with an empty one after it, ends at most 121 bytes past size.
    out.reserve(size + 256);
    while (out.size() < size) {
        switch (kind) {
        case Kind::ProseCrLf:
        case Kind::ProseLf: {
            // Lines of 20 to 109 characters, some wrapping at 80, and now and then an empty one.
            const size_t end = out.size() + 20 + rng() % 90;
            while (out.size() < end) {
                add_word(out, rng, 1 + static_cast<int>(rng() % 9));
                out += ' ';
            }
            out += kind == Kind::ProseCrLf ? "\r\n" : "\n";
            if (rng() % 8 == 0) {
                out += kind == Kind::ProseCrLf ? "\r\n" : "\n";
            }
            break;
        }
        case Kind::Columns80:
            for (int i = 0; i < 80; ++i) {
                // 0x21 to 0x7E, the printable ASCII characters without the space, so a row offers
                // no blank to break at.
                out += static_cast<char>(0x21 + rng() % 94);
            }
            out += '\n';
            break;
        case Kind::OneLongLine:
            add_word(out, rng, 1 + static_cast<int>(rng() % 9));
            out += ' ';
            break;
        case Kind::Tabs: {
            const int fields = 3 + static_cast<int>(rng() % 6);
            for (int f = 0; f < fields; ++f) {
                add_word(out, rng, 1 + static_cast<int>(rng() % 12));
                out += '\t';
            }
            out += '\n';
            break;
        }
        // Both returned before the loop; they stand here so that the switch names every kind.
        case Kind::CrOnly:
        case Kind::LfOnly:
            break;
        }
    }
    out.resize(size);
    return out;
}

} // namespace

const char *kind_name(Kind kind) {
    switch (kind) {
    case Kind::ProseCrLf:
        return "prose_crlf";
    case Kind::ProseLf:
        return "prose_lf";
    case Kind::Columns80:
        return "columns_80";
    case Kind::OneLongLine:
        return "one_long_line";
    case Kind::Tabs:
        return "tabs";
    case Kind::CrOnly:
        return "cr_only";
    case Kind::LfOnly:
        return "lf_only";
    }
    return "?";
}

// The reference stays valid, but the text behind it changes with the next call for another kind or
// size, so finish with one text before asking for the next.
const std::string &data_for(Kind kind, size_t size) {
    static std::string data;
    static Kind data_kind;
    if (data.size() != size || data_kind != kind) {
        data = std::string(); // release the old data before making the new
        data = generate(kind, size);
        data_kind = kind;
    }
    return data;
}

fake::Platform &platform() {
    static fake::Platform platform;
    return platform;
}

// The reset also drops settings such as the number of workers, so set those after this call.
void install_file(const std::string &data) {
    platform() = fake::Platform{};
    fake::File &file = platform().add_file(DATA_PATH, "");
    file.shared_contents = &data;
    // The file's own contents are the empty string, so its size has to be given separately.
    file.reported_size = data.size();
}

void release_free_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Arguments that don't match move down over the ones taken out; kept never passes i, so no unread
// argument is overwritten. On failure *argc keeps its old value, though some arguments may already
// have moved.
bool take_number_flag(int *argc, char **argv, const char *flag, double least, double *value) {
    const size_t length = std::strlen(flag);
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], flag, length) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        char *end = nullptr;
        const double number = std::strtod(argv[i] + length, &end);
        // Refuses an empty number, as in "--workers=", trailing characters, as in "4x", and a
        // value below least.
        if (end == argv[i] + length || *end != 0 || number < least) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return false;
        }
        *value = number;
    }
    *argc = kept;
    return true;
}

bool apply_memory_limit(int *argc, char **argv) {
    double gib = 10;
    if (!take_number_flag(argc, argv, "--memory_limit_gib=", 0, &gib)) {
        return false;
    }
    if (gib > 0) {
        rlimit limit;
        // Reads the present limits first so that the hard limit is passed back unchanged; only the
        // soft one is set, 10737418240 bytes for the default of 10.
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = static_cast<rlim_t>(gib * 1024 * 1024 * 1024);
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            std::perror("setrlimit");
            return false;
        }
        std::fprintf(stderr, "address space limited to %g GiB (--memory_limit_gib=0 lifts it)\n",
                     gib);
    }
    return true;
}

} // namespace bench
