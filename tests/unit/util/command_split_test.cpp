// command_split_test.cpp - Windows command-line splitting: the program's own rule, quotes, and backslash runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/command_split.h"

namespace {

using TArgs = std::vector<std::string>;

TEST(CommandSplit, FollowsTheRuntimeRules)
{
    struct TCase {
        const char* line;
        TArgs expected;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"prog", {"prog"}},
        {"  prog   a\tb  ", {"prog", "a", "b"}},
        {"\"/opt/my prog\" x", {"/opt/my prog", "x"}},
        {"\"/opt/my prog\"tail x", {"/opt/my progtail", "x"}},
        {"C:\\dir\\prog.exe a", {"C:\\dir\\prog.exe", "a"}},     // backslashes plain in the program
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\"b c\"d", {"p", "ab cd"}},
        {"p \"\"", {"p", ""}},
        {"p \"a\"\"b\"", {"p", "a\"b"}},                         // doubled quote inside quotes
        {"p a\\\"b", {"p", "a\"b"}},                             // 1 backslash + quote: literal quote
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},                    // 2 backslashes + quote: one backslash, quote
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},                       // 3: one backslash and a literal quote
        {"p a\\\\b", {"p", "a\\\\b"}},                           // not before a quote: literal
        {"p \"unterminated arg", {"p", "unterminated arg"}},
        {"p $HOME `x` ; rm -rf / | y > z", {"p", "$HOME", "`x`", ";", "rm", "-rf", "/", "|", "y", ">", "z"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SplitWindowsCommandLine(c.line), c.expected) << c.line;
}

} // namespace
