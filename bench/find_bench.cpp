// How fast the find line's search runs over a big file, against ripgrep's count of the same
// query in the same file from the page cache: the search alone, in the viewer's document, on
// all the workers the native program uses and on one, as the Windows executable and the page
// run it. See README.md here.
//
//     find_bench [--size-mib=N] [--rounds=N] [--rg=PATH]
//     find_bench --write-files=FOLDER [--size-mib=N]   # prose.txt and worst.txt alone
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "document/search.h"
#include "tests/support/document_text.h"
#include "tests/support/fake_platform.h"
#include "viewer/find.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's order stays. Needs at least one value; of five it returns
// the third, of four the upper of the middle two.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CR LF lines of 3 to 14 short English words, none of them holding q, x, z or j, and a last
// line that holds the three queries' only matches.
const char LAST_LINE[] = "and at the end zyxquj then antlers and RaMpArTs\r\n";

// The same seed gives the same file for a given size, so runs can be compared. The size must
// exceed LAST_LINE by at least the two bytes of a line end; main's minimum of 1 MiB sees to that.
std::string prose(size_t size) {
    static const char *const words[] = {
        "the",  "of",    "and",   "a",     "to",     "in",   "is",   "you",   "that",   "it",
        "he",   "was",   "for",   "on",    "are",    "as",   "with", "his",   "they",   "at",
        "be",   "this",  "have",  "from",  "or",     "one",  "had",  "by",    "word",   "but",
        "not",  "what",  "all",   "were",  "we",     "when", "your", "can",   "said",   "there",
        "use",  "an",    "each",  "which", "she",    "do",   "how",  "their", "if",     "will",
        "up",   "other", "about", "out",   "many",   "then", "them", "these", "so",     "some",
        "her",  "would", "make",  "like",  "him",    "into", "time", "has",   "look",   "two",
        "more", "write", "go",    "see",   "number", "no",   "way",  "could", "people", "my",
        "than", "first", "water", "been",  "call",   "who",  "oil",  "its",   "now",    "find",
        "long", "down",  "day",   "did",   "get",    "come", "made", "may",   "part",   "over"};
    std::mt19937 rng(7);
    std::string out;
    out.reserve(size);
    // sizeof counts the terminating zero, so the last line is 49 bytes long and the body is what
    // remains.
    const size_t body = size - (sizeof LAST_LINE - 1);
    while (out.size() < body) {
        const int count = 3 + static_cast<int>(rng() % 12);
        for (int k = 0; k < count; ++k) {
            out += words[rng() % (sizeof words / sizeof words[0])];
            out += k + 1 < count ? " " : "\r\n";
        }
    }
    // The loop ends on a whole line, usually past body, and the cut may land inside a word.
    // Overwriting the last two bytes with CR LF makes LAST_LINE start a line of its own.
    out.resize(body);
    out.replace(body - 2, 2, "\r\n");
    out += LAST_LINE;
    return out;
}

// 256 MiB of 'a' in lines of 79 and a LF.
std::string worst(size_t size) {
    std::string out(size, 'a');
    for (size_t at = 79; at < size; at += 80) {
        out[at] = '\n';
    }
    return out;
}

// Widens each char to one UTF-16 unit, which is right for ASCII queries only. The query has to fit
// in FindLine's array, as nothing here checks its length.
SearchPattern pattern_of(const char *query) {
    FindLine find{};
    for (; query[find.length] != 0; ++find.length) {
        find.query[find.length] = static_cast<char16_t>(query[find.length]);
    }
    return query_pattern(find);
}

// The medians of one query's searches, and the place where the match starts, or NO_MATCH.
struct Timed {
    double all_workers_ms;
    double one_worker_ms;
    uint32_t found;
};

