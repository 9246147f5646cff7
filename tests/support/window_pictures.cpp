/*
 * Builds the scenes whose window pictures are kept as PNG files, runs them and compares the result
 * with what was kept. A scene's name ties everything together: it names the text file given to the
 * viewer, the kept PNG and the PNGs a failure leaves behind. show has to run first, since
 * screen_is_kept_picture only reads the screen buffer the session was left with. Pictures are held
 * as 0x00RRGGBB words and turned into three bytes a pixel only on their way to or from a file.
 * same_canvas stands apart from the files and compares two pictures in memory.
 */
#include "tests/support/window_pictures.h"

#include <filesystem>
#include <ostream>
#include <sstream>

#include "render/canvas.h"
#include "tools/png_file.h"

namespace fake {

namespace {

// Where the kept pictures are and where a failing comparison leaves its pictures; the build
// gives both.
const std::string KEPT_FOLDER = VIEWER_KEPT_PICTURES;
const std::string FAILED_FOLDER = VIEWER_FAILED_PICTURES;

// The pictures are of the screen buffer, not the canvas: as wide as the canvas, but with two
// screen rows for each canvas row.
constexpr int WIDTH = CANVAS_WIDTH;
constexpr int HEIGHT = SCREEN_HEIGHT;

// What the line rules do, one rule a line, as a reader would try them out.
std::string line_rules_text() {
    // Three scenes load this text, and one of them searches it for "are shown", so any edit here
    // changes several kept pictures.
    std::string text;
    text += "The line rules as the text view shows them:\n";
    text += "\tA TAB blanks the cells up to the next stop, every 8 cells:\n";
    text += "1\t2\t3\t4\t5\t6\t7\t8\t9\t10\n";
    text += "1234567\ta TAB at column 7 moves one cell\n";
    // The CR leaves cell 0 alone, so the bar stays and cells 1 to 4 are overwritten: the line
    // shows as "|>>>>....|" and the rest.
    text += "|........| a CR goes back to column 1\r>>>>\n";
    text += "CR LF ends a line as LF does\r\n";
    // After the CR the column is 1 and the TAB runs to 1 | 7 = 7, blanking cells 1 to 6; the # in
    // cell 0 and the bar in cell 7 stay.
    text += "#######|: after a CR, a TAB blanks the cells it passes\r\t\n";
    text += "0123456789: three CRs and a #, and still one line\r\r\r#\n";
    std::string full = "A line of exactly 80 cells ends there; the LF after it ends no other line:";
    // The sentence has 74 characters, so 6 dots fill it up. It must not grow past 80: the
    // subtraction is unsigned and would wrap round to a huge count.
    full += rep(80 - full.size(), '.');
    text += full + "\n";
    text += "the next line\n";
    std::string wrapped =
        "A longer line goes on in the next line of the view, where the cells past 80 ";
    // The first part is 76 characters long, so "are " takes cells 76 to 79 and "shown" starts the
    // next line. The find-across-cut scene needs its match split here.
    wrapped += "are shown";
    text += wrapped + "\n";
    // From column 76 the TAB goes to (76 | 7) + 1 = 80, which ends the line, so the words after it
    // start the next one.
    text += rep(76, '-') + "\ta TAB that reaches column 80 fills the line too\n";
    text += "\n";
    text += "after an empty line, the last line";
    return text;
}

std::string scene_path(const std::string &folder, const std::string &name) {
    return folder + "/" + name + ".png";
}

bool write_picture(const std::string &path, const Picture &picture) {
    // The picture must hold WIDTH * HEIGHT words, the size handed to write_png; the top byte of
    // each word is dropped.
    std::vector<uint8_t> rgb;
    rgb.reserve(picture.size() * 3);
    for (uint32_t pixel : picture) {
        rgb.push_back(static_cast<uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<uint8_t>(pixel));
    }
    return snapshot::write_png(path, WIDTH, HEIGHT, rgb);
}

// The kept picture faded, with every pixel that differs in red.
Picture difference(const Picture &got, const Picture &kept) {
    Picture out(got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (i < kept.size() && ((got[i] ^ kept[i]) & 0xFFFFFF) == 0) {
            uint32_t faded = 0;
            for (int shift : {0, 8, 16}) {
                // Each channel is squeezed into 192 to 255 (0 gives 192, 255 gives 255), so no
                // faded pixel can be mistaken for the pure red of a difference.
                faded |= (0xC0u + ((kept[i] >> shift) & 0xFF) / 4) << shift;
            }
            out[i] = faded;
        } else {
            out[i] = 0xFF0000;
        }
    }
    return out;
}

} // namespace

std::string every_byte_text() {
    std::string text;
    for (int line = 0; line < 16; ++line) {
        for (int cell = 0; cell < 16; ++cell) {
            const int glyph = 16 * line + cell;
            const bool steers = glyph == '\t' || glyph == '\n' || glyph == '\r';
            // These three bytes would move the column or end the line and shift every glyph after
            // them. Byte 0 is appended like any other, as the string keeps its own length.
            text += steers ? ' ' : static_cast<char>(glyph);
            text += ' ';
        }
        if (line < 15) {
            text += '\n';
        }
    }
    return text;
}

const std::vector<Scene> &scenes() {
    // Built on the first call and kept until the program ends, so references to its scenes stay
    // valid.
    static const std::vector<Scene> all = {
        {"startup",
         "no file: the frame, the gadgets raised, the knob filling the track and the hint in "
         "the title bar",
         std::nullopt,
         {}},
        {"close-pressed",
         "the close gadget held down: sunken, its square grey",
         std::nullopt,
         {"press:5,5"}},
        {"up-pressed", "the up arrow gadget held down: sunken", std::nullopt, {"press:650,470"}},
        {"down-pressed",
         "the down arrow gadget held down: sunken",
         std::nullopt,
         {"press:650,490"}},
        {"knob-pressed",
         "the knob held down, filling the track: white inside",
         std::nullopt,
         {"press:653,300"}},
        {"hundred-lines",
         "a file of 100 lines from its first line: BEG, the knob at the top",
         text_of_lines(100),
         {}},
        {"hundred-lines-end",
         "the same file after End: its last 30 lines, END, the knob at the bottom",
         text_of_lines(100),
         {"key-down:End", "key-up:End"}},
        {"hundred-lines-dragged",
         "the same file while the knob is dragged 100 window rows down: the knob sunken in "
         "the middle of the track, the percentage",
         text_of_lines(100),
         {"press:653,100", "move:653,200"}},
        {"every-byte",
         "every byte value with its glyph; TAB, LF and CR as spaces",
         every_byte_text(),
         {}},
        {"line-rules",
         "TABs, CRs, LFs and lines of 80 cells and more, cut by the line rules",
         line_rules_text(),
         {}},
        {"find-across-cut",
         "the find line open in the title bar with its cursor, and the match of its query, "
         "which goes on past the 80th cell into the next line, blue behind black",
         line_rules_text(),
         {"key-down:ctrl+F", "text:are shown"}},
        {"find-not-found",
         "the find line after a search that found nothing: \"Not found: \" and the query",
         line_rules_text(),
         {"text:/", "text:zebra"}},
    };
    return all;
}

snapshot::Outcome show(const Scene &scene, headless::Session &session) {
    snapshot::Run run;
    // An empty file is not the same as none: an empty string is still passed as an argument, while
    // nullopt starts the viewer without one.
    if (scene.file) {
        const std::string file_name = std::string(scene.name) + ".txt";
        run.files[file_name] = *scene.file;
        run.arguments.push_back(file_name);
    }
    run.events = scene.events;
    return snapshot::render_events(run, session);
}

Picture kept_picture(const std::string &name) {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    // A picture of another size counts as unreadable, so callers get either nothing or exactly
    // WIDTH * HEIGHT words.
    if (!snapshot::read_png(scene_path(KEPT_FOLDER, name), &width, &height, &rgb) ||
        width != WIDTH || height != HEIGHT) {
        return {};
    }
    Picture picture(static_cast<size_t>(WIDTH) * HEIGHT);
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    }
    return picture;
}

