// repl.h - the interactive prompt of qvs: a read-eval-print loop over an engine session.
//
// qvs starts it when it is given no script and its standard input is a terminal. Each entry is read with the line
// editor (history kept in ~/.qvs_history, or the file QVS_HISTORY names; an empty QVS_HISTORY keeps none) and runs
// in the one namespace of the session. An entry that ends inside a statement asks for more lines ("... "); the end of
// the text ends the last statement, so "x = 1" needs no ";". An expression statement's value is printed (strings
// quoted, arrays and objects as JSON); errors are reported as qvs reports them and the loop goes on. Ctrl-C stops a
// running entry ("Abort Script") and drops a half-typed one; an error of the platform under the engine ("Error: ...")
// ends its entry too; Ctrl-D (end of input) leaves, and so do exit() and a
// top-level return, whose code becomes the exit status.
#pragma once

#include <functional>
#include <string>

class TQVS;
class TJValueList;

struct TReplConsole {
    std::function<std::string(const std::string&)> ToEngine; // typed text to the engine's code page
    std::function<void(const std::string&)> Write;            // engine text to standard output
    std::function<void(const std::string&)> WriteError;       // a line of qvs's own to standard error
    std::function<void()> Flush;
};

// Runs the loop until the user leaves; gives the exit status.
int RunRepl(TQVS& qvs, const TReplConsole& console, const TJValueList& args, const char* version);
