// dialogs.h - modal dialogs the host asks of the user, behind a toolkit-neutral interface.
//
// A TDialogs is the one place that talks to the user outside a script's own windows. Callers hold a reference and
// never know whether the answer came from a window, the terminal or a test script, so the windowed implementation
// that comes with the GUI layer drops in without touching them.
//
// Every text crossing this interface is an engine string (CP932). Implementations convert at their own edge: the
// console speaks UTF-8, a window speaks its toolkit's text type.
//
// Each dialog is one virtual operation that blocks until the user answers and reports whether the user confirmed.
// Further dialogs (message boxes, yes/no confirmation, a multi-line text area) join as further operations in the same
// shape: texts in, an in/out value where the user edits something, a Boolean "confirmed" out.
#pragma once

#include <string>

class TDialogs
{
public:
    virtual ~TDialogs() = default;

    // Asks for one line of text. `value` holds the initial text on entry and the user's text on return when the
    // user confirmed; on cancel it is left as it was. Returns true when confirmed.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
};

// Dialogs on the controlling terminal: prompts are written to it in UTF-8 and answers read from it, one line each.
// Without a terminal, or at the end of its input, every dialog counts as cancelled.
class TConsoleDialogs : public TDialogs
{
public:
    // Uses /dev/tty, opened for each dialog.
    TConsoleDialogs();
    // Uses the given descriptors, which stay owned by the caller.
    TConsoleDialogs(int input_fd, int output_fd);

    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;

private:
    int m_InputFd = -1;
    int m_OutputFd = -1;
};
