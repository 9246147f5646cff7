// The find line and copying: the bytes a typed character stands for, the search against a plain
// byte-by-byte reading of the rules, the highlighted cells against the line rules' places, the
// view's move to a match, the find line's keys and the copied text.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/lines.h"
#include "document/search.h"
#include "render/canvas.h"
#include "render/glyph_characters.h"
#include "tests/support/document_text.h"
#include "tests/support/fake_platform.h"
#include "tests/support/find_rules.h"
#include "tests/support/line_rules.h"
#include "tests/support/pictures.h"
#include "viewer/find.h"

namespace {

using fake::shown;

// --- The bytes of a typed character ------------------------------------------------------

TEST(Find, TypedCharactersStandForTheBytesWhoseGlyphReadsAsThem) {
    const struct {
        char32_t character;
        std::vector<int> bytes;
    } cases[] = {
        {U'a', {'a'}},       {U'A', {'A'}},       {U'/', {'/'}},       {U' ', {0x20}},
        {U'\u00E9', {0xC9}}, {U'\u00C0', {0x80}}, {U'\u20AC', {0xA4}}, {U'\u0178', {0x7F, 0xBE}},
        {U'\u00A6', {0xA6}}, {U'\t', {}},         {U'\r', {}},         {U'\n', {}},
        {U'\u00A4', {}},     {U'\u00A0', {}},     {U'\u4E2D', {}},     {U'\U0001F600', {}},
    };
    for (const auto &c : cases) {
        uint8_t bytes[2];
        const int count = bytes_reading_as(c.character, bytes);
        std::vector<int> got(bytes, bytes + count);
        EXPECT_EQ(got, c.bytes) << "U+" << std::hex << static_cast<uint32_t>(c.character);
        for (int byte : got) { // what the title bar draws reads back as the character
            EXPECT_EQ(glyph_character(static_cast<uint8_t>(byte)),
                      c.character == U' ' ? u' ' : static_cast<char16_t>(c.character));
        }
    }
}

// --- The search against the plain reading --------------------------------------------------

struct Searched {
    fake::Platform platform;
    Document document{};
    explicit Searched(const std::string &text, int workers = 1) {
        platform.workers = workers;
        document.platform = &platform;
        EXPECT_TRUE(fake::set_document_text(document, text));
    }
    ~Searched() {
        free_document(document);
    }
};

SearchPattern pattern_of(const std::u16string &query) {
    FindLine find{};
    find.length = static_cast<int>(query.size());
    for (size_t k = 0; k < query.size(); ++k) {
        find.query[k] = query[k];
    }
    return query_pattern(find);
}

uint32_t oracle_next(const std::vector<size_t> &starts, uint32_t from) {
    for (size_t s : starts) {
        if (s >= from) {
            return static_cast<uint32_t>(s);
        }
    }
    return NO_MATCH;
}

uint32_t oracle_previous(const std::vector<size_t> &starts, uint32_t before) {
    uint32_t found = NO_MATCH;
    for (size_t s : starts) {
        if (s < before) {
            found = static_cast<uint32_t>(s);
        }
    }
    return found;
}

// Every next and previous from every origin of small random files over a small alphabet, on
// one worker and on four, with the widest vectors the processor has and with 16 bytes.
class EitherVectorWidth : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        use_wide_vectors(GetParam());
    }
    void TearDown() override {
        use_wide_vectors(true);
    }
};

INSTANTIATE_TEST_SUITE_P(Find, EitherVectorWidth, ::testing::Bool());

TEST_P(EitherVectorWidth, NextAndPreviousAgreeWithThePlainReadingEverywhere) {
    const std::string alphabet = std::string("aAbB \t\r\n") + '\x7F' + '\xBE' + '\xC9' + '\xE9';
    const std::u16string characters = u"aAbB \u0178\u00E9";
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::string text(1 + rng() % 300, ' ');
        for (char &byte : text) {
            byte = alphabet[rng() % alphabet.size()];
        }
        std::u16string query(1 + rng() % 4, u' ');
        for (char16_t &c : query) {
            c = characters[rng() % characters.size()];
        }
        const std::vector<size_t> starts = fake::reference_matches(text, query);
        Searched searched(text, 1 + round % 2 * 3);
        const SearchPattern pattern = pattern_of(query);
        for (uint32_t at = 0; at <= text.size() + 1; ++at) {
            ASSERT_EQ(find_next(searched.document, pattern, at), oracle_next(starts, at))
                << "round " << round << " from " << at;
            ASSERT_EQ(find_previous(searched.document, pattern, at), oracle_previous(starts, at))
                << "round " << round << " before " << at;
        }
    }
}

