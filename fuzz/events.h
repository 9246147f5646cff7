// What the input and viewer fuzz targets share: the reading of a fuzz input as a sequence of the
// viewer's events (viewer/viewer.h), the files that drops and the command line load, and a model
// of what the viewer must show after each event.
//
// An event is a byte whose low four bits choose its kind, then the bytes of its values:
//   0, 1 key down      2 key up      3 wheel      4, 5 press      6..9 move      10, 11 release
//   12 activation change      13 drop      14, 15 frames
// A key is one byte: below 0xC0 one of the six moving keys, 0xFF Escape, else the next byte is
// the code (a key of the find line stands for a key the viewer ignores). A wheel delta is two
// bytes. A point is a mode byte and then: (0) x and y, two bytes each; (1) a byte each for x and y,
// a coordinate near a gadget edge or outside the window with a small offset; (2) two bytes for a
// point on or next to the knob; (3) two bytes of offsets from the last point. The left button is
// modelled: a press while it is down is read as its release, and so is a drop (nothing can be
// dropped while the viewer holds the button). A drop is a byte for how the load goes, a byte for
// the path and the file's contents: a byte for their kind, then (0) a length byte and that many
// bytes, (1) a byte for a line count near a threshold, (2) two bytes for a count of line feeds, (3)
// two bytes for a count of full lines of 80 cells, (4) a length byte, that many bytes and two bytes
// for how often they repeat. A shrunk file then takes two bytes for the share of it that the read
// delivers. Frames is one byte for their number, 1..8: that many Tick events. The end of the input
// ends the sequence.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "fuzz/title_rules.h"
#include "tests/support/fake_platform.h"
#include "viewer/viewer.h"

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

// A file to load and how its load goes.
struct FileToLoad {
    Load load = Load::Good;
    size_t path = 0; // which of paths()
    std::string contents;
    uint32_t deliver = ~0u; // at most this many bytes reach the reader
};

// One event as read from the input: what the viewer is handed, how many times in a row (a run
// of frames is that many Ticks), and for a drop the file that its load finds.
struct Input {
    Event event{Event::Activate};
    int times = 1;
    FileToLoad file;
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

// The path that the viewer is handed for the file: null for a drop that carries none.
inline const char16_t *path_of(const FileToLoad &file) {
    switch (file.load) {
    case Load::OpenFails:
        return MISSING_PATH;
    case Load::NoPath:
        return nullptr;
    case Load::EmptyPath:
        return u"";
    default:
        return paths()[file.path].c_str();
    }
}

class EventReader {
  public:
    // max_lines bounds the files made from counts, so that a target can keep its checks cheap.
    // viewer: where the knob stands, for the points read near it.
    EventReader(Bytes &bytes, uint32_t max_lines, const Viewer &viewer)
        : bytes_(bytes), max_lines_(max_lines), viewer_(viewer) {}

    // The left button as the model has it.
    bool held() const {
        return held_;
    }

    // False when the input is used up.
    bool next(Input *input) {
        if (bytes_.done()) {
            return false;
        }
        static const Event::Kind kinds[16] = {
            Event::KeyDown,    Event::KeyDown,    Event::KeyUp,    Event::Wheel,
            Event::ButtonDown, Event::ButtonDown, Event::Move,     Event::Move,
            Event::Move,       Event::Move,       Event::ButtonUp, Event::ButtonUp,
            Event::Activate,   Event::Drop,       Event::Tick,     Event::Tick};
        *input = Input{};
        Event &event = input->event;
        event.kind = kinds[bytes_.byte() & 15];
        if (held_ && (event.kind == Event::ButtonDown || event.kind == Event::Drop)) {
            event.kind = Event::ButtonUp;
        }
        switch (event.kind) {
        case Event::KeyDown:
        case Event::KeyUp:
            event.key = key();
            break;
        case Event::Wheel:
            event.delta = static_cast<int16_t>(bytes_.word());
            break;
        case Event::ButtonDown:
        case Event::Move:
        case Event::ButtonUp:
            point(&event);
            if (event.kind != Event::Move) {
                held_ = event.kind == Event::ButtonDown;
            }
            break;
        case Event::Drop:
            dropped_file(&input->file);
            event.path = path_of(input->file);
            break;
        case Event::Tick:
            input->times = 1 + bytes_.byte() % 8;
            break;
        default: // an activation change has no values
            break;
        }
        return true;
    }

