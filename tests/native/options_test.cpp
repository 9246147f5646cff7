// The native program's command line: what each list of arguments asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/sdl/options.h"

namespace {

// One row of the table: the arguments as typed and what the whole CommandLine must hold
// afterwards. Fields left out at the end of a row keep their defaults.
struct OptionCase {
    std::vector<const char *> arguments; // after the program's name
    CommandLine::Action action;
    std::vector<std::string> files;
    // What the refusal must name. An unknown option is given whole, so "--scales=2" keeps its
    // value; a bad scale gives the value alone, "x2" for "--scale=x2"; a scale with no value after
    // it gives "--scale" itself.
    std::string refused;
    // 0 stands for no scale taken, which the refused rows expect too: "--scale 9" must leave 0,
    // not 9.
    int scale = 0;
};

} // namespace

// The rows fix the rules between arguments as well as each one alone: options may follow files,
// the first "--" makes all after it files, an unknown option before "--help" is still refused, and
// the last of several scales wins, so 2 then 5 gives 5. Scales 1 and 8 are taken, 0 and 9 refused.
TEST(Options, EachCommandLineAsLinuxProgramsTakeThem) {
    const OptionCase cases[] = {
        {{}, CommandLine::View, {}, ""},
        {{"notes.txt"}, CommandLine::View, {"notes.txt"}, ""},
        {{"a.txt", "b.txt"}, CommandLine::View, {"a.txt", "b.txt"}, ""},
        {{"--help"}, CommandLine::Help, {}, ""},
        {{"--version"}, CommandLine::Version, {}, ""},
        {{"notes.txt", "--help"}, CommandLine::Help, {}, ""},
        {{"--", "--help"}, CommandLine::View, {"--help"}, ""},
        {{"--", "-x", "--"}, CommandLine::View, {"-x", "--"}, ""},
        {{"a.txt", "--", "-b"}, CommandLine::View, {"a.txt", "-b"}, ""},
        {{"-x"}, CommandLine::Refuse, {}, "-x"},
        {{"--verbose", "a.txt"}, CommandLine::Refuse, {}, "--verbose"},
        {{"-"}, CommandLine::Refuse, {}, "-"},
        {{"--help=yes"}, CommandLine::Refuse, {}, "--help=yes"},
        {{"--bogus", "--help"}, CommandLine::Refuse, {}, "--bogus"},
        {{"a-b.txt", "./-c"}, CommandLine::View, {"a-b.txt", "./-c"}, ""},
        {{"--scale", "2", "a.txt"}, CommandLine::View, {"a.txt"}, "", 2},
        {{"a.txt", "--scale=3"}, CommandLine::View, {"a.txt"}, "", 3},
        {{"--scale", "1"}, CommandLine::View, {}, "", 1},
        {{"--scale", "8"}, CommandLine::View, {}, "", 8},
        {{"--scale", "2", "--scale", "5"}, CommandLine::View, {}, "", 5},
        {{"--", "--scale", "2"}, CommandLine::View, {"--scale", "2"}, ""},
        {{"--scale", "0"}, CommandLine::Refuse, {}, "0"},
        {{"--scale", "9"}, CommandLine::Refuse, {}, "9"},
        {{"--scale", "02"}, CommandLine::Refuse, {}, "02"},
        {{"--scale", "1.5"}, CommandLine::Refuse, {}, "1.5"},
        {{"--scale", "-2"}, CommandLine::Refuse, {}, "-2"},
        {{"--scale", ""}, CommandLine::Refuse, {}, ""},
        {{"--scale=x2"}, CommandLine::Refuse, {}, "x2"},
        {{"--scale", "99999999999"}, CommandLine::Refuse, {}, "99999999999"},
        {{"a.txt", "--scale"}, CommandLine::Refuse, {}, "--scale"},
        {{"--scales=2"}, CommandLine::Refuse, {}, "--scales=2"},
    };
    for (const OptionCase &c : cases) {
        // The first entry takes the place of the program's name. No null pointer ends the list,
        // unlike the argv of main, so the reader must stop by the count, also when "--scale" comes
        // last and has no value.
        std::vector<const char *> values = {"marbelquintorvex"};
        std::string shown;
        for (const char *argument : c.arguments) {
            values.push_back(argument);
            shown += std::string(" ") + argument;
        }
        SCOPED_TRACE("arguments:" + shown);
        const CommandLine line = read_command_line(static_cast<int>(values.size()), values.data());
        EXPECT_EQ(line.action, c.action);
        // Files count only for a view. The row "notes.txt --help" lists none, yet says nothing of
        // what the reader collected before it met the option.
        if (c.action == CommandLine::View) {
            EXPECT_EQ(line.files, c.files);
        }
        EXPECT_EQ(line.refused, c.refused);
        EXPECT_EQ(line.scale, c.scale);
        if (c.action == CommandLine::Refuse) {
            // One line that names the option or the argument refused.
            EXPECT_EQ(line.why.find('\n'), std::string::npos) << line.why;
            // An empty string is found in any text, so for the empty scale value the check looks
            // for the option's name instead.
            EXPECT_NE(line.why.find(c.refused.empty() ? "--scale" : c.refused), std::string::npos)
                << line.why;
        }
    }
}

// The usage lies about nothing: every option it names is one the command line takes, and it
// fits a terminal of 80 columns.
TEST(Options, EveryOptionTheUsageNamesIsTaken) {
    const std::string usage = USAGE;
    int named = 0;
    // The first search does without the line feed; the later ones need it, so a dash inside a
    // description is not taken for an option.
    for (size_t at = usage.find("  -"); at != std::string::npos; at = usage.find("\n  -", at)) {
        const size_t start = usage.find('-', at);
        // The name ends at a space or a line feed, so a value's placeholder after it stays out. If
        // neither follows, end is npos: substr then takes the rest, and the next search from npos
        // ends the loop.
        const size_t end = usage.find_first_of(" \n", start);
        const std::string option = usage.substr(start, end - start);
        std::vector<const char *> values = {"marbelquintorvex", option.c_str()};
        // Without a value this option would be refused for that reason, not for being unknown.
        if (option == "--scale") {
            values.push_back("2");
        }
        const CommandLine line = read_command_line(static_cast<int>(values.size()), values.data());
        EXPECT_NE(line.action, CommandLine::Refuse) << option << ": " << line.why;
        ++named;
        at = end;
    }
    // Keeps the test from passing with no option found, should the layout of the usage change.
    EXPECT_GE(named, 4);
    size_t line_start = 0;
    for (size_t end = usage.find('\n'); end != std::string::npos; end = usage.find('\n', end + 1)) {
        EXPECT_LE(end - line_start, 80u) << usage.substr(line_start, end - line_start);
        line_start = end + 1;
    }
}
