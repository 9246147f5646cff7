// Loading speed: load_document on generated text held by the fake platform in memory, in bytes
// per second, next to a plain memchr loop that counts the line feeds of the same data. The
// ratio of the two is the figure to quote. Run a release build:
//   loader_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "document/document.h"
#include "tests/support/fake_platform.h"

namespace {

const char16_t *const PATH = u"C:\\bench\\data.txt";

enum class Kind { ProseCrLf, ProseLf, Columns80, OneLongLine, Tabs };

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
    }
    return "?";
}

void add_word(std::string &out, std::mt19937 &rng, int length) {
    for (int i = 0; i < length; ++i) {
        out += static_cast<char>('a' + rng() % 26);
    }
}

// Text of exactly size bytes, the same for the same kind and size.
std::string generate(Kind kind, size_t size) {
    std::mt19937 rng(7);
    std::string out;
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
        }
    }
    out.resize(size);
    return out;
}

// The data of the benchmark being run; each kind and size is made once, when first asked for.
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

void load(benchmark::State &state, Kind kind, size_t size) {
    const std::string &data = data_for(kind, size);
    fake::reset();
    fake::add_file(PATH, "");
    fake::File &file = fake::platform.files[PATH];
    file.shared_contents = &data;
    file.reported_size = data.size();
    for (auto _ : state) {
        if (!load_document(PATH) || document.line_count < 1) {
            state.SkipWithError("load failed");
            break;
        }
        state.PauseTiming();
        state.counters["lines"] = document.line_count;
        free_document();
        fake::platform.calls.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    fake::reset();
}

void memchr_line_feeds(benchmark::State &state, Kind kind, size_t size) {
    const std::string &data = data_for(kind, size);
    for (auto _ : state) {
        const char *p = data.data();
        const char *const end = p + data.size();
        size_t count = 0;
        while ((p = static_cast<const char *>(std::memchr(p, '\n', end - p))) != nullptr) {
            ++count;
            ++p;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

} // namespace

int main(int argc, char **argv) {
    const Kind kinds[] = {Kind::ProseCrLf, Kind::ProseLf, Kind::Columns80, Kind::OneLongLine,
                          Kind::Tabs};
    const size_t mib = 1024 * 1024;
    const size_t sizes[] = {1 * mib, 64 * mib, 256 * mib};
    for (Kind kind : kinds) {
        for (size_t size : sizes) {
            const std::string suffix =
                std::string(kind_name(kind)) + "/" + std::to_string(size / mib) + "MiB";
            auto *loading =
                benchmark::RegisterBenchmark(("load/" + suffix).c_str(), load, kind, size);
            auto *reference = benchmark::RegisterBenchmark(("memchr_lf/" + suffix).c_str(),
                                                           memchr_line_feeds, kind, size);
            for (auto *bench : {loading, reference}) {
                bench->Unit(benchmark::kMillisecond)->UseRealTime();
                if (size >= 256 * mib) {
                    bench->Iterations(3);
                } else {
                    bench->MinTime(0.5);
                }
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
