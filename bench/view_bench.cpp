// Redraw cost: one refresh_view(viewer) and draw(viewer) of the 30 lines at the top, the middle
// and the end of a big file of each kind, loaded once through the fake platform into a viewer of
// the benchmark's own: the text view, the title bar and the scroller drawn and the whole window
// copied into the screen buffer. Against present(canvas, screen, WHOLE_WINDOW), that copy alone,
// measured in the same run. The figure to quote is refresh / present for every case; after the
// runs the program prints them as a table ("kind size position top_line refresh_us present_us
// ratio"). Run a release build:
//   view_bench [--benchmark_filter=...] [--memory_limit_gib=N]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/ratio_report.h"
#include "document/document.h"
#include "viewer/scroll.h"
#include "render/canvas.h"
#include "tests/support/fake_platform.h"
#include "base/layout.h"
#include "viewer/viewer.h"

namespace {

using bench::Kind;
using bench::MIB;

enum class Position { Top, Middle, End };

const Position ALL_POSITIONS[] = {Position::Top, Position::Middle, Position::End};

const char *position_name(Position position) {
    switch (position) {
    case Position::Top:
        return "top";
    case Position::Middle:
        return "middle";
    case Position::End:
        return "end";
    }
    return "?";
}

// The viewer that every case draws, its frame drawn once.
Viewer &bench_viewer() {
    static const std::unique_ptr<Viewer> viewer = [] {
        std::unique_ptr<Viewer> made = make_viewer(bench::platform());
        handle(*made, Event{Event::Start});
        draw(*made);
        return made;
    }();
    return *viewer;
}

int32_t top_line_for(const Viewer &viewer, Position position) {
    const int32_t last = std::max<int32_t>(0, viewer.document.line_count - 30);
    switch (position) {
    case Position::Top:
        return 0;
    case Position::Middle:
        return last / 2;
    case Position::End:
        return last;
    }
    return 0;
}

// Loads the data of this kind and size unless the document holds it already; false when the
// load fails (it is then not tried again for the other positions).
bool ensure_loaded(Kind kind, size_t size) {
    static bool tried = false;
    static bool loaded = false;
    static Kind loaded_kind;
    static size_t loaded_size = 0;
    if (tried && loaded_kind == kind && loaded_size == size) {
        return loaded;
    }
    Viewer &viewer = bench_viewer();
    free_viewer(viewer); // the document held so far
    bench::release_free_memory();
    tried = true;
    loaded_kind = kind;
    loaded_size = size;
    const std::string &data = bench::data_for(kind, size);
    bench::install_file(data);
    // The viewer's own second step of opening a file: the load, and the view set to its text.
    Event load{Event::Load};
    load.path = bench::DATA_PATH;
    handle(viewer, load);
    loaded = viewer.document.line_count >= 1;
    return loaded;
}

// The median of many copies of the whole canvas, timed right after a case's redraws: the
// floor of that case, taken at the same moment, since the machine's speed drifts.
double present_seconds_now(Viewer &viewer) {
    std::vector<double> times;
    for (int i = 0; i < 301; ++i) {
        const auto start = std::chrono::steady_clock::now();
        present(viewer.canvas, viewer.screen, WHOLE_WINDOW);
        benchmark::ClobberMemory();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + 150, times.end());
    return times[150];
}

void refresh(benchmark::State &state, Kind kind, size_t size, Position position) {
    if (!ensure_loaded(kind, size)) {
        state.SkipWithError("load failed");
        return;
    }
    Viewer &viewer = bench_viewer();
    viewer.scroll.top_line = top_line_for(viewer, position);
    for (auto _ : state) {
        refresh_view(viewer);
        draw(viewer);
        benchmark::ClobberMemory();
    }
    state.counters["top_line"] = viewer.scroll.top_line;
    state.counters["lines"] = viewer.document.line_count;
    state.counters["present_s"] = present_seconds_now(viewer);
}

void present_whole(benchmark::State &state) {
    Viewer &viewer = bench_viewer();
    for (auto _ : state) {
        present(viewer.canvas, viewer.screen, WHOLE_WINDOW);
        benchmark::ClobberMemory();
    }
}

std::string case_name(Kind kind, size_t size, Position position) {
    return std::string(bench::kind_name(kind)) + "/" + std::to_string(size / MIB) + "MiB/" +
           position_name(position);
}

void print_table(const bench::RatioReporter &report, const std::vector<Kind> &kinds, size_t size) {
    std::string why_present;
    const double present_s = report.seconds("present_whole", &why_present);
    std::vector<std::string> notes;
    if (present_s < 0) {
        notes.push_back("present_whole: " + why_present);
    }
    std::printf("\n%-14s %8s %-8s %10s %11s %11s %7s\n", "kind", "size", "position", "top_line",
                "refresh_us", "present_us", "ratio");
    for (Kind kind : kinds) {
        for (Position position : ALL_POSITIONS) {
            const std::string name = "refresh/" + case_name(kind, size, position);
            std::string why;
            const double refresh_s = report.seconds(name, &why);
            if (why == "not run") {
                continue; // left out by the filter
            }
            if (!why.empty()) {
                notes.push_back(name + ": " + why);
            }
            const double top = report.counter(name, "top_line");
            const double case_present_s = report.counter(name, "present_s");
            const double floor_s = case_present_s > 0 ? case_present_s : present_s;
            std::printf("%-14s %5zuMiB %-8s %10s %11s %11s %7s\n", bench::kind_name(kind),
                        size / MIB, position_name(position),
                        top < 0 ? "-" : std::to_string(static_cast<int64_t>(top)).c_str(),
                        bench::time_cell(refresh_s, 1e-6).c_str(),
                        bench::time_cell(floor_s, 1e-6).c_str(),
                        bench::ratio_cell(refresh_s, floor_s).c_str());
        }
    }
    for (const std::string &note : notes) {
        std::printf("note: %s\n", note.c_str());
    }
}

} // namespace

int main(int argc, char **argv) {
    if (!bench::apply_memory_limit(&argc, argv)) {
        return 1;
    }
    const std::vector<Kind> kinds(std::begin(bench::ALL_KINDS), std::end(bench::ALL_KINDS));
    const size_t size = 256 * MIB;
    benchmark::RegisterBenchmark("present_whole", present_whole)->Unit(benchmark::kMicrosecond);
    for (Kind kind : kinds) {
        for (Position position : ALL_POSITIONS) {
            benchmark::RegisterBenchmark(("refresh/" + case_name(kind, size, position)).c_str(),
                                         refresh, kind, size, position)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::RatioReporter report;
    benchmark::RunSpecifiedBenchmarks(&report);
    print_table(report, kinds, size);
    benchmark::Shutdown();
    free_viewer(bench_viewer());
    return 0;
}
