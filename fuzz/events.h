// What the input and viewer fuzz targets share: the reading of a fuzz input as a sequence of the
// viewer's input events, the files that drops and the command line load, and a model of what the
// viewer must show after each event.
//
// An event is a byte whose low four bits choose its kind, then the bytes of its values:
//   0, 1 key down      2 key up      3 wheel      4, 5 press      6..9 move      10, 11 release
//   12 activation change      13 drop      14, 15 frames
// A key is one byte: below 0xC0 one of the six moving keys, 0xFF Escape, else the next byte is
// the code. A wheel delta is two bytes. A point is a mode byte and then: (0) x and y, two
// bytes each; (1) a byte each for x and y, a coordinate near a gadget edge or outside the
// window with a small offset; (2) two bytes for a point on or next to the knob; (3) two bytes
// of offsets from the last point. The left button is modelled: a press while it is down is read
// as its release, and so is a drop (nothing can be dropped while the viewer holds the button).
// A drop is a byte for how the load goes, a byte for the path and the file's contents: a byte
// for their kind, then (0) a length byte and that many bytes, (1) a byte for a line count near a
// threshold, (2) two bytes for a count of line feeds, (3) two bytes for a count of full lines of
// 80 cells, (4) a length byte, that many bytes and two bytes for how often they repeat. A shrunk
// file then takes two bytes for the share of it that the read delivers. Frames is one byte for
// their number, 1..8. The end of the input ends the sequence.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "interaction/input.h"
#include "fuzz/title_rules.h"
#include "tests/support/fake_platform.h"

namespace fuzz {

[[noreturn]] inline void fail(const char *what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool condition, const char *what) {
    if (!condition) {
        fail(what);
    }
}

// The input, front to back; past its end every byte reads as 0.
class Bytes {
  public:
    Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool done() const {
        return at_ >= size_;
    }
    uint8_t byte() {
        return at_ < size_ ? data_[at_++] : 0;
    }
    uint16_t word() {
        const uint16_t low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }
    std::string take(size_t count) {
        const size_t n = std::min(count, size_ - std::min(at_, size_));
        std::string out(reinterpret_cast<const char *>(data_ + at_), n);
        at_ += n;
        return out;
    }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

enum class Kind { KeyDown, KeyUp, Wheel, Press, Move, Release, Activate, Drop, Frames };

// How a load goes.
enum class Load {
    Good,
    Shrunk,         // the read delivers only part of the size
    OpenFails,      // no such file
    SizeUnknown,    // the size cannot be determined: the error box
    TooBig,         // one byte over the limit: the error box
    ReadFails,      // the read reports failure
    DataBlockFails, // the block for the bytes cannot be had
    MarksFail,      // the block for the line index cannot be had
    LongLinesFail,  // the block for the long lines cannot be had (when there are any)
    NoPath,         // a drop that carries no file
    EmptyPath,      // a drop of an empty path
};

struct Event {
    Kind kind = Kind::Activate;
    int key = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t delta = 0;
    int frames = 0;
    Load load = Load::Good;
    size_t path = 0;
    std::string contents;
    uint32_t deliver = ~0u;
};

// The paths files are loaded from: short, long, without and with an empty base name, with
// units above 0xFF and surrogates, more than 259 units, and one with Linux's separator.
inline const std::vector<std::u16string> &paths() {
    static const std::vector<std::u16string> all = {
        u"C:\\fuzz\\input.txt",
        u"C:\\Users\\someone\\Documents\\a file with a name of well over fifty-five characters.txt",
        u"notes.txt",
        u"D:\\folder\\",
        u"C:\\t\u00e9st\\\U0001F600 \u00fcber \u4e2d\xD800.txt",
        u"C:\\" + std::u16string(300, u'd') + u"\\x.txt",
        u"C:\\" + std::u16string(200, u'e') + u"\\" + std::u16string(80, u'f'),
        u"/home/someone/notes/read me \u00e4\\x.txt",
    };
    return all;
}

// Never added to the fake platform, and not on disk.
inline const char16_t *const MISSING_PATH = u"C:\\fuzz\\missing.txt";

class EventReader {
  public:
    // max_lines bounds the files made from counts, so that a target can keep its checks cheap.
    EventReader(Bytes &bytes, uint32_t max_lines) : bytes_(bytes), max_lines_(max_lines) {}

    // The left button as the model has it.
    bool held() const {
        return held_;
    }

    // False when the input is used up.
    bool next(Event *event) {
        if (bytes_.done()) {
            return false;
        }
        static const Kind kinds[16] = {Kind::KeyDown,  Kind::KeyDown, Kind::KeyUp,   Kind::Wheel,
                                       Kind::Press,    Kind::Press,   Kind::Move,    Kind::Move,
                                       Kind::Move,     Kind::Move,    Kind::Release, Kind::Release,
                                       Kind::Activate, Kind::Drop,    Kind::Frames,  Kind::Frames};
        *event = Event{};
        event->kind = kinds[bytes_.byte() & 15];
        if (held_ && (event->kind == Kind::Press || event->kind == Kind::Drop)) {
            event->kind = Kind::Release;
        }
        switch (event->kind) {
        case Kind::KeyDown:
        case Kind::KeyUp:
            event->key = key();
            break;
        case Kind::Wheel:
            event->delta = static_cast<int16_t>(bytes_.word());
            break;
        case Kind::Press:
        case Kind::Move:
        case Kind::Release:
            point(event);
            if (event->kind != Kind::Move) {
                held_ = event->kind == Kind::Press;
            }
            break;
        case Kind::Activate:
            break;
        case Kind::Drop:
            file(event);
            break;
        case Kind::Frames:
            event->frames = 1 + bytes_.byte() % 8;
            break;
        }
        return true;
    }

