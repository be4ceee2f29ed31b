// command_split.h - splitting a command line into arguments by the rules of the Windows C runtime.
//
// The rules scripts written for Windows rely on when they start programs:
//   - arguments are separated by runs of spaces and tabs;
//   - the first argument, the program, ends at the first space or tab unless it starts with a double quote, in
//     which case it runs to the next double quote (backslashes are plain characters in it);
//   - in the other arguments a double quote starts or ends a quoted part, in which spaces are kept; two double
//     quotes inside a quoted part stand for one literal double quote;
//   - 2n backslashes followed by a double quote give n backslashes and the quote acts as above; 2n+1 backslashes
//     followed by a double quote give n backslashes and a literal double quote; backslashes not followed by a
//     double quote are literal.
// Nothing else is special: no variables, no globbing, no redirection.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> SplitWindowsCommandLine(std::string_view line);