::testing::AssertionResult screen_is_kept_picture(const Viewer &viewer, const std::string &name) {
    const Picture kept = kept_picture(name);
    const Picture got = screen_picture(viewer.screen);
    long differ = 0;
    size_t first = 0;
    // With no kept picture the loop is skipped and differ stays 0, which is why success below also
    // asks that kept is not empty.
    for (size_t i = 0; i < got.size() && !kept.empty(); ++i) {
        if (((got[i] ^ kept[i]) & 0xFFFFFF) != 0) {
            first = differ == 0 ? i : first;
            ++differ;
        }
    }
    const std::string got_path = scene_path(FAILED_FOLDER, name);
    const std::string difference_path = scene_path(FAILED_FOLDER, name + "-difference");
    if (!kept.empty() && differ == 0) {
        std::error_code ignored; // what an earlier failure left is out of date now
        std::filesystem::remove(got_path, ignored);
        std::filesystem::remove(difference_path, ignored);
        return ::testing::AssertionSuccess();
    }
    std::filesystem::create_directories(FAILED_FOLDER);
    std::ostringstream message;
    if (kept.empty()) {
        message << "cannot read the kept picture " << scene_path(KEPT_FOLDER, name)
                << " (663 x 506)";
    } else {
        // For example, word 1336 is x 10 in screen row 2, which shows canvas row 1.
        const int x = static_cast<int>(first % WIDTH);
        const int y = static_cast<int>(first / WIDTH);
        message << differ << " pixels differ from " << scene_path(KEPT_FOLDER, name)
                << ", the first at x " << x << ", screen row " << y << " (canvas row " << y / 2
                << "): " << std::hex << (got[first] & 0xFFFFFF) << " instead of " << kept[first]
                << std::dec;
        if (write_picture(difference_path, difference(got, kept))) {
            message << "\n  the difference, in red: " << difference_path;
        }
    }
    // Written even when there is no kept picture, so the first run of a new scene leaves one to
    // look at and keep.
    if (write_picture(got_path, got)) {
        message << "\n  the picture the test got: " << got_path
                << "\n  if it is right (look at it), copy it over the kept one";
    }
    return ::testing::AssertionFailure() << message.str();
}

::testing::AssertionResult same_canvas(const Picture &got, const Picture &want) {
    if (got.size() != want.size()) {
        return ::testing::AssertionFailure() << got.size() << " words instead of " << want.size();
    }
    long differ = 0;
    size_t first = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        // Whole words are compared here, top byte included, unlike in screen_is_kept_picture.
        if (got[i] != want[i]) {
            first = differ == 0 ? i : first;
            ++differ;
        }
    }
    if (differ == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << differ << " pixels differ, the first at x " << first % CANVAS_WIDTH << " y "
           << first / CANVAS_WIDTH << ": " << std::hex << got[first] << " instead of "
           << want[first];
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Scene; a
// parameterized test then prints the name, not the raw bytes of the struct.
void PrintTo(const Scene &scene, std::ostream *out) {
    *out << scene.name;
}

} // namespace fake
