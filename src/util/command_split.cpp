// command_split.cpp - Windows command-line splitting.
#include "util/command_split.h"

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::vector<std::string> SplitWindowsCommandLine(std::string_view line)
{
    std::vector<std::string> args;
    size_t pos = 0;
    // A line that is empty or holds only spaces and tabs gives no arguments at all, not an empty
    // program name.
    while (pos < line.size() && IsSeparator(line[pos]))
        ++pos;
    if (pos == line.size())
        return args;

    // The program: quoted to the next quote, or up to the first separator.
    std::string program;
    // An unclosed quote makes the program run to the end of the line.
    if (line[pos] == '"') {
        ++pos;
        while (pos < line.size() && line[pos] != '"')
            program += line[pos++];
        if (pos < line.size())
            ++pos; // the closing quote
        // Characters glued to the closing quote still belong to the program.
        while (pos < line.size() && !IsSeparator(line[pos]))
            program += line[pos++];
    } else {
        while (pos < line.size() && !IsSeparator(line[pos]))
            program += line[pos++];
    }
    args.push_back(std::move(program));

    // Each pass skips separators and reads one argument, so separators at the end of the line add
    // no empty argument.
    for (;;) {
        while (pos < line.size() && IsSeparator(line[pos]))
            ++pos;
        if (pos == line.size())
            break;
        std::string arg;
        bool quoted = false;
        // quoted lasts across several quoted parts of one argument: a"b c"d is the single argument
        // "ab cd". A lone "" still gives an empty argument.
        while (pos < line.size() && (quoted || !IsSeparator(line[pos]))) {
            char c = line[pos];
            if (c == '\\') {
                // The whole run of backslashes is counted first. Three backslashes and a quote
                // give one backslash and a literal quote; two and a quote give one backslash, and
                // the quote then toggles quoting.
                size_t run = 0;
                while (pos < line.size() && line[pos] == '\\') {
                    ++run;
                    ++pos;
                }
                if (pos < line.size() && line[pos] == '"') {
                    arg.append(run / 2, '\\');
                    if (run % 2 == 1) {
                        arg += '"';
                        ++pos;
                    }
                    // An even run leaves the quote to the code below.
                } else {
                    arg.append(run, '\\');
                }
                continue;
            }
            if (c == '"') {
                // Inside quotes, "" adds one quote and leaves quoting on.
                if (quoted && pos + 1 < line.size() && line[pos + 1] == '"') {
                    arg += '"';
                    pos += 2;
                    continue;
                }
                quoted = !quoted;
                ++pos;
                continue;
            }
            arg += c;
            ++pos;
        }
        args.push_back(std::move(arg));
    }
    return args;
}
