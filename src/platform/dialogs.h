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

// The file and folder dialogs: open one file, open several, save, choose a folder.
enum class TFileDialogKind { fdOpen, fdOpenMany, fdSave, fdFolder };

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

    // Shows a list of items, each with a tick box. `checked` holds one tick per item; when the user confirms, it
    // takes the boxes' state and the result is true, on cancel it is left as it was. Either way `index` (the
    // item selected first, -1 for none) becomes the item selected at closing. A layer without the dialog cancels.
    virtual bool CheckList(const std::string& caption, const std::string& label, const std::vector<std::string>& items,
                           std::vector<bool>& checked, int32_t& index);

    // A file or folder dialog: `file_name` is the preset file name, or for a folder dialog the folder to
    // preselect. Gives the chosen paths (several only for fdOpenMany); false, with `paths` empty, when cancelled.
    // A layer without the dialog cancels.
    virtual bool FileDialog(TFileDialogKind kind, const std::string& title, const std::string& file_name,
                            std::vector<std::string>& paths);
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
    bool CheckList(const std::string& caption, const std::string& label, const std::vector<std::string>& items,
                   std::vector<bool>& checked, int32_t& index) override;
    bool FileDialog(TFileDialogKind kind, const std::string& title, const std::string& file_name,
                    std::vector<std::string>& paths) override;

private:
    int m_InputFd = -1;
    int m_OutputFd = -1;
};

class TWidgetLoader;

// Dialogs in windows when the program can show them, on another layer (the terminal) otherwise. The window backend
// is loaded by the first dialog that finds a window system (see TWidgetLoader in widgets.h); until then, and for
// good when there is none, every dialog goes to the fallback. Texts are converted between CP932 and the backend's
// UTF-8 here.
class TWindowedDialogs : public TDialogs
{
public:
    // Both stay owned by the caller and must outlive this object.
    TWindowedDialogs(TWidgetLoader& loader, TDialogs& fallback) : m_Loader(loader), m_Fallback(fallback) {}

    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool TextArea(const std::string& caption, const std::string& prompt, std::string& value) override;
    int32_t MessageBox(const std::string& caption, const std::string& text, int32_t style) override;
    bool CheckList(const std::string& caption, const std::string& label, const std::vector<std::string>& items,
                   std::vector<bool>& checked, int32_t& index) override;
    bool FileDialog(TFileDialogKind kind, const std::string& title, const std::string& file_name,
                    std::vector<std::string>& paths) override;

private:
    TWidgetLoader& m_Loader;
    TDialogs& m_Fallback;
};