    // A file to load: how the load goes, the path and the contents.
    void file(Event *event) {
        static const Load loads[16] = {
            Load::Good,        Load::Good,          Load::Good,      Load::Good,
            Load::Good,        Load::Good,          Load::Shrunk,    Load::OpenFails,
            Load::SizeUnknown, Load::TooBig,        Load::ReadFails, Load::DataBlockFails,
            Load::MarksFail,   Load::LongLinesFail, Load::NoPath,    Load::EmptyPath};
        event->load = loads[bytes_.byte() & 15];
        event->path = bytes_.byte() % paths().size();
        event->contents = contents();
        if (event->load == Load::Shrunk) {
            event->deliver =
                static_cast<uint32_t>(uint64_t{bytes_.word()} * event->contents.size() / 0xFFFF);
        }
    }

    // The file named on the command line: a byte for how the load goes (below 0x80 well), a
    // byte for the path, two bytes for the length and the bytes themselves; a shrunk file then
    // as for a drop.
    void command_line_file(Event *event) {
        const uint8_t how = bytes_.byte();
        event->load =
            how < 0x80 ? Load::Good : static_cast<Load>(how % static_cast<int>(Load::NoPath));
        event->path = bytes_.byte() % paths().size();
        event->contents = bytes_.take(bytes_.word());
        if (event->load == Load::Shrunk) {
            event->deliver =
                static_cast<uint32_t>(uint64_t{bytes_.word()} * event->contents.size() / 0xFFFF);
        }
    }

  private:
    int key() {
        static const int moving[6] = {KEY_UP,        KEY_DOWN, KEY_PAGE_UP,
                                      KEY_PAGE_DOWN, KEY_HOME, KEY_END};
        const uint8_t b = bytes_.byte();
        if (b < 0xC0) {
            return moving[b % 6];
        }
        return b == 0xFF ? KEY_ESCAPE : bytes_.byte();
    }

    void point(Event *event) {
        static const int xs[16] = {-32768, -1,  0,   17,  18,  300, 644, 645,
                                   648,    649, 653, 658, 659, 662, 663, 32767};
        static const int ys[18] = {-32768, -1,  0,   10,  21,  22,  23,  24,  250,
                                   459,    460, 461, 462, 483, 484, 505, 506, 32767};
        int x = 0;
        int y = 0;
        switch (bytes_.byte() % 4) {
        case 0:
            x = static_cast<int16_t>(bytes_.word());
            y = static_cast<int16_t>(bytes_.word());
            break;
        case 1: {
            const uint8_t bx = bytes_.byte();
            const uint8_t by = bytes_.byte();
            x = xs[bx % 16] + (bx / 16) % 5 - 2;
            y = ys[by % 18] + (by / 18) % 5 - 2;
            break;
        }
        case 2: {
            // Window rows 2 * knob_top + 23 .. 2 * (knob_top + knob_height) + 23 press the knob.
            const int top = scroll_state.knob_top;
            const int height = scroll_state.knob_height;
            x = 649 + bytes_.byte() % 10;
            y = 2 * top + 23 + bytes_.byte() % (2 * height + 7) - 3;
            break;
        }
        default:
            x = last_x_ + static_cast<int8_t>(bytes_.byte());
            y = last_y_ + 2 * static_cast<int8_t>(bytes_.byte());
            break;
        }
        event->x = static_cast<int16_t>(x);
        event->y = static_cast<int16_t>(y);
        last_x_ = event->x;
        last_y_ = event->y;
    }

    std::string contents() {
        // Next to the thresholds of the page and the knob's size, the largest knob products, and
        // two (a page plus 50 and 100) where the position's roundings are easily got wrong.
        static const uint32_t line_counts[22] = {
            1,   2,   29,  30,   31,   32,   59,   60,   61,    80,     100,
            130, 218, 219, 1635, 1636, 1637, 6540, 6541, 65536, 100000, 16777216};
        switch (bytes_.byte() % 5) {
        case 0:
            return bytes_.take(bytes_.byte());
        case 1:
            return std::string(std::min(line_counts[bytes_.byte() % 22], max_lines_) - 1, '\n');
        case 2:
            return std::string(std::min<uint32_t>(bytes_.word(), max_lines_), '\n');
        case 3: {
            // A line that reaches column 80 ends there and takes the LF after it as its end.
            const uint32_t count = std::min<uint32_t>(bytes_.word(), max_lines_);
            std::string text;
            for (uint32_t i = 0; i < count; ++i) {
                text.append(80, static_cast<char>('a' + i % 26));
                text += '\n';
            }
            return text;
        }
        default: {
            const std::string piece = bytes_.take(bytes_.byte() % 32 + 1);
            if (piece.empty()) {
                return piece;
            }
            const size_t times = std::min<size_t>(bytes_.word(), max_lines_ * 80 / piece.size());
            std::string text;
            for (size_t i = 0; i < times; ++i) {
                text += piece;
            }
            return text;
        }
        }
    }

