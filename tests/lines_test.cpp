// The line index and the cutting of lines from the file's bytes, checked against a plain
// byte-by-byte reading of the line rules.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/lines.h"
#include "tests/support/document_text.h"
#include "tests/support/fake_platform.h"
#include "tests/support/line_rules.h"
#include "tests/support/pictures.h"

namespace {

using fake::document_lines;
using fake::printable;
using fake::reference_lines;
using fake::rep;

// What any redraw may walk: from a mark, at most 127 short lines and MARK_SPAN_BYTES, give or take
// a line and a 64-byte step; a long line lies between two marks of its own.
void expect_bounded_marks(const Document &document) {
    ASSERT_GE(document.mark_count, 1);
    EXPECT_EQ(document.marks[0].line, 0);
    EXPECT_EQ(document.marks[0].offset, 0u);
    int32_t long_lines = 0;
    for (int32_t i = 0; i < document.mark_count; ++i) {
        const LineMark mark = document.marks[i];
        const bool last = i + 1 == document.mark_count;
        const int32_t next_line = last ? document.line_count : document.marks[i + 1].line;
        const uint32_t next_offset = last ? document.size : document.marks[i + 1].offset;
        ASSERT_GT(next_line, mark.line) << "mark " << i;
        ASSERT_GE(next_offset, mark.offset) << "mark " << i;
        if (next_line == mark.line + 1 && next_offset - mark.offset > LONG_LINE_BYTES) {
            ASSERT_LT(long_lines, document.long_line_count);
            EXPECT_EQ(document.long_lines[long_lines].line, mark.line);
            EXPECT_EQ(document.long_lines[long_lines].end, next_offset);
            ++long_lines;
            continue;
        }
        EXPECT_LE(next_line - mark.line, 128) << "mark " << i;
        EXPECT_LE(next_offset - mark.offset, MARK_SPAN_BYTES + LONG_LINE_BYTES + 128)
            << "mark " << i;
    }
    EXPECT_EQ(long_lines, document.long_line_count);
}

void expect_cut_by_the_rules(Document &document, const std::string &text) {
    ASSERT_TRUE(fake::set_document_text(document, text));
    const std::vector<std::string> want = reference_lines(text);
    ASSERT_EQ(document.line_count, static_cast<int32_t>(want.size()))
        << (text.size() <= 400 ? printable(text) : std::to_string(text.size()) + " bytes");
    const std::vector<std::string> got = document_lines(document);
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(printable(got[i]), printable(want[i]))
            << "line " << i << " of " << (text.size() <= 400 ? printable(text) : "the text");
    }
    expect_bounded_marks(document);
}

class Lines : public ::testing::Test {
  protected:
    fake::Platform platform;
    void SetUp() override {
        document.platform = &platform;
    }
    void TearDown() override {
        free_document(document);
    }
    // Each text replaces the one before; the last is released at the end.
    void expect_lines_as_the_rules_say(const std::string &text) {
        expect_cut_by_the_rules(document, text);
    }
    Document document{};
};

} // namespace

TEST_F(Lines, EveryLineOfSmallTextsIsCutAsTheRulesSay) {
    std::mt19937 rng(9);
    for (int round = 0; round < 3000; ++round) {
        expect_lines_as_the_rules_say(fake::random_rule_text(rng, rng() % 400));
    }
}

TEST_F(Lines, RunsEndingAroundColumn80AtEveryAlignment) {
    // The pass handles 16 and 64 bytes at a time: put every case at every offset of a step.
    const std::vector<std::string> tails = {"\n", "\r\n", "\t", "\tx", "\r", "x", "\n\n", ""};
    for (size_t lead = 0; lead < 70; ++lead) {
        for (size_t run : {63u, 64u, 71u, 72u, 78u, 79u, 80u, 81u, 159u, 160u, 161u}) {
            for (const std::string &tail : tails) {
                SCOPED_TRACE("lead " + std::to_string(lead) + " run " + std::to_string(run) +
                             " tail " + printable(tail));
                expect_lines_as_the_rules_say(rep(lead, '\n') + rep(run, 'a') + tail + "b\n");
                expect_lines_as_the_rules_say(rep(lead % 8, 'c') + '\r' + rep(run, 'a') + tail);
            }
        }
    }
}

TEST_F(Lines, TabsAtEveryColumn) {
    for (size_t before = 0; before < 80; ++before) {
        for (const char *after : {"", "\n", "x", "\r", "\t", "\tx\n"}) {
            expect_lines_as_the_rules_say(rep(before, 'a') + '\t' + after + "end");
            expect_lines_as_the_rules_say("\r" + rep(before, 'a') + "\r\t" + after);
        }
    }
}

