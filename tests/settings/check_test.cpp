#include <gtest/gtest.h>

#include "settings/check.hpp"

namespace nimbrel::settings {
namespace {

TEST(SettingsCheck, Suffixes) {
    using namespace std::string_literals;
    for (const std::string& ok : {""s, "_clean"s, "-x"s, " "s, "."s, "..."s, "..a"s, "a.."s, "%d%%"s, "_\xc3\xbc"s,
                                  "_\xe2\x80\x8b"s, std::string(300, 'x')})
        EXPECT_TRUE(CheckSuffix(ok).ok()) << ok;
    for (const std::string& bad :
         {"/"s, "a/b"s, "/.."s, "../"s, "\\"s, "..\\x"s, ".."s, "\0"s, "_\n"s, "\t"s, "\x1b[2J"s, "\x7f"s, "\xc2\x80"s,
          "_\xc2\x9b"
          "31m"s})
        EXPECT_FALSE(CheckSuffix(bad).ok()) << bad;
}

TEST(SettingsCheck, Profiles) {
    for (const char* ok : {"privacy", "all", "custom"}) EXPECT_TRUE(detail::CheckProfile(ok).ok()) << ok;
    for (const char* bad : {"", "Privacy", "ALL", "custom ", "none"})
        EXPECT_FALSE(detail::CheckProfile(bad).ok()) << bad;
}

}  // namespace
}  // namespace nimbrel::settings
