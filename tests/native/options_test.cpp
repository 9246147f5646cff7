// The native program's command line: what each list of arguments asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/sdl/options.h"

namespace {

struct OptionCase {
    std::vector<const char *> arguments; // after the program's name
    CommandLine::Action action;
    std::vector<std::string> files;
    std::string refused;
};

} // namespace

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
    };
    for (const OptionCase &c : cases) {
        std::vector<const char *> values = {"marbelquintorvex"};
        std::string shown;
        for (const char *argument : c.arguments) {
            values.push_back(argument);
            shown += std::string(" ") + argument;
        }
        SCOPED_TRACE("arguments:" + shown);
        const CommandLine line = read_command_line(static_cast<int>(values.size()), values.data());
        EXPECT_EQ(line.action, c.action);
        if (c.action == CommandLine::View) {
            EXPECT_EQ(line.files, c.files);
        }
        EXPECT_EQ(line.refused, c.refused);
    }
}

TEST(Options, TheVersionAndTheUsage) {
    EXPECT_STREQ(VERSION_LINE, "marbelquintorvex 1.0\n");
    const std::string usage = USAGE;
    for (const char *named : {"--help", "--version", "--", "FILE"}) {
        EXPECT_NE(usage.find(named), std::string::npos) << named;
    }
}
