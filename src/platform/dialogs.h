// dialogs.h - modal dialogs the host asks of the user, behind a toolkit-neutral interface.
//
// A TDialogs is the one place that talks to the user outside a script's own windows. Callers hold a reference and
// never know whether the answer came from a window, the terminal or a test script, so the windowed implementation
// that comes with the GUI layer drops in without touching them.
//
// Every text crossing this interface is an engine string (CP932). Implementations convert at their own edge: the
// console speaks UTF-8, a window speaks its toolkit's text type.
//
// Each dialog is one virtual operation that blocks until the user answers. The input dialogs take an in/out value
// that the user edits and report whether the user confirmed; a message box gives the code of the button chosen.
//
// Message boxes follow the classic style bits: the low four bits pick the buttons (TMessageButtons), 0x10..0x40
// pick an icon, 0x100..0x300 make the second to fourth button the default. Closing a box without choosing (Esc,
// end of input, no user at all) answers its Cancel button when it has one and its default button otherwise, so a
// box with only OK answers OK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The button sets of the low four style bits.
enum TMessageButtons : int32_t {
    mbOK = 0,
    mbOKCancel = 1,
    mbAbortRetryIgnore = 2,
    mbYesNoCancel = 3,
    mbYesNo = 4,
    mbRetryCancel = 5,
    mbCancelTryContinue = 6,
};

// Icons and default-button bits.
constexpr int32_t kMessageIconQuestion = 0x20;
constexpr int32_t kMessageIconExclamation = 0x30;
constexpr int32_t kMessageDefaultButtonMask = 0x300;

// The codes a message box answers with.
enum TMessageResult : int32_t {
    mrOK = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrTryAgain = 10,
    mrContinue = 11,
};

// One button of a message box: its caption and the code it answers.
struct TMessageButton {
    const char* caption;
    int32_t result;
};

// The buttons of a style in display order; unknown button sets show OK alone.
std::vector<TMessageButton> MessageButtons(int32_t style);
// The index in MessageButtons of the default button; a default-button bit past the last button means the first.
size_t MessageDefaultIndex(int32_t style);
// The answer of a box closed without a choice: its Cancel button, else its default button.
int32_t MessageCloseResult(int32_t style);
// The code of the button whose caption or code is `answer` (any case, blanks around ignored; the first letter of a
// caption is enough when no other button of the box starts with it); 0 when the box has no such button.
int32_t MessageAnswerResult(int32_t style, const std::string& answer);

class TDialogs
{
public:
    virtual ~TDialogs() = default;

    // Asks for one line of text. `value` holds the initial text on entry and the user's text on return when the
    // user confirmed; on cancel it is left as it was. Returns true when confirmed.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;

    // Asks for a text of several lines, as InputQuery. The text's lines are separated by CR LF.
    virtual bool TextArea(const std::string& caption, const std::string& prompt, std::string& value) = 0;

    // Shows a message box and gives the code of the button chosen (a TMessageResult).
    virtual int32_t MessageBox(const std::string& caption, const std::string& text, int32_t style) = 0;
};

// Dialogs on the controlling terminal: questions are written to it in UTF-8 and answers read from it. Without a
// terminal, or at the end of its input, every dialog counts as closed without a choice.
class TConsoleDialogs : public TDialogs
{
public:
    // Uses /dev/tty, opened for each dialog.
    TConsoleDialogs();
    // Uses the given descriptors, which stay owned by the caller.
    TConsoleDialogs(int input_fd, int output_fd);

    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool TextArea(const std::string& caption, const std::string& prompt, std::string& value) override;
    int32_t MessageBox(const std::string& caption, const std::string& text, int32_t style) override;

private:
    int m_InputFd = -1;
    int m_OutputFd = -1;
};