// Times the query twice over the same text, first on all processors and then on one worker, with a
// fresh platform and document each time so that neither run inherits anything from the other.
// Loading the text and building the pattern stay outside the clock.
Timed time_search(const std::string &text, const char *query, int rounds) {
    Timed timed{};
    // 0 stands for all processors, 1 for a single worker.
    for (int workers : {0, 1}) {
        fake::Platform platform;
        platform.workers = workers == 0 ? static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) : 1;
        Document document{};
        document.platform = &platform;
        if (!fake::set_document_text(document, text)) {
            std::fprintf(stderr, "find_bench: no memory for the text\n");
            std::exit(1);
        }
        const SearchPattern pattern = pattern_of(query);
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round) {
            const Clock::time_point start = Clock::now();
            // Each round starts at 0, and the prose matches lie in the last line, so a search has
            // to cross nearly the whole text.
            timed.found = find_next(document, pattern, 0);
            times.push_back(milliseconds_since(start));
        }
        (workers == 0 ? timed.all_workers_ms : timed.one_worker_ms) = median(times);
        free_document(document);
    }
    return timed;
}

// ripgrep's count of the query in the file, from its start to its exit. Started with
// posix_spawn, which does not copy this process's page tables (it holds both big texts): a
// fork would make every start of rg several milliseconds slower.
double time_rg(const std::string &rg, const std::string &path, const char *query, bool ignore_case,
               int rounds) {
    // -F takes the query as literal text and -c prints only the number of matching lines, which
    // keeps the cost of output out of the comparison.
    std::vector<std::string> words = {rg, "-F"};
    if (ignore_case) {
        words.push_back("-i");
    }
    words.insert(words.end(), {"-c", query, path});
    // posix_spawnp wants a null-terminated array of writable strings. The pointers lead into
    // words, so words must not change from here on.
    std::vector<char *> arguments;
    for (std::string &word : words) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the child's standard output, descriptor 1, to /dev/null, so that its counts don't mix
    // with the table.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<double> times;
    // One round more than asked for, because the first isn't counted.
    for (int round = 0; round < rounds + 1; ++round) {
        const Clock::time_point start = Clock::now();
        pid_t child = 0;
        int status = 0;
        // The wait is part of the measured time. ripgrep exits with 0 for a match, 1 for none and
        // 2 for an error, so 1 has to pass: the worst case finds nothing.
        if (posix_spawnp(&child, rg.c_str(), &actions, nullptr, arguments.data(), environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
            std::fprintf(stderr, "find_bench: %s did not run\n", rg.c_str());
            std::exit(1);
        }
        if (round > 0) { // the first warms the page cache
            times.push_back(milliseconds_since(start));
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return median(times);
}

// Ends the program when the text can't be written whole. The result of fclose counts too, since
// buffered bytes may reach the file only then.
void write_file(const std::string &path, const std::string &text) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "find_bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char **argv) {
    double size_mib = 256;
    double rounds = 5;
    std::string rg = "rg";
    const char *write_only = nullptr; // the folder to write the two files into, and no more
    // Takes out the two flags with text values, which take_number_flag can't read. The last
    // argument fills the gap and i steps back, so that the moved argument is looked at as well;
    // the order of the arguments doesn't matter afterwards.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rg=", 5) == 0) {
            rg = argv[i] + 5;
            argv[i--] = argv[--argc];
        } else if (std::strncmp(argv[i], "--write-files=", 14) == 0) {
            write_only = argv[i] + 14;
            argv[i--] = argv[--argc];
        }
    }
    // The minimum of 1 keeps the prose longer than its last line and gives median at least one
    // value. An argument still left after both calls is unknown and brings up the usage text.
    if (!bench::take_number_flag(&argc, argv, "--size-mib=", 1, &size_mib) ||
        !bench::take_number_flag(&argc, argv, "--rounds=", 1, &rounds) || argc > 1) {
        std::fprintf(stderr, "usage: find_bench [--size-mib=N] [--rounds=N] [--rg=PATH]\n"
                             "       find_bench --write-files=FOLDER [--size-mib=N]\n");
        return 2;
    }
    // A fraction is allowed: 1.5 gives 1572864 bytes.
    const size_t size = static_cast<size_t>(size_mib * bench::MIB);
    if (write_only != nullptr) {
        write_file(std::string(write_only) + "/prose.txt", prose(size));
        write_file(std::string(write_only) + "/worst.txt", worst(size));
        return 0;
    }
    // An array and not a pointer to a literal, because mkdtemp writes the folder's real name over
    // the X's.
    char folder[] = "/tmp/find_bench.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("find_bench: mkdtemp");
        return 1;
    }
    const std::string prose_path = std::string(folder) + "/prose.txt";
    const std::string worst_path = std::string(folder) + "/worst.txt";
    const std::string prose_text = prose(size);
    write_file(prose_path, prose_text);
    const std::string worst_text = worst(size);
    write_file(worst_path, worst_text);
    // No b occurs in the worst text, so this never matches. A line of 79 a's holds 17 stretches of
    // 63 characters, and each agrees with the query in all but its last character.
    const std::string a62b = std::string(62, 'a') + "b";

    // One row of the table. The text and path are pointers, so the 256 MiB strings aren't copied;
    // found says whether a match is expected.
    struct Case {
        const char *name;
        const std::string *text;
        const std::string *path;
        std::string query;
        bool ignore_case;
        bool found;
    };
    // The prose cases must come before the worst one, whose extra line divides by the slowest
    // prose times gathered up to then.
    const Case cases[] = {
        {"rare letters", &prose_text, &prose_path, "zyxquj", false, true},
        {"common letters", &prose_text, &prose_path, "antlers", false, true},
        {"either case", &prose_text, &prose_path, "ramparts", true, true},
        {"worst: 62 a, b", &worst_text, &worst_path, a62b, false, false},
    };
    // Drops a fraction: 2.5 rounds become 2.
    const int n = static_cast<int>(rounds);
    std::printf("%.0f MiB, medians of %d rounds, the page cache warm; rg -F -c (-i) of the same "
                "file\n",
                size_mib, n);
    std::printf("%-16s %10s %10s %10s %12s %12s\n", "case", "rg_ms", "all_ms", "one_ms", "all/rg",
                "one/rg");
    double prose_all = 0;
    double prose_one = 0;
    for (const Case &c : cases) {
        const Timed timed = time_search(*c.text, c.query.c_str(), n);
        const bool found = timed.found != NO_MATCH;
        // A wrong result would make the times worthless, so the place is checked too. The match
        // must start where the query stands in LAST_LINE: zyxquj is at offset 15 of its 49 bytes,
        // so at size - 34. The search for ramparts uses the line's own spelling, because
        // std::string::find minds the case.
        if (found != c.found ||
            (found && timed.found !=
                          c.text->size() - (sizeof LAST_LINE - 1) +
                              std::string(LAST_LINE).find(c.ignore_case ? "RaMpArTs" : c.query))) {
            std::fprintf(stderr, "find_bench: %s: the search found the wrong place\n", c.name);
            return 1;
        }
        const double rg_ms = time_rg(rg, *c.path, c.query.c_str(), c.ignore_case, n);
        std::printf("%-16s %10.1f %10.1f %10.1f %12.2f %12.2f\n", c.name, rg_ms,
                    timed.all_workers_ms, timed.one_worker_ms, timed.all_workers_ms / rg_ms,
                    timed.one_worker_ms / rg_ms);
        // Keeps the slowest prose time for each number of workers; the worst case is then shown as
        // a multiple of it.
        if (c.text == &prose_text) {
            prose_all = std::max(prose_all, timed.all_workers_ms);
            prose_one = std::max(prose_one, timed.one_worker_ms);
        } else {
            std::printf("%-16s %10s %10.2f %10.2f   (worst / slowest prose case)\n", "", "",
                        timed.all_workers_ms / prose_all, timed.one_worker_ms / prose_one);
        }
    }
    // The files go first, since rmdir removes only an empty folder.
    std::remove(prose_path.c_str());
    std::remove(worst_path.c_str());
    rmdir(folder);
    return 0;
}