    Bytes &bytes_;
    uint32_t max_lines_;
    bool held_ = false;
    int last_x_ = 0;
    int last_y_ = 0;
};

// What the viewer must show: the text of the last good load with its title, or, after a load
// that failed once it had released the old text, no text with the old picture kept.
struct Model {
    bool has_text = false;
    std::string text;
    std::vector<std::string> lines; // the text's lines, when a target keeps them
    std::string title;              // the title name
    bool emptied = false;
    ScrollState kept{}; // the knob of the picture kept
};

// Puts the event's file into the fake platform and arms its failure; the path to load.
inline const char16_t *arrange_load(const Event &event) {
    const std::u16string &path = paths()[event.path];
    fake::platform.fail_allocation = -1;
    switch (event.load) {
    case Load::OpenFails:
        return MISSING_PATH;
    case Load::NoPath:
        return nullptr;
    case Load::EmptyPath:
        return u"";
    default:
        break;
    }
    // The bytes are read from the event's own, which outlive the load, so that files of many
    // megabytes are not copied for each read.
    fake::File &file = fake::add_file(path, std::string());
    file.shared_contents = &event.contents;
    file.reported_size = event.contents.size();
    file.deliver = event.deliver;
    switch (event.load) {
    case Load::SizeUnknown:
        file.size_known = false;
        break;
    case Load::TooBig:
        file.reported_size = uint64_t{MAX_FILE_SIZE} + 1;
        break;
    case Load::ReadFails:
        file.read_fails = true;
        break;
    case Load::DataBlockFails:
        fake::platform.fail_allocation = fake::platform.allocations;
        break;
    case Load::MarksFail:
        fake::platform.fail_allocation = fake::platform.allocations + 1;
        break;
    case Load::LongLinesFail:
        fake::platform.fail_allocation = fake::platform.allocations + 2;
        break;
    default:
        break;
    }
    return path.c_str();
}

enum class Outcome { Shown, Unchanged, Emptied };

// After the load of arrange_load: brings the model up to date. calls_before: the length of the
// call log before the load; before: the scroll state then.
inline Outcome settle_load(const Event &event, Model &model, size_t calls_before,
                           const ScrollState &before) {
    fake::platform.fail_allocation = -1;
    const auto &calls = fake::platform.calls;
    const bool allocation_failed = std::find(calls.begin() + static_cast<long>(calls_before),
                                             calls.end(), "allocate fails") != calls.end();
    Load load = event.load;
    if (load == Load::LongLinesFail && !allocation_failed) {
        load = Load::Good; // no long line: the switch was never reached
    }
    check(allocation_failed == (load == Load::DataBlockFails || load == Load::MarksFail ||
                                load == Load::LongLinesFail),
          "the allocation that was made to fail is the one that failed");
    if (load == Load::Good || load == Load::Shrunk) {
        model.text =
            event.contents.substr(0, std::min<size_t>(event.contents.size(), event.deliver));
        model.title = title_rules_name(paths()[event.path], fake::platform.path_separator);
        model.has_text = true;
        model.emptied = false;
        return Outcome::Shown;
    }
    if (load == Load::MarksFail || load == Load::LongLinesFail) {
        if (!model.emptied) {
            model.kept = before;
        }
        model.has_text = false;
        model.emptied = true;
        model.text.clear();
        return Outcome::Emptied;
    }
    return Outcome::Unchanged;
}

// Whether the event must end the viewer: Escape, or a release on the close gadget that it holds.
inline bool ends_viewer(const Event &event) {
    if (event.kind == Kind::KeyDown) {
        return event.key == KEY_ESCAPE;
    }
    return event.kind == Kind::Release && pointer_state.close_pressed && event.x >= 0 &&
           event.x <= 17 && event.y >= 0 && event.y <= 21;
}

// Hands a key, wheel, pointer or activation event to its handler, as the window procedure
// does. False for a drop or a run of frames, which each target carries out its own way.
inline bool deliver_input(const Event &event) {
    switch (event.kind) {
    case Kind::KeyDown:
        handle_key_down(event.key);
        return true;
    case Kind::KeyUp:
        handle_key_up(event.key);
        return true;
    case Kind::Wheel:
        handle_wheel(event.delta);
        return true;
    case Kind::Press:
        handle_button_down(event.x, event.y);
        return true;
    case Kind::Move:
        handle_mouse_move(event.x, event.y);
        return true;
    case Kind::Release:
        handle_button_up(event.x, event.y);
        return true;
    case Kind::Activate:
        handle_activate_app();
        return true;
    case Kind::Drop:
    case Kind::Frames:
        return false;
    }
    return false;
}

} // namespace fuzz
