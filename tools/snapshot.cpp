// Renders the viewer headless: runs the start-up on the headless platform, feeds it a list of input
// events and writes the screen buffer, what the window would show next, as a PNG. The run
// itself is render_events (tools/render_events.h), which the unit tests use as well.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render/canvas.h"
#include "render/font.h"
#include "tools/png_file.h"
#include "tools/render_events.h"

namespace {

const char *const USAGE =
    "usage: snapshot OUTPUT.png [--native] [--arg TEXT]... [EVENT]...\n"
    "       snapshot OUTPUT.png --font-sheet\n"
    "  --arg TEXT       a command-line argument; the start-up loads the file when exactly one\n"
    "                   is given\n"
    "  --native         as the native program shows it: the title's folder part ends at '/'\n"
    "events, run in order after the start-up:\n";

void print_usage() {
    std::fputs(USAGE, stderr);
    std::fputs(snapshot::EVENT_HELP, stderr);
}

// All 256 glyphs on a 16 x 16 grid, glyph g in row g / 16 and column g % 16, each pixel
// enlarged to 4 x 4, black on grey with blue lines between the cells.
bool write_font_sheet(const char *path) {
    const int scale = 4;
    const int pitch = 8 * scale + 4;
    const int size = 16 * pitch + 4;
    std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool line = (x % pitch) < 4 || (y % pitch) < 4;
            uint32_t color = line ? COLOR_BLUE : COLOR_GREY;
            if (!line) {
                const int glyph = (y / pitch) * 16 + x / pitch;
                const int row = (y % pitch - 4) / scale;
                const int column = (x % pitch - 4) / scale;
                if (row < 8 && column < 8 &&
                    ((packed_font.bytes[row * 256 + glyph] >> column) & 1) != 0) {
                    color = COLOR_BLACK;
                }
            }
            uint8_t *out = &rgb[(static_cast<size_t>(y) * size + x) * 3];
            out[0] = static_cast<uint8_t>(color >> 16);
            out[1] = static_cast<uint8_t>(color >> 8);
            out[2] = static_cast<uint8_t>(color);
        }
    }
    return snapshot::write_png(path, size, size, rgb);
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        print_usage();
        return 0;
    }
    if (argc < 2 || argv[1][0] == '-') { // an option where the picture's name belongs
        print_usage();
        return 2;
    }
    const char *output = argv[1];
    if (argc == 3 && std::strcmp(argv[2], "--font-sheet") == 0) {
        return write_font_sheet(output) ? 0 : 1;
    }
    snapshot::Run run;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--native") == 0) {
            run.native = true;
        } else if (std::strcmp(argv[i], "--arg") == 0 && i + 1 < argc) {
            run.arguments.push_back(argv[++i]);
        } else {
            run.events.push_back(argv[i]);
        }
    }
    headless::Platform platform;
    headless::Session session(platform);
    const snapshot::Outcome outcome = snapshot::render_events(run, session);
    if (!outcome.all_read) {
        std::fprintf(stderr, "snapshot: cannot read the event '%s'\n", outcome.unreadable.c_str());
        print_usage();
        return 2;
    }
    if (outcome.ended) {
        std::puts("the viewer ended");
    }
    if (!snapshot::write_png(output, CANVAS_WIDTH, SCREEN_HEIGHT,
                             snapshot::screen_rgb(session.viewer().screen))) {
        std::fprintf(stderr, "snapshot: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
