// Loading speed: load_document into a viewer of the benchmark's own, on generated text that the
// fake platform holds in memory, next to its floor, the least any loader must do with the same
// data: take a fresh block of size + 1 bytes, copy the data into it (as the fake's read does) and
// count the line feeds with memchr. The figure to quote is load / floor for each kind at 64 and 256
// MiB; after the runs the program prints them as a table ("kind size load_ms floor_ms ratio
// memchr_ms"). memchr_ms is the count alone, without the block and the copy. Every floor runs
// before the first load, on a heap that no load has left memory in. The loads index big data on as
// many threads as the machine has processors, as the native program does, unless --workers=N says
// how many (1: the pass alone on one thread). Run a release build:
//   loader_bench [--benchmark_filter=...] [--memory_limit_gib=N] [--workers=N]
// or bench/loader_ratios.sh for the table alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_data.h"
#include "bench/ratio_report.h"
#include "document/document.h"
#include "tests/support/fake_platform.h"
#include "viewer/viewer.h"

namespace {

using bench::Kind;
using bench::MIB;

int load_workers = 1; // how many threads the loads index on

size_t count_line_feeds(const char *p, size_t size) {
    const char *const end = p + size;
    size_t count = 0;
    while ((p = static_cast<const char *>(std::memchr(p, '\n', end - p))) != nullptr) {
        ++count;
        ++p;
    }
    return count;
}

void load(benchmark::State &state, Kind kind, size_t size) {
    const std::string &data = bench::data_for(kind, size);
    bench::install_file(data);
    bench::platform().workers = load_workers;
    const std::unique_ptr<Viewer> viewer = make_viewer(bench::platform());
    Document &document = viewer->document;
    for (auto _ : state) {
        if (load_document(document, viewer->title_name, bench::DATA_PATH) != Loaded::Text ||
            document.line_count < 1) {
            state.SkipWithError("load failed");
            break;
        }
        state.PauseTiming();
        state.counters["lines"] = document.line_count;
        free_document(document);
        bench::release_free_memory();
        bench::platform().calls.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    free_viewer(*viewer);
    bench::release_free_memory();
}

void fresh_block_floor(benchmark::State &state, Kind kind, size_t size) {
    const std::string &data = bench::data_for(kind, size);
    for (auto _ : state) {
        char *block = static_cast<char *>(std::malloc(size + 1));
        if (block == nullptr) {
            state.SkipWithError("no memory");
            break;
        }
        benchmark::DoNotOptimize(block);
        std::memcpy(block, data.data(), size);
        block[size] = 0;
        benchmark::ClobberMemory();
        const size_t count = count_line_feeds(block, size);
        benchmark::DoNotOptimize(count);
        state.PauseTiming();
        state.counters["line_feeds"] = static_cast<double>(count);
        std::free(block);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void memchr_line_feeds(benchmark::State &state, Kind kind, size_t size) {
    const std::string &data = bench::data_for(kind, size);
    for (auto _ : state) {
        const size_t count = count_line_feeds(data.data(), data.size());
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

std::string case_name(Kind kind, size_t size) {
    return std::string(bench::kind_name(kind)) + "/" + std::to_string(size / MIB) + "MiB";
}

void print_table(const bench::RatioReporter &report, const std::vector<Kind> &kinds,
                 const std::vector<size_t> &sizes) {
    std::vector<std::string> notes;
    std::printf("\n%-14s %8s %10s %10s %7s %10s\n", "kind", "size", "load_ms", "floor_ms", "ratio",
                "memchr_ms");
    for (Kind kind : kinds) {
        for (size_t size : sizes) {
            const std::string name = case_name(kind, size);
            std::string why_load;
            std::string why_floor;
            std::string why_memchr;
            const double load_s = report.seconds("load/" + name, &why_load);
            const double floor_s = report.seconds("floor/" + name, &why_floor);
            const double memchr_s = report.seconds("memchr_lf/" + name, &why_memchr);
            if (why_load == "not run" && why_floor == "not run" && why_memchr == "not run") {
                continue; // left out by the filter
            }
            for (const auto &[what, why] :
                 {std::pair{"load", why_load}, std::pair{"floor", why_floor}}) {
                if (!why.empty() && why != "not run") {
                    notes.push_back(std::string(what) + "/" + name + ": " + why);
                }
            }
            std::printf("%-14s %5zuMiB %10s %10s %7s %10s\n", bench::kind_name(kind), size / MIB,
                        bench::time_cell(load_s, 1e-3).c_str(),
                        bench::time_cell(floor_s, 1e-3).c_str(),
                        bench::ratio_cell(load_s, floor_s).c_str(),
                        bench::time_cell(memchr_s, 1e-3).c_str());
        }
    }
    for (const std::string &note : notes) {
        std::printf("note: %s\n", note.c_str());
    }
}

} // namespace

int main(int argc, char **argv) {
    // By default the loads index on one thread per processor, as the native program does.
    double workers = std::max(1u, std::thread::hardware_concurrency());
    if (!bench::apply_memory_limit(&argc, argv) ||
        !bench::take_number_flag(&argc, argv, "--workers=", 1, &workers)) {
        return 1;
    }
    load_workers = static_cast<int>(std::min(workers, 256.0));
    std::fprintf(stderr, "loads index on up to %d threads (--workers=N)\n", load_workers);
    const std::vector<Kind> kinds(std::begin(bench::ALL_KINDS), std::end(bench::ALL_KINDS));
    const std::vector<size_t> sizes = {1 * MIB, 64 * MIB, 256 * MIB};
    const auto configure = [](benchmark::internal::Benchmark *bench, size_t size) {
        bench->Unit(benchmark::kMillisecond)->UseRealTime();
        if (size >= 256 * MIB) {
            bench->Iterations(3);
        } else {
            bench->MinTime(0.5);
        }
    };
    // Every floor runs before the first load: a load leaves the heap with memory that a later
    // malloc may hand out again without a fault, and the floor's block must be fresh. The data
    // is made again for the loads.
    for (Kind kind : kinds) {
        for (size_t size : sizes) {
            const std::string name = case_name(kind, size);
            configure(benchmark::RegisterBenchmark(("floor/" + name).c_str(), fresh_block_floor,
                                                   kind, size),
                      size);
            configure(benchmark::RegisterBenchmark(("memchr_lf/" + name).c_str(), memchr_line_feeds,
                                                   kind, size),
                      size);
        }
    }
    for (Kind kind : kinds) {
        for (size_t size : sizes) {
            const std::string name = case_name(kind, size);
            configure(benchmark::RegisterBenchmark(("load/" + name).c_str(), load, kind, size),
                      size);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::RatioReporter report;
    benchmark::RunSpecifiedBenchmarks(&report);
    print_table(report, kinds, sizes);
    benchmark::Shutdown();
    return 0;
}
