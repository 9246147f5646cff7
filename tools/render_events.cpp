#include "tools/render_events.h"

#include <cstdio>
#include <cstdlib>

#include "interaction/input.h"
#include "render/canvas.h"
#include "shell/byte_paths.h"
#include "shell/viewer.h"
#include "shell/headless_platform.h"

namespace snapshot {

const char *const EVENT_HELP =
    "  key-down:KEY     KEY is Escape, Up, Down, PageUp, PageDown, Home, End or a number\n"
    "  key-up:KEY\n"
    "  press:X,Y        left button down at window position X,Y\n"
    "  move:X,Y         pointer move\n"
    "  release:X,Y      left button up\n"
    "  wheel:DELTA      wheel message with this delta (120 is one notch away from the user)\n"
    "  drop:PATH        a file dropped on the window\n"
    "  activate         an activation change\n"
    "  frames:N         N frames: paint, messages, auto-repeat step\n";

namespace {

std::u16string widen(const std::string &text) {
    return utf16_from_bytes(text.c_str());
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
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
        return -1; // no key of that name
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
    if (kind == "key-down" && key_code(value) >= 0) {
        handle_key_down(key_code(value));
    } else if (kind == "key-up" && key_code(value) >= 0) {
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

Outcome render_events(const Run &run) {
    headless::reset();
    if (run.native) {
        headless::platform.path_separator = u'/';
    }
    for (const auto &[path, contents] : run.files) {
        headless::add_file(widen(path), contents);
    }
    headless::platform.arguments.push_back(u"marbelquintorvex.exe");
    for (const std::string &argument : run.arguments) {
        headless::platform.arguments.push_back(widen(argument));
    }
    Outcome outcome;
    outcome.started = start_viewer();
    if (!outcome.started) {
        return outcome;
    }
    try {
        for (const std::string &event : run.events) {
            if (!run_event(event)) {
                outcome.all_read = false;
                outcome.unreadable = event;
                break;
            }
        }
    } catch (const headless::ProcessExit &) {
        outcome.ended = true;
    }
    return outcome;
}

std::vector<uint8_t> screen_rgb() {
    std::vector<uint8_t> rgb;
    rgb.reserve(sizeof screen_buffer.pixels / 4 * 3);
    for (uint32_t pixel : screen_buffer.pixels) {
        rgb.push_back(static_cast<uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<uint8_t>(pixel));
    }
    return rgb;
}

} // namespace snapshot