// A match that straddles the edge of a stretch of the scan or of a worker's piece is found
// wherever the edge falls, forwards and backwards.
TEST_P(EitherVectorWidth, AMatchAcrossTheEdgesOfTheScansPiecesIsFound) {
    const uint32_t size = 6u << 20;
    const std::u16string query = u"needle";
    for (int workers : {1, 4}) {
        for (uint32_t edge : {1u << 16, 1u << 20, 2u << 20, 3u << 20, 5u << 20}) {
            for (uint32_t before : {1u, 3u, 5u, 6u}) {
                std::string text(size, 'x');
                const uint32_t at = edge - before;
                text.replace(at, 6, "needle");
                Searched searched(text, workers);
                const SearchPattern pattern = pattern_of(query);
                EXPECT_EQ(find_next(searched.document, pattern, 0), at) << workers << " " << at;
                EXPECT_EQ(find_previous(searched.document, pattern, size), at)
                    << workers << " " << at;
                EXPECT_EQ(find_next(searched.document, pattern, at + 1), NO_MATCH);
                EXPECT_EQ(find_previous(searched.document, pattern, at), NO_MATCH);
            }
        }
    }
}

// Queries and data made alike, where a check of each start would cost the query's length:
// the answers are still those of the plain reading.
TEST_P(EitherVectorWidth, QueriesLikeTheirDataAreFoundExactly) {
    std::string lines;
    for (int k = 0; k < 4000; ++k) {
        lines += std::string(79, 'a') + '\n';
    }
    const std::u16string a62b = std::u16string(62, u'a') + u'b';
    const std::u16string a31ba31 = std::u16string(31, u'a') + u'b' + std::u16string(31, u'a');
    const std::u16string a63(63, u'a');
    std::string with_one = lines;
    with_one.replace(200000, 63, std::string(31, 'a') + 'B' + std::string(31, 'a'));
    const struct {
        const std::string *text;
        std::u16string query;
    } cases[] = {
        {&lines, a62b}, {&lines, a31ba31}, {&lines, a63}, {&with_one, a31ba31}, {&with_one, a62b}};
    for (const auto &c : cases) {
        const std::vector<size_t> starts = fake::reference_matches(*c.text, c.query);
        for (int workers : {1, 4}) {
            Searched searched(*c.text, workers);
            const SearchPattern pattern = pattern_of(c.query);
            for (uint32_t at : {0u, 1u, 79u, 150000u, 200000u, 200001u, 300000u}) {
                EXPECT_EQ(find_next(searched.document, pattern, at), oracle_next(starts, at));
                EXPECT_EQ(find_previous(searched.document, pattern, at),
                          oracle_previous(starts, at));
            }
        }
    }
}

TEST(Find, TheFilesFirstAndLastBytesAreFound) {
    const std::string text = "Zebra in the middle, zebra at the enD";
    Searched searched(text);
    EXPECT_EQ(find_next(searched.document, pattern_of(u"z"), 0), 0u);
    EXPECT_EQ(find_previous(searched.document, pattern_of(u"d"), NO_MATCH),
              static_cast<uint32_t>(text.size() - 1));
    EXPECT_EQ(find_next(searched.document, pattern_of(u"D"), 0),
              static_cast<uint32_t>(text.size() - 1));
    EXPECT_EQ(find_next(searched.document, pattern_of(u"the enD"), 0),
              static_cast<uint32_t>(text.size() - 7));
    EXPECT_EQ(find_next(searched.document, pattern_of(u"the enDx"), 0), NO_MATCH);
}

// --- The cells of a byte -------------------------------------------------------------------

TEST(Find, EveryBytesCellIsTheOneTheLineRulesStoreItIn) {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        const std::string text = fake::random_rule_text(rng, 2000 + rng() % 30000);
        const auto places = fake::reference_places(text);
        Searched searched(text);
        for (uint32_t i = 0; i < text.size(); ++i) {
            if (places[i].first < 0) {
                continue;
            }
            const CellPlace place = place_of_byte(searched.document, i);
            ASSERT_EQ(std::make_pair(static_cast<int>(place.line), place.column), places[i])
                << "round " << round << " byte " << i;
        }
    }
}