    // The file named on the command line: a byte for how the load goes (below 0x80 well), a
    // byte for the path, two bytes for the length and the bytes themselves; a shrunk file then
    // as for a drop.
    void command_line_file(FileToLoad *file) {
        const uint8_t how = bytes_.byte();
        file->load =
            how < 0x80 ? Load::Good : static_cast<Load>(how % static_cast<int>(Load::NoPath));
        file->path = bytes_.byte() % paths().size();
        file->contents = bytes_.take(bytes_.word());
        shrink(file);
    }

  private:
    // A dropped file: how the load goes, the path and the contents.
    void dropped_file(FileToLoad *file) {
        static const Load loads[16] = {
            Load::Good,        Load::Good,          Load::Good,      Load::Good,
            Load::Good,        Load::Good,          Load::Shrunk,    Load::OpenFails,
            Load::SizeUnknown, Load::TooBig,        Load::ReadFails, Load::DataBlockFails,
            Load::MarksFail,   Load::LongLinesFail, Load::NoPath,    Load::EmptyPath};
        file->load = loads[bytes_.byte() & 15];
        file->path = bytes_.byte() % paths().size();
        file->contents = contents();
        shrink(file);
    }

    void shrink(FileToLoad *file) {
        if (file->load == Load::Shrunk) {
            file->deliver =
                static_cast<uint32_t>(uint64_t{bytes_.word()} * file->contents.size() / 0xFFFF);
        }
    }

