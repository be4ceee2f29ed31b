// dialogs_console.cpp - TDialogs on the controlling terminal.
#include "platform/dialogs.h"

#include "platform/codepage.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kTerminalPath[] = "/dev/tty";

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads up to and excluding the next line feed. False when the input ends (or fails) before a line feed: a line the
// user did not finish with Enter is not an answer. Reads byte by byte so nothing after the line is consumed.
bool ReadLine(int fd, std::string& line)
{
    line.clear();
    for (;;) {
        char c = 0;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (c == '\n')
            break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// Terminal text is UTF-8; bytes that are not are taken as they are.
std::string ToTerminal(const std::string& cp932)
{
    return Cp932ToUtf8(cp932);
}

std::string FromTerminal(const std::string& bytes)
{
    return IsValidUtf8(bytes) ? Utf8ToCp932(bytes) : bytes;
}

// The descriptors of one dialog: the caller's, or the terminal opened for this dialog and closed after it.
class TDialogTerminal
{
public:
    TDialogTerminal(int input_fd, int output_fd) : m_In(input_fd), m_Out(output_fd)
    {
        if (m_In < 0 || m_Out < 0) {
            m_Tty = open(kTerminalPath, O_RDWR | O_NOCTTY | O_CLOEXEC);
            m_In = m_Out = m_Tty;
        }
    }
    ~TDialogTerminal()
    {
        if (m_Tty >= 0)
            close(m_Tty);
    }
    TDialogTerminal(const TDialogTerminal&) = delete;
    TDialogTerminal& operator=(const TDialogTerminal&) = delete;

    bool Usable() const { return m_In >= 0 && m_Out >= 0; }
    bool Show(const std::string& text) const { return WriteAll(m_Out, text); }
    bool ReadLine(std::string& line) const { return ::ReadLine(m_In, line); }

private:
    int m_In;
    int m_Out;
    int m_Tty = -1;
};

// Shown after a text area's label: how to finish the text.
constexpr char kTextAreaHint[] = "(end with a line holding only \".\"; \".\" at once keeps the text)\n";
constexpr char kTextAreaEnd[] = ".";

}  // namespace

TConsoleDialogs::TConsoleDialogs() = default;

TConsoleDialogs::TConsoleDialogs(int input_fd, int output_fd) : m_InputFd(input_fd), m_OutputFd(output_fd) {}

bool TConsoleDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    TDialogTerminal term(m_InputFd, m_OutputFd);
    if (!term.Usable())
        return false;

    // The caption stands on a line of its own; a non-empty initial value is shown in brackets and kept when the
    // user just presses Enter.
    std::string question = ToTerminal(caption) + "\n" + ToTerminal(prompt);
    if (!value.empty())
        question += " [" + ToTerminal(value) + "]";
    question += ": ";
    if (!term.Show(question))
        return false;

    std::string line;
    if (!term.ReadLine(line)) {
        term.Show("\n");
        return false;
    }
    if (!line.empty() || value.empty())
        value = FromTerminal(line);
    return true;
}

bool TConsoleDialogs::TextArea(const std::string& caption, const std::string& prompt, std::string& value)
{
    TDialogTerminal term(m_InputFd, m_OutputFd);
    if (!term.Usable())
        return false;

    // The current text is shown between the label and the hint, one terminal line per text line.
    std::string shown = ToTerminal(caption) + "\n" + ToTerminal(prompt) + "\n";
    std::string current = ToTerminal(value);
    for (size_t at; (at = current.find("\r\n")) != std::string::npos;)
        current.erase(at, 1);
    shown += current;
    if (!current.empty() && current.back() != '\n')
        shown += "\n";
    shown += kTextAreaHint;
    if (!term.Show(shown))
        return false;

    // Each line typed is one line of the text, CR LF after it, as a memo holds lines the user ended with Enter.
    std::string text;
    std::string line;
    for (bool first = true;; first = false) {
        if (!term.ReadLine(line)) {
            term.Show("\n");
            return false;
        }
        if (line == kTextAreaEnd) {
            if (!first)
                value = std::move(text);
            return true;
        }
        text += FromTerminal(line) + "\r\n";
    }
}

int32_t TConsoleDialogs::MessageBox(const std::string& caption, const std::string& text, int32_t style)
{
    TDialogTerminal term(m_InputFd, m_OutputFd);
    if (!term.Usable())
        return MessageCloseResult(style);

    // The buttons are offered by caption, the default one marked; Enter alone chooses the default.
    std::vector<TMessageButton> buttons = MessageButtons(style);
    size_t default_index = MessageDefaultIndex(style);
    std::string choices;
    for (size_t i = 0; i < buttons.size(); ++i) {
        choices += i ? " / " : "";
        choices += i == default_index ? "[" + std::string(buttons[i].caption) + "]" : buttons[i].caption;
    }
    if (!term.Show(ToTerminal(caption) + "\n" + ToTerminal(text) + "\n"))
        return MessageCloseResult(style);

    for (;;) {
        if (!term.Show(choices + ": "))
            return MessageCloseResult(style);
        std::string line;
        if (!term.ReadLine(line)) {
            term.Show("\n");
            return MessageCloseResult(style);
        }
        if (line.empty())
            return buttons[default_index].result;
        if (int32_t result = MessageAnswerResult(style, line))
            return result;
    }
}