// --- The viewer: keys, pictures, the view ---------------------------------------------------

void type(fake::Session &session, const std::u16string &text) {
    for (char16_t c : text) {
        Event event{Event::Text};
        event.character = c;
        session.send(event);
    }
}

void key(fake::Session &session, int key, uint8_t modifiers = 0) {
    Event down{Event::KeyDown};
    down.key = key;
    down.modifiers = modifiers;
    session.send(down);
    Event up{Event::KeyUp};
    up.key = key;
    up.modifiers = modifiers;
    session.send(up);
}

// Whether the window shows the text cell blue behind its glyph, and as glyph `byte`.
bool cell_highlighted(const Viewer &viewer, int row, int column) {
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint32_t pixel =
                shown(viewer, TEXT_AREA.x0 + 8 * column + x, TEXT_AREA.y0 + 8 * row + y);
            if (pixel == COLOR_BLUE) {
                return true;
            }
        }
    }
    return false;
}

// The cells on show that are highlighted, as (line, column).
std::set<std::pair<int, int>> highlighted_cells(const Viewer &viewer) {
    std::set<std::pair<int, int>> cells;
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int column = 0; column < TEXT_COLUMNS; ++column) {
            if (cell_highlighted(viewer, row, column)) {
                cells.emplace(viewer.scroll.top_line + row, column);
            }
        }
    }
    return cells;
}

// The cells that the line rules store the match's bytes in.
std::set<std::pair<int, int>> match_cells(const std::string &text, size_t start, size_t length) {
    const auto places = fake::reference_places(text);
    std::set<std::pair<int, int>> cells;
    for (size_t i = start; i < start + length; ++i) {
        cells.insert(places[i]);
    }
    return cells;
}

// The title bar as the find line shows it: the glyphs of `text` from x 31, then the cursor, a
// cell of black, then blue up to the indicator.
void expect_find_bar(const Viewer &viewer, const std::string &text) {
    const int length = static_cast<int>(text.size());
    for (int y = 1; y <= 8; ++y) {
        for (int x = 31; x < 629; ++x) {
            const int k = (x - 31) / 8;
            uint32_t expected = COLOR_BLUE;
            if (k < length) {
                if (fake::glyph_ink(static_cast<uint8_t>(text[k]), y - 1, (x - 31) % 8)) {
                    expected = COLOR_BLACK;
                }
            } else if (k == length) {
                expected = COLOR_BLACK;
            }
            ASSERT_EQ(shown(viewer, x, y), expected) << "x " << x << " y " << y;
        }
    }
}

struct Viewed {
    fake::Platform platform;
    fake::Session session{platform};
    std::string text;
    explicit Viewed(const std::string &file) : text(file) {
        platform.add_file(u"f.txt", file);
        session.start({u"viewer.exe", u"f.txt"});
        session.take_effects();
        session.take_changes();
    }
    const Viewer &viewer() {
        return session.viewer();
    }
};

std::string numbered(int lines) {
    std::string text;
    for (int k = 0; k < lines; ++k) {
        text += "line " + std::to_string(k) + " of the file\n";
    }
    return text;
}

TEST(Find, CtrlFOrASlashOpensTheFindLineEmpty) {
    for (bool slash : {false, true}) {
        Viewed viewed(numbered(100) + "a/b\n");
        if (slash) {
            type(viewed.session, u"/");
        } else {
            key(viewed.session, KEY_F, MODIFIER_CTRL);
        }
        EXPECT_TRUE(viewed.viewer().find.open);
        expect_find_bar(viewed.viewer(), "Find: ");
        type(viewed.session, u"/");                // now a character of the query
        key(viewed.session, KEY_F, MODIFIER_CTRL); // changes nothing
        expect_find_bar(viewed.viewer(), "Find: /");
        EXPECT_TRUE(viewed.session.take_effects().empty());
    }
}

