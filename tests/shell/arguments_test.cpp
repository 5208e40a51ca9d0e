// The window program's command line: what each argument list asks for, and
// the paths it names, made absolute against the current folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "shell/arguments.hpp"

namespace nimbrel::shell {
namespace {

using Action = Arguments::Action;

// One row of the first test: the argument list given and what its parse must yield. Paths holds
// only names that must survive, in order, so an empty argument has no entry.
struct Case {
    std::vector<std::string> Args;
    Action Wanted;
    bool Automation;
    std::vector<std::string> Paths;  // relative ones under the current folder
};

// Builds the expected text by plain joining and resolves no "..", so a row must list an absolute
// path already in its final form, such as "/tmp/c.png" for "/tmp/b/../c.png".
std::string underCurrentFolder(const std::string& path) {
    if (path.starts_with('/')) return path;
    std::vector<char> buffer(4096);
    EXPECT_NE(getcwd(buffer.data(), buffer.size()), nullptr);
    return std::string(buffer.data()) + "/" + path;
}

TEST(ParseArguments, TellsWhatTheCommandLineAsksFor) {
    const std::vector<Case> cases = {
        {{}, Action::OpenWindow, false, {}},
        {{"--help"}, Action::ShowHelp, false, {}},
        {{"--version"}, Action::ShowVersion, false, {}},
        // Whatever follows is not looked at.
        {{"a.jpg", "--help", "--bogus"}, Action::ShowHelp, false, {}},
        {{"--version", "--help"}, Action::ShowVersion, false, {}},
        {{"--automation", "a.jpg", "/tmp/b/../c.png"}, Action::OpenWindow, true, {"a.jpg", "/tmp/c.png"}},
        {{"", "a.jpg", ""}, Action::OpenWindow, false, {"a.jpg"}},
        // After "--" every argument is a path.
        {{"--", "--help", "-x.jpg", "--automation"}, Action::OpenWindow, false, {"--help", "-x.jpg", "--automation"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        const auto parsed = ParseArguments(c.Args);
        // The lines below read through parsed, so a refusal ends the whole test here, and the rows
        // after it do not run.
        ASSERT_TRUE(parsed.ok()) << parsed.message();
        EXPECT_EQ(parsed->Wanted, c.Wanted);
        EXPECT_EQ(parsed->Window.Automation, c.Automation);
        std::vector<std::string> expected;
        for (const auto& path : c.Paths) expected.push_back(underCurrentFolder(path));
        EXPECT_EQ(parsed->Window.Paths, expected);
    }
}

// Complements the rows above: an unknown option after "--help" is ignored, but one before it wins,
// as {"-", "--help"} shows. A lone "-" counts as an option, not as a path.
TEST(ParseArguments, RefusesUnknownOptionsWhereverTheyStand) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--no-such-option"}, "unknown option '--no-such-option'"},
        {{"photo.jpg", "-x"}, "unknown option '-x'"},
        {{"-", "--help"}, "unknown option '-'"},
        {{"-h"}, "unknown option '-h'"},
    };
    for (const auto& [args, message] : cases) {
        const auto parsed = ParseArguments(args);
        // Printed by hand because this loop sets no trace naming the failing row.
        ASSERT_FALSE(parsed.ok()) << testing::PrintToString(args);
        EXPECT_EQ(parsed.message(), message);
    }
}

}  // namespace
}  // namespace nimbrel::shell