    int key() {
        static const int moving[6] = {KEY_UP,        KEY_DOWN, KEY_PAGE_UP,
                                      KEY_PAGE_DOWN, KEY_HOME, KEY_END};
        const uint8_t b = bytes_.byte();
        if (b < 0xC0) {
            return moving[b % 6];
        }
        if (b == 0xFF) {
            return KEY_ESCAPE;
        }
        // The find line's keys open it and change the title bar, which these models do not
        // follow: they are read as a key the viewer ignores. search_fuzz and the unit tests
        // check the find line.
        const int code = bytes_.byte();
        return code >= KEY_ENTER && code <= KEY_C ? KEY_NONE : code;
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
            const int top = viewer_.scroll.knob_top;
            const int height = viewer_.scroll.knob_height;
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
    const Viewer &viewer_;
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

// Puts the file into the fake platform and arms its failure, for the load that comes next. The
// bytes are read from the file's own, which must outlive the load, so that files of many
// megabytes are not copied for each read.
inline void arrange_load(fake::Platform &platform, const FileToLoad &file) {
    platform.fail_allocation = -1;
    if (file.load == Load::OpenFails || file.load == Load::NoPath || file.load == Load::EmptyPath) {
        return;
    }
    fake::File &added = platform.add_file(paths()[file.path], std::string());
    added.shared_contents = &file.contents;
    added.reported_size = file.contents.size();
    added.deliver = file.deliver;
    switch (file.load) {
    case Load::SizeUnknown:
        added.size_known = false;
        break;
    case Load::TooBig:
        added.reported_size = uint64_t{MAX_FILE_SIZE} + 1;
        break;
    case Load::ReadFails:
        added.read_fails = true;
        break;
    case Load::DataBlockFails:
        platform.fail_allocation = platform.allocations;
        break;
    case Load::MarksFail:
        platform.fail_allocation = platform.allocations + 1;
        break;
    case Load::LongLinesFail:
        platform.fail_allocation = platform.allocations + 2;
        break;
    default:
        break;
    }
}

// The effects that opening the file must have, in order: the wait cursor, the error box when
// its size is refused, the arrow again.
inline std::vector<Effect::Kind> opening_effects(const FileToLoad &file) {
    if (file.load == Load::NoPath || file.load == Load::EmptyPath) {
        return {};
    }
    if (file.load == Load::SizeUnknown || file.load == Load::TooBig) {
        return {Effect::WaitCursor, Effect::ErrorBox, Effect::ArrowCursor};
    }
    return {Effect::WaitCursor, Effect::ArrowCursor};
}

// The effects carried out are these kinds in this order, and an error box says that the file
// is too big.
inline void check_effects(const std::vector<Effect> &effects,
                          const std::vector<Effect::Kind> &expected, const char *what) {
    bool same = effects.size() == expected.size();
    for (size_t i = 0; same && i < effects.size(); ++i) {
        same = effects[i].kind == expected[i];
        if (same && effects[i].kind == Effect::ErrorBox) {
            same = effects[i].text != nullptr && effects[i].caption != nullptr &&
                   std::u16string(effects[i].text) == TOO_BIG_TEXT &&
                   std::u16string(effects[i].caption) == TOO_BIG_CAPTION;
        }
    }
    check(same, what);
}

// A drop opens the file it carries, if any, and then brings the window to the front.
inline void check_drop_effects(const FileToLoad &file, const std::vector<Effect> &effects) {
    std::vector<Effect::Kind> expected = opening_effects(file);
    expected.push_back(Effect::BringToFront);
    check_effects(effects, expected,
                  "a drop shows the wait cursor while its file loads, the error box for a refused "
                  "size and the arrow again, then brings the window to the front");
}

enum class Outcome { Shown, Unchanged, Emptied };

// After the load of a file arranged by arrange_load: brings the model up to date. calls_before:
// the length of the call log before the load; before: the scroll state then.
inline Outcome settle_load(fake::Platform &platform, const FileToLoad &file, Model &model,
                           size_t calls_before, const ScrollState &before) {
    platform.fail_allocation = -1;
    const auto &calls = platform.calls;
    const bool allocation_failed = std::find(calls.begin() + static_cast<long>(calls_before),
                                             calls.end(), "allocate fails") != calls.end();
    Load load = file.load;
    if (load == Load::LongLinesFail && !allocation_failed) {
        load = Load::Good; // no long line: the switch was never reached
    }
    check(allocation_failed == (load == Load::DataBlockFails || load == Load::MarksFail ||
                                load == Load::LongLinesFail),
          "the allocation that was made to fail is the one that failed");
    if (load == Load::Good || load == Load::Shrunk) {
        model.text = file.contents.substr(0, std::min<size_t>(file.contents.size(), file.deliver));
        model.title = title_rules_name(paths()[file.path], platform.separator);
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
inline bool ends_viewer(const Event &event, const Viewer &viewer) {
    if (event.kind == Event::KeyDown) {
        return event.key == KEY_ESCAPE;
    }
    return event.kind == Event::ButtonUp && viewer.pointer.close_pressed && event.x >= 0 &&
           event.x <= 17 && event.y >= 0 && event.y <= 21;
}

// The End effect is among these.
inline bool has_end(const std::vector<Effect> &effects) {
    return std::any_of(effects.begin(), effects.end(),
                       [](const Effect &effect) { return effect.kind == Effect::End; });
}

// After an event that ended the session: the end is the last thing logged, and the text has
// been released.
inline void check_ended(fake::Session &session) {
    const fake::Platform &platform = session.platform();
    check(session.ended(), "the End effect ends the session");
    check(!platform.calls.empty() && platform.calls.back() == "end",
          "the end is the last thing the viewer does");
    check(platform.live_blocks == 0, "the text is released at the end");
}

} // namespace fuzz