// Each case types a query into a file and says which match is current, and where the view is.
TEST(Find, SearchAsYouTypeFindsTheFirstMatchFromTheTopLine) {
    std::string across = std::string(78, '.') + "abcd\n";
    const struct {
        const char *name;
        std::string text;
        std::u16string query;
        std::string bar;
        long start; // -1: no current match
    } cases[] = {
        {"either case", "xx NeEdLe yy", u"needle", "Find: needle", 3},
        {"a capital is exact", "needle Needle", u"Needle", "Find: Needle", 7},
        {"a capital is exact, nothing", "needle NEEDLE", u"Needle", "Not found: Needle", -1},
        {"across an 80-cell cut", across, u"abcd", "Find: abcd", 78},
        {"after a lone CR", "hello\rXY there", u"XY", "Find: XY", 6},
        {"after a TAB", "a\tneedle", u"needle", "Find: needle", 2},
        {"an accented letter", "caf\xC9 caf\xE9", u"caf\u00E9", "Find: caf\xC9", 0},
        {"either byte of one glyph", "x\xBEy x\x7Fy", u"x\u0178y", "Find: x\x7Fy", 0},
        {"a space is only the space",
         "a\x01"
         "b a b",
         u"a b", "Find: a b", 4},
        {"the first byte", "zoo", u"z", "Find: z", 0},
        {"the last byte", "abcdefgh", u"h", "Find: h", 7},
        {"not found", "abc", u"abd", "Not found: abd", -1},
        {"characters no glyph reads as are not taken", "a b", u"a\u4E2D\t b", "Find: a b", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Viewed viewed(c.text);
        key(viewed.session, KEY_F, MODIFIER_CTRL);
        type(viewed.session, c.query);
        const FindLine &find = viewed.viewer().find;
        EXPECT_EQ(find.has_match, c.start >= 0);
        expect_find_bar(viewed.viewer(), c.bar);
        std::set<std::pair<int, int>> expected;
        if (c.start >= 0) {
            EXPECT_EQ(find.match_start, static_cast<uint32_t>(c.start));
            expected = match_cells(c.text, static_cast<size_t>(c.start), c.bar.size() - 6);
        }
        EXPECT_EQ(highlighted_cells(viewed.viewer()), expected);
    }
}

TEST(Find, TheQueryHoldsAtMostSixtyThreeCharacters) {
    const std::string text = std::string(70, 'q') + "\n";
    Viewed viewed(text);
    key(viewed.session, KEY_F, MODIFIER_CTRL);
    type(viewed.session, std::u16string(64, u'q'));
    EXPECT_EQ(viewed.viewer().find.length, 63);
    expect_find_bar(viewed.viewer(), "Find: " + std::string(63, 'q'));
    EXPECT_EQ(highlighted_cells(viewed.viewer()), match_cells(text, 0, 63));
    key(viewed.session, KEY_BACKSPACE);
    EXPECT_EQ(viewed.viewer().find.length, 62);
    key(viewed.session, KEY_ESCAPE);
    key(viewed.session, KEY_F3);
    EXPECT_EQ(viewed.viewer().find.length, 62); // the last query
    EXPECT_EQ(highlighted_cells(viewed.viewer()), match_cells(text, 0, 62));
}

// Next and previous step through the matches and stop at the file's ends, leaving the match
// where it was; the view follows a match that is out of sight.
TEST(Find, NextAndPreviousStepThroughTheMatches) {
    std::string text = numbered(200);
    Viewed viewed(text);
    const auto starts = fake::reference_matches(text, u"line 1");
    ASSERT_GT(starts.size(), 100u);
    key(viewed.session, KEY_F, MODIFIER_CTRL);
    type(viewed.session, u"line 1");
    EXPECT_EQ(viewed.viewer().find.match_start, starts[0]);
    for (size_t k = 1; k < starts.size(); ++k) {
        key(viewed.session, k % 2 ? KEY_ENTER : KEY_F3);
        ASSERT_EQ(viewed.viewer().find.match_start, starts[k]);
        const int32_t line = viewed.viewer().find.match_line;
        const int32_t top = viewed.viewer().scroll.top_line;
        ASSERT_TRUE(line >= top && line < top + 30) << "match " << k;
    }
    key(viewed.session, KEY_ENTER); // past the last: not found, nothing else changes
    EXPECT_TRUE(viewed.viewer().find.not_found);
    EXPECT_EQ(viewed.viewer().find.match_start, starts.back());
    EXPECT_FALSE(highlighted_cells(viewed.viewer()).empty());
    expect_find_bar(viewed.viewer(), "Not found: line 1");
    key(viewed.session, KEY_ENTER, MODIFIER_SHIFT);
    EXPECT_FALSE(viewed.viewer().find.not_found);
    EXPECT_EQ(viewed.viewer().find.match_start, starts[starts.size() - 2]);
    key(viewed.session, KEY_HOME);
    EXPECT_EQ(viewed.viewer().scroll.top_line, 0); // the viewer's keys work as always
    for (size_t k = starts.size() - 2; k-- > 0;) {
        key(viewed.session, k % 2 ? KEY_ENTER : KEY_F3, MODIFIER_SHIFT);
        ASSERT_EQ(viewed.viewer().find.match_start, starts[k]);
    }
    key(viewed.session, KEY_F3, MODIFIER_SHIFT);
    EXPECT_TRUE(viewed.viewer().find.not_found);
    EXPECT_EQ(viewed.viewer().find.match_start, starts[0]);
}

// The view moves to a match of which any cell is out of sight: its first line on top, no
// further down than the last page; a match on show leaves the view.
TEST(Find, TheViewMovesToAMatchOutOfSight) {
    const std::string text = numbered(100);
    const struct {
        std::u16string query;
        int32_t top_before;
        int32_t top_after;
    } cases[] = {
        {u"line 50 ", 0, 50},  {u"line 95 ", 0, 71},  {u"line 20 ", 0, 0},
        {u"line 20 ", 30, 20}, {u"line 95 ", 70, 70},
    };
    for (const auto &c : cases) {
        Viewed viewed(text);
        while (viewed.viewer().scroll.top_line < c.top_before) {
            key(viewed.session, KEY_DOWN);
        }
        key(viewed.session, KEY_F3); // no last query: opens the line, finds nothing
        EXPECT_FALSE(viewed.viewer().find.not_found);
        type(viewed.session, c.query);
        // 101 lines, the last empty: the last page begins at line 71.
        // The origin is the top line's first byte: a match above it is not found by typing.
        const bool above = viewed.viewer().find.not_found;
        if (above) {
            key(viewed.session, KEY_ENTER, MODIFIER_SHIFT);
        }
        EXPECT_TRUE(viewed.viewer().find.has_match);
        EXPECT_EQ(viewed.viewer().scroll.top_line, c.top_after);
    }
}

// A match that runs over the bottom of the view is brought up whole.
TEST(Find, AMatchPartlyBelowTheViewMovesItsFirstLineToTheTop) {
    std::string text;
    for (int k = 0; k < 29; ++k) {
        text += "x\n";
    }
    text += std::string(78, '.') + "abcd\n";
    for (int k = 0; k < 40; ++k) {
        text += "y\n";
    }
    Viewed viewed(text);
    key(viewed.session, KEY_F, MODIFIER_CTRL);
    type(viewed.session, u"abc");
    EXPECT_EQ(viewed.viewer().scroll.top_line, 29);
    EXPECT_EQ(highlighted_cells(viewed.viewer()), match_cells(text, text.find("abc"), 3));
}

TEST(Find, EscapeClosesTheFindLineThenEndsTheViewer) {
    Viewed viewed(numbered(100));
    key(viewed.session, KEY_F, MODIFIER_CTRL);
    type(viewed.session, u"line 7");
    EXPECT_FALSE(highlighted_cells(viewed.viewer()).empty());
    viewed.session.take_effects();
    key(viewed.session, KEY_ESCAPE);
    EXPECT_FALSE(viewed.viewer().find.open);
    EXPECT_FALSE(viewed.session.ended());
    EXPECT_TRUE(highlighted_cells(viewed.viewer()).empty());
    // The title again, the picture of a viewer that never opened the find line.
    fake::Platform platform;
    fake::Session plain(platform);
    platform.add_file(u"f.txt", numbered(100));
    plain.start({u"viewer.exe", u"f.txt"});
    EXPECT_EQ(std::vector<uint32_t>(std::begin(viewed.viewer().screen.pixels),
                                    std::end(viewed.viewer().screen.pixels)),
              std::vector<uint32_t>(std::begin(plain.viewer().screen.pixels),
                                    std::end(plain.viewer().screen.pixels)));
    key(viewed.session, KEY_ESCAPE);
    EXPECT_TRUE(viewed.session.ended());
}

TEST(Find, EnterWithTheFindLineClosedDoesNothing) {
    Viewed viewed(numbered(100));
    const std::vector<uint32_t> before(std::begin(viewed.viewer().screen.pixels),
                                       std::end(viewed.viewer().screen.pixels));
    viewed.session.take_changes();
    key(viewed.session, KEY_ENTER);
    key(viewed.session, KEY_ENTER, MODIFIER_SHIFT);
    key(viewed.session, KEY_BACKSPACE);
    type(viewed.session, u"abc");
    EXPECT_TRUE(viewed.session.take_changes().empty());
    EXPECT_TRUE(viewed.session.take_effects().empty());
    EXPECT_FALSE(viewed.viewer().find.open);
}

TEST(Find, F3WithTheLineClosedSearchesTheLastQueryFromTheTopLine) {
    std::string text = numbered(200);
    const auto starts = fake::reference_matches(text, u"of the");
    Viewed viewed(text);
    key(viewed.session, KEY_F, MODIFIER_CTRL);
    type(viewed.session, u"of the");
    key(viewed.session, KEY_ESCAPE);
    for (int k = 0; k < 5; ++k) {
        key(viewed.session, KEY_PAGE_DOWN); // top line 150
    }
    key(viewed.session, KEY_F3);
    EXPECT_TRUE(viewed.viewer().find.open);
    EXPECT_EQ(viewed.viewer().find.match_start, starts[150]);
    key(viewed.session, KEY_ESCAPE);
    key(viewed.session, KEY_F3, MODIFIER_SHIFT);
    EXPECT_EQ(viewed.viewer().find.match_start, starts[149]);
    expect_find_bar(viewed.viewer(), "Find: of the");
}

TEST(Find, LoadingAnotherFileClosesTheFindLine) {
    Viewed viewed(numbered(100));
    viewed.platform.add_file(u"g.txt", numbered(50));
    key(viewed.session, KEY_F, MODIFIER_CTRL);
    type(viewed.session, u"line 9");
    viewed.session.drop(u"g.txt");
    EXPECT_FALSE(viewed.viewer().find.open);
    EXPECT_TRUE(highlighted_cells(viewed.viewer()).empty());
    key(viewed.session, KEY_F3); // the last query, in the new file
    EXPECT_TRUE(viewed.viewer().find.has_match);
}

TEST(Find, WithNoFileNothingIsFound) {
    fake::Platform platform;
    fake::Session session(platform);
    session.start({u"viewer.exe"});
    key(session, KEY_F, MODIFIER_CTRL);
    type(session, u"abc");
    EXPECT_TRUE(session.viewer().find.not_found);
    expect_find_bar(session.viewer(), "Not found: abc");
}

// --- Copy ------------------------------------------------------------------------------------

// The text the copy carries: each row's cells as characters, blanks at the end dropped, a LF
// after each, no rows past the end.
std::u16string expected_copy(const std::string &text, int top) {
    const auto lines = fake::reference_lines(text);
    std::u16string out;
    for (int line = top; line < top + 30 && line < static_cast<int>(lines.size()); ++line) {
        std::u16string row;
        for (char byte : lines[line]) {
            row += glyph_character(static_cast<uint8_t>(byte));
        }
        row.erase(row.find_last_not_of(u' ') + 1);
        out += row + u'\n';
    }
    return out;
}

TEST(Find, CtrlCCopiesTheLinesOnShow) {
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        const std::string text = fake::random_rule_text(rng, 100 + rng() % 8000);
        Viewed viewed(text);
        for (int k = round % 4; k > 0; --k) {
            key(viewed.session, KEY_PAGE_DOWN);
        }
        viewed.session.take_effects();
        key(viewed.session, round % 2 ? KEY_C : KEY_INSERT, MODIFIER_CTRL);
        const std::vector<Effect> effects = viewed.session.take_effects();
        ASSERT_EQ(effects.size(), 1u);
        ASSERT_EQ(effects[0].kind, Effect::Copy);
        EXPECT_EQ(std::u16string(effects[0].text),
                  expected_copy(text, viewed.viewer().scroll.top_line))
            << "round " << round;
    }
}

TEST(Find, CopyWithNoFileLeavesTheClipboard) {
    fake::Platform platform;
    fake::Session session(platform);
    session.start({u"viewer.exe"});
    session.take_effects();
    key(session, KEY_C, MODIFIER_CTRL);
    key(session, KEY_C); // C alone is no copy
    EXPECT_TRUE(session.take_effects().empty());
}

} // namespace