TEST_F(Lines, LongLinesAreCutOnceAndShownWhole) {
    struct Case {
        const char *name;
        std::string text;
    };
    std::string pairs;
    for (int i = 0; i < 5000; ++i) {
        pairs += "ab\r";
    }
    const std::vector<Case> cases = {
        {"CR alone", rep(100000, '\r')},
        {"CR alone, then text", rep(100000, '\r') + "tail"},
        {"text, then CR alone", "head" + rep(100000, '\r')},
        // LONG_LINE_BYTES + 1 and LONG_LINE_BYTES bytes, the LF included.
        {"a line just long enough", rep(LONG_LINE_BYTES - 1, '\r') + "x\n" + "next"},
        {"a line just short enough", rep(LONG_LINE_BYTES - 2, '\r') + "x\n" + "next"},
        {"the last line just long enough", "a\n" + rep(LONG_LINE_BYTES, '\r') + "x"},
        {"long lines side by side", pairs + "\n" + pairs + "\n" + pairs},
        {"long line after short ones", rep(200, '\n') + pairs + rep(200, '\n')},
        {"tabs over CRs", "abcdefgh" + rep(700, '\r') + "\t\tZ" + rep(79, 'q') + "\n"},
        {"full line in a long one", rep(600, '\r') + rep(79, 'f') + "\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expect_lines_as_the_rules_say(c.text);
    }
    expect_lines_as_the_rules_say(pairs);
    EXPECT_EQ(document.long_line_count, 1);
}

TEST_F(Lines, RandomLinesOfLargeTextsAreCutAsTheRulesSay) {
    std::mt19937 rng(31);
    for (int round = 0; round < 4; ++round) {
        const std::string text = fake::random_rule_text(rng, 3000000 + rng() % 100000);
        ASSERT_TRUE(fake::set_document_text(document, text));
        const std::vector<std::string> want = reference_lines(text);
        ASSERT_EQ(document.line_count, static_cast<int32_t>(want.size()));
        expect_bounded_marks(document);
        for (int pick = 0; pick < 400; ++pick) {
            const int32_t first =
                static_cast<int32_t>(rng() % static_cast<uint32_t>(document.line_count));
            const int32_t count = std::min<int32_t>(30, document.line_count - first);
            const std::vector<std::string> got = document_lines(document, first, count);
            for (int32_t i = 0; i < count; ++i) {
                ASSERT_EQ(printable(got[i]), printable(want[first + i]))
                    << "round " << round << " line " << first + i;
            }
        }
        // The very end of the data.
        const int32_t last = document.line_count - 1;
        EXPECT_EQ(printable(document_lines(document, last, 1)[0]), printable(want[last]));
    }
}

// Big data is indexed in pieces at once, each from a line start after a LF; the lines and the
// marks must come out as from one pass, wherever the pieces begin: after a full line's LF, a
// TAB that filled its line, a long line, or nowhere at all where a stretch has no LF.
TEST_F(Lines, PiecesIndexedAtOnceCutTheLinesAsOnePass) {
    struct Case {
        const char *name;
        std::string text;
    };
    std::mt19937 rng(77);
    const auto repeat = [](const std::string &unit, size_t size) {
        std::string out;
        while (out.size() < size) {
            out += unit;
        }
        return out;
    };
    const size_t big = 4500000; // pieces of about 1 MiB for four workers and more
    const std::vector<Case> cases = {
        {"random text", fake::random_rule_text(rng, big)},
        {"random text, another", fake::random_rule_text(rng, big + 4321)},
        {"full lines, each LF taken", repeat(rep(80, 'x') + "\n", big)},
        {"TABs filling each line", repeat(rep(10, '\t') + "\n", big)},
        {"long lines", repeat(rep(700, '\r') + "x\n", big)},
        {"a stretch without LF", rep(3200000, '\r') + "\nend\n" + rep(1200000, 'q')},
        {"no LF at all", rep(big, 'y')},
    };
    for (const int workers : {3, 8}) {
        platform.workers = workers;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            expect_lines_as_the_rules_say(c.text);
        }
    }
    // Line feeds alone, where the marks are densest.
    const std::string feeds = rep(3000000, '\n');
    ASSERT_TRUE(fake::set_document_text(document, feeds));
    EXPECT_EQ(document.line_count, 3000001);
    expect_bounded_marks(document);
    EXPECT_EQ(document_lines(document, 2999990, 11), std::vector<std::string>(11, rep(80, ' ')));
}

TEST_F(Lines, TheIndexCostsWellUnderAByteALine) {
    // Line feeds alone: one line per byte, the densest text there is.
    const std::string text = rep(4000000, '\n');
    ASSERT_TRUE(fake::set_document_text(document, text));
    ASSERT_EQ(document.line_count, 4000001);
    EXPECT_LE(static_cast<double>(document.mark_count) * sizeof(LineMark) / document.line_count,
              0.15);
    EXPECT_EQ(document.long_lines, nullptr);
    expect_bounded_marks(document);
    EXPECT_EQ(document_lines(document, 3999990, 11), std::vector<std::string>(11, rep(80, ' ')));
}

TEST_F(Lines, WordAtATimeBytesMatchTheVectorOnes) {
    std::mt19937 rng(5);
    const char pool[] = {'\t', '\n', '\r', 'a', 0, '\x8A', '\x89', '\x8D', '\x0B'};
    for (int round = 0; round < 20000; ++round) {
        uint8_t bytes[16];
        uint32_t lf = 0;
        uint32_t cr = 0;
        uint32_t tab = 0;
        for (int k = 0; k < 16; ++k) {
            bytes[k] = round % 2 == 0 ? static_cast<uint8_t>(pool[rng() % sizeof pool])
                                      : static_cast<uint8_t>(rng());
            lf |= (bytes[k] == '\n' ? 1u : 0u) << k;
            cr |= (bytes[k] == '\r' ? 1u : 0u) << k;
            tab |= (bytes[k] == '\t' ? 1u : 0u) << k;
        }
        for (const SpecialBytes got :
             {find_special_bytes(bytes), find_special_bytes_by_words(bytes)}) {
            ASSERT_EQ(got.lf, lf);
            ASSERT_EQ(got.cr, cr);
            ASSERT_EQ(got.tab, tab);
        }
    }
}

TEST_F(Lines, TheMarksFailingLeaveNoTextAndNothingHeld) {
    platform.fail_allocation = 1; // the data block is 0, the marks 1
    EXPECT_FALSE(fake::set_document_text(document, "a\nb"));
    EXPECT_EQ(document.data, nullptr);
    EXPECT_EQ(document.line_count, 0);
    EXPECT_EQ(platform.live_blocks, 0);
}
