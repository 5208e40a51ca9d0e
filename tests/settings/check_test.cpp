/*
 * Checks which suffixes and profile names are accepted, by calling the check functions directly
 * without a settings file.
 */
#include <gtest/gtest.h>

#include "settings/check.hpp"

namespace nimbrel::settings {
namespace {

// A slash or backslash is refused anywhere, but ".." only as the whole suffix: "..a" and "..."
// pass.
TEST(SettingsCheck, Suffixes) {
    using namespace std::string_literals;
    // Beside the refused format characters: U+200A, U+2010, U+202F, U+2065, U+206A.
    for (const std::string& ok :
         {""s, "_clean"s, "-x"s, " "s, "."s, "..."s, "..a"s, "a.."s, "%d%%"s, "_\xc3\xbc"s, std::string(300, 'x'),
          "_\xe2\x80\x8a"s, "_\xe2\x80\x90"s, "_\xe2\x80\xaf"s, "_\xe2\x81\xa5"s, "_\xe2\x81\xaa"s})
        EXPECT_TRUE(CheckSuffix(ok).ok()) << ok;
    // The s suffix keeps the length, so "\0"s is one NUL byte and not the empty, valid suffix. The
    // split literal stops \x9b from taking in the digits 31.
    for (const std::string& bad :
         {"/"s, "a/b"s, "/.."s, "../"s, "\\"s, "..\\x"s, ".."s, "\0"s, "_\n"s, "\t"s, "\x1b[2J"s, "\x7f"s, "\xc2\x80"s,
          "_\xc2\x9b"
          "31m"s})
        EXPECT_FALSE(CheckSuffix(bad).ok()) << bad;
    // Invisible and direction-changing format characters, first and last of each range.
    for (const std::string& hidden :
         {"_\xe2\x80\x8b"s, "\xe2\x80\x8f_"s, "_\xe2\x80\xaa"s, "_\xe2\x80\xaegpj"s, "\xe2\x81\xa6"s, "a\xe2\x81\xa9"s})
        EXPECT_EQ(CheckSuffix(hidden).message(), "a suffix cannot hold invisible or direction-changing characters")
            << hidden;
}

// Names must match exactly: capitals, a trailing space or an empty name are refused.
TEST(SettingsCheck, Profiles) {
    for (const char* ok : {"privacy", "all", "custom"}) EXPECT_TRUE(detail::CheckProfile(ok).ok()) << ok;
    for (const char* bad : {"", "Privacy", "ALL", "custom ", "none"})
        EXPECT_FALSE(detail::CheckProfile(bad).ok()) << bad;
}

}  // namespace
}  // namespace nimbrel::settings
