/*
 * Plays a scripted list of events into a headless viewer session and turns a screen into RGB
 * bytes. render_events adds the files to the platform, starts the session with the arguments, then
 * has read_event translate each event text and sends the result. For typed text, queries and
 * dropped paths read_event sets only the kind, and render_events cuts out the value and widens it
 * to UTF-16. An event that cannot be read stops the run and is named in the Outcome.
 */
#include "tools/render_events.h"

#include <cstdio>
#include <cstdlib>

#include "render/canvas.h"
#include "shell/shared/byte_paths.h"

namespace snapshot {

// Has to be kept in step by hand with read_event and key_code, which do the actual reading.
const char *const EVENT_HELP =
    "  key-down:KEY     KEY is Escape, Up, Down, PageUp, PageDown, Home, End, Enter, F3,\n"
    "                   Backspace, Insert, F, C or a number, after shift+ and ctrl+ for\n"
    "                   the modifiers held (key-down:ctrl+F, key-down:shift+F3)\n"
    "  key-up:KEY\n"
    "  text:TEXT        each character of TEXT (UTF-8) typed, as the system makes text of keys\n"
    "  query:TEXT       the find line's whole query set at once, as the page's field does\n"
    "  press:X,Y        left button down at window position X,Y\n"
    "  move:X,Y         pointer move\n"
    "  release:X,Y      left button up\n"
    "  wheel:DELTA      wheel message with this delta (120 is one notch away from the user)\n"
    "  drop:PATH        a file dropped on the window\n"
    "  activate         an activation change\n"
    "  paint            a paint request\n"
    "  close            a close request\n"
    "  frames:N         N frames, each the auto-repeat step of a held arrow gadget\n";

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
                {"End", KEY_END},
                {"Enter", KEY_ENTER},
                {"F3", KEY_F3},
                {"Backspace", KEY_BACKSPACE},
                {"Insert", KEY_INSERT},
                {"F", KEY_F},
                {"C", KEY_C}};
    for (const auto &key : keys) {
        if (name == key.name) {
            return key.code;
        }
    }
    // Checked before atoi, which would quietly read "3x" as 3 and an empty name as 0.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
        return -1; // no key of that name
    }
    return std::atoi(name.c_str());
}

// On failure x and y stay as they were.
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

} // namespace

bool read_event(const std::string &text, Event *event) {
    // Only the first colon splits, so "text:a:b" keeps "a:b" as its value. Without a colon the
    // whole text is the kind, as for "close".
    const size_t colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : text.substr(colon + 1);
    if (kind == "key-down" || kind == "key-up") {
        std::string name = value;
        uint8_t modifiers = 0;
        // Takes the modifiers off the front in whatever order they come: "ctrl+shift+F" leaves "F"
        // with both bits set.
        for (;;) {
            if (name.rfind("shift+", 0) == 0) {
                modifiers |= MODIFIER_SHIFT;
                name = name.substr(6);
            } else if (name.rfind("ctrl+", 0) == 0) {
                modifiers |= MODIFIER_CTRL;
                name = name.substr(5);
            } else {
                break;
            }
        }
        // Comes before the event is overwritten, so an unknown key leaves it untouched.
        if (key_code(name) < 0) {
            return false;
        }
        *event = Event{kind == "key-down" ? Event::KeyDown : Event::KeyUp};
        event->key = key_code(name);
        event->modifiers = modifiers;
    } else if (kind == "text" || kind == "query") {
        *event = Event{kind == "text" ? Event::Text : Event::FindQuery};
    } else if (kind == "wheel") {
        *event = Event{Event::Wheel};
        event->delta = static_cast<int16_t>(std::atoi(value.c_str()));
    } else if (kind == "press" || kind == "move" || kind == "release") {
        *event = Event{kind == "press"  ? Event::ButtonDown
                       : kind == "move" ? Event::Move
                                        : Event::ButtonUp};
        return parse_point(value, &event->x, &event->y);
    } else if (kind == "drop") {
        *event = Event{Event::Drop};
    } else if (kind == "activate") {
        *event = Event{Event::Activate};
    } else if (kind == "paint" && value.empty()) {
        *event = Event{Event::Paint};
    } else if (kind == "close" && value.empty()) {
        *event = Event{Event::Close};
    } else {
        return false;
    }
    return true;
}

Outcome render_events(const Run &run, headless::Session &session) {
    headless::Platform &platform = session.platform();
    if (run.native) {
        platform.separator = u'/';
    }
    for (const auto &[path, contents] : run.files) {
        platform.add_file(widen(path), contents);
    }
    // The first argument stands for the program's name; the start-up loads a file only when
    // exactly one more follows.
    std::vector<std::u16string> arguments = {u"marbelquintorvex.exe"};
    for (const std::string &argument : run.arguments) {
        arguments.push_back(widen(argument));
    }
    // The files and the separator have to be in place by now, as the start-up already opens the
    // file named in the arguments.
    session.start(arguments);
    Outcome outcome;
    for (const std::string &text : run.events) {
        // The kind is a placeholder: read_event replaces it, except for "frames:", which is
        // handled here and not known there.
        Event event{Event::Tick};
        const bool frames = text.rfind("frames:", 0) == 0;
        if (!frames && !read_event(text, &event)) {
            outcome.all_read = false;
            outcome.unreadable = text;
            break;
        }
        if (frames) {
            session.ticks(std::atoi(text.c_str() + 7));
        } else if (event.kind == Event::Text) {
            // One event for each UTF-16 unit, so a character outside the basic plane is sent as
            // two.
            for (const char16_t c : widen(text.substr(5))) {
                event.character = c;
                session.send(event);
            }
        } else if (event.kind == Event::FindQuery) {
            // Held in a named variable because the event carries only a pointer; a temporary would
            // be gone before send reads it.
            const std::u16string query = widen(text.substr(6));
            event.text = query.c_str();
            session.send(event);
        } else if (event.kind == Event::Drop) {
            const std::u16string path = widen(text.substr(5));
            event.path = path.c_str();
            session.send(event);
        } else {
            session.send(event);
        }
    }
    // Filled in after an unreadable event too, so the caller sees whether the events before it
    // ended the session.
    outcome.ended = session.ended();
    return outcome;
}

// Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, and the top byte is
// dropped: 0x00112233 gives 11, 22, 33 in hexadecimal. The pixels keep the order of the buffer.
std::vector<uint8_t> screen_rgb(const ScreenBuffer &screen) {
    std::vector<uint8_t> rgb;
    rgb.reserve(sizeof screen.pixels / 4 * 3);
    for (uint32_t pixel : screen.pixels) {
        rgb.push_back(static_cast<uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<uint8_t>(pixel));
    }
    return rgb;
}

} // namespace snapshot
