#include <gtest/gtest.h>

#include "cli/terminal_text.hpp"

namespace nimbrel::cli {
namespace {

TEST(TerminalText, ControlCharactersAreEscapedAndTheRestKept) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain name.jpg", "plain name.jpg"},
        {"", ""},
        {"two\nlines", "two\\nlines"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {"\x1b[2Jclear", "\\x1b[2Jclear"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        // C1 controls: U+009B is a one-character escape sequence start.
        {"\xc2\x9b"
         "2J",
         "\\u009b2J"},
        {"\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
        // Bytes that are not UTF-8, alone or cut short.
        {"\x9b"
         "2J",
         "\\x9b2J"},
        {"bad \xff\xfe", "bad \\xff\\xfe"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        // Invisible and direction-changing format characters: U+202E shows
        // "_gpj.exe" as "_exe.jpg", U+200B hides between two letters.
        {"_\xe2\x80\xaegpj.exe", "_\\u202egpj.exe"},
        {"a\xe2\x80\x8b\xe2\x80\x8f"
         "b",
         "a\\u200b\\u200fb"},
        {"\xe2\x80\xaa\xe2\x80\xad", "\\u202a\\u202d"},
        {"\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
        // Printable text, including what is next to the control ranges.
        {" ~\xc2\xa0\xc2\xa9", " ~\xc2\xa0\xc2\xa9"},
        {"\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7"},
        {"\xef\xbf\xbd", "\xef\xbf\xbd"},  // a real U+FFFD stays
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases) EXPECT_EQ(OneLine(c.text), c.shown) << c.shown;
}

TEST(TerminalText, LinesKeepTheirBreaksAndTakeTheIndent) {
    EXPECT_EQ(EscapedLines("one"), "one");
    EXPECT_EQ(EscapedLines("a\x1b[1A\nb\r\n", "  "), "a\\x1b[1A\n  b\\r\n  ");
    EXPECT_EQ(EscapedLines("\n\n", "> "), "\n> \n> ");
    EXPECT_EQ(EscapedLines("usage\n\tx\n"), "usage\n\\tx\n");
}

}  // namespace
}  // namespace nimbrel::cli
