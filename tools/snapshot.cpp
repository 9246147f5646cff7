// Renders the viewer headless: runs the start-up on the fake platform, feeds it a list of input
// events and writes the screen buffer, what the window would show next, as a PNG.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interaction/input.h"
#include "render/canvas.h"
#include "render/font.h"
#include "shell/viewer.h"
#include "shell/byte_paths.h"
#include "tests/support/fake_platform.h"

namespace {

const char *const USAGE =
    "usage: snapshot OUTPUT.png [--native] [--arg TEXT]... [EVENT]...\n"
    "       snapshot OUTPUT.png --font-sheet\n"
    "  --arg TEXT       a command-line argument; the start-up loads the file when exactly one\n"
    "                   is given\n"
    "  --native         as the native program shows it: the title's folder part ends at '/'\n"
    "events, run in order after the start-up:\n"
    "  key-down:KEY     KEY is Escape, Up, Down, PageUp, PageDown, Home, End or a number\n"
    "  key-up:KEY\n"
    "  press:X,Y        left button down at window position X,Y\n"
    "  move:X,Y         pointer move\n"
    "  release:X,Y      left button up\n"
    "  wheel:DELTA      wheel message with this delta (120 is one notch away from the user)\n"
    "  drop:PATH        a file dropped on the window\n"
    "  activate         an activation change\n"
    "  frames:N         N frames: paint, messages, auto-repeat step\n";

// A path or argument given as bytes: UTF-8 decoded, any other byte kept as a lone unit, as the
// native program takes its command line.
std::u16string widen(const std::string &text) {
    return utf16_from_bytes(text.c_str());
}

bool write_png(const char *path, int width, int height, const std::vector<uint8_t> &rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr) != 0;
}

bool write_screen(const char *path) {
    std::vector<uint8_t> rgb;
    rgb.reserve(sizeof screen_buffer.pixels / 4 * 3);
    for (uint32_t pixel : screen_buffer.pixels) {
        rgb.push_back(static_cast<uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<uint8_t>(pixel));
    }
    return write_png(path, 663, 506, rgb);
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
    return write_png(path, size, size, rgb);
}

int key_code(const std::string &name) {
    static const struct {
        const char *name;
        int code;
    } keys[] = {{"Escape", KEY_ESCAPE},
                {"Up", KEY_UP},
                {"Down", KEY_DOWN},
                {"PageUp", KEY_PAGE_UP},
                {"PageDown", KEY_PAGE_DOWN},
                {"Home", KEY_HOME},
                {"End", KEY_END}};
    for (const auto &key : keys) {
        if (name == key.name) {
            return key.code;
        }
    }
    return std::atoi(name.c_str());
}

bool parse_point(const std::string &text, int16_t *x, int16_t *y) {
    int a = 0;
    int b = 0;
    if (std::sscanf(text.c_str(), "%d,%d", &a, &b) != 2) {
        return false;
    }
    *x = static_cast<int16_t>(a);
    *y = static_cast<int16_t>(b);
    return true;
}

// Runs one event; false when it cannot be read.
bool run_event(const std::string &event) {
    const size_t colon = event.find(':');
    const std::string kind = event.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : event.substr(colon + 1);
    int16_t x = 0;
    int16_t y = 0;
    if (kind == "key-down") {
        handle_key_down(key_code(value));
    } else if (kind == "key-up") {
        handle_key_up(key_code(value));
    } else if (kind == "wheel") {
        handle_wheel(static_cast<int16_t>(std::atoi(value.c_str())));
    } else if (kind == "press" && parse_point(value, &x, &y)) {
        handle_button_down(x, y);
    } else if (kind == "move" && parse_point(value, &x, &y)) {
        handle_mouse_move(x, y);
    } else if (kind == "release" && parse_point(value, &x, &y)) {
        handle_button_up(x, y);
    } else if (kind == "drop") {
        const std::u16string path = widen(value);
        handle_drop(path.c_str());
    } else if (kind == "activate") {
        handle_activate_app();
    } else if (kind == "frames") {
        for (int n = std::atoi(value.c_str()); n > 0; --n) {
            run_frame(screen_buffer.pixels);
        }
    } else {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const char *output = argv[1];
    if (argc == 3 && std::strcmp(argv[2], "--font-sheet") == 0) {
        return write_font_sheet(output) ? 0 : 1;
    }
    fake::reset();
    fake::platform.arguments.push_back(u"marbelquintorvex.exe");
    std::vector<std::string> events;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--native") == 0) {
            fake::platform.path_separator = u'/';
        } else if (std::strcmp(argv[i], "--arg") == 0 && i + 1 < argc) {
            fake::platform.arguments.push_back(widen(argv[++i]));
        } else {
            events.push_back(argv[i]);
        }
    }
    start_viewer();
    try {
        for (const std::string &event : events) {
            if (!run_event(event)) {
                std::fprintf(stderr, "snapshot: cannot read the event '%s'\n%s", event.c_str(),
                             USAGE);
                return 2;
            }
        }
    } catch (const fake::ProcessExit &) {
        std::puts("the viewer ended");
    }
    if (!write_screen(output)) {
        std::fprintf(stderr, "snapshot: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
