// dialogs_console.cpp - TDialogs on the controlling terminal.
#include "platform/dialogs.h"

#include "platform/codepage.h"
#include "platform/system.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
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

// Shown under a check list: how to answer.
constexpr char kCheckListHint[] = "ticked items (numbers; Enter keeps them, \"-\" ticks none): ";
// Shown under the title of a dialog that takes several files.
constexpr char kOpenManyHint[] = "(one path a line, an empty line ends)\n";
constexpr char kNoSuchFile[] = "no such file\n";
constexpr char kNoSuchFolder[] = "no such folder\n";

// The item numbers of a check-list answer (1-based on the terminal), as 0-based indexes; false when a word is not
// the number of an item.
bool ParseItemNumbers(const std::string& line, size_t count, std::vector<bool>& ticks)
{
    ticks.assign(count, false);
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ' || line[at] == ',' || line[at] == '\t') {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9')
            ++end;
        if (end == at || end - at > 9)
            return false;
        size_t number = std::strtoul(line.substr(at, end - at).c_str(), nullptr, 10);
        if (number < 1 || number > count)
            return false;
        ticks[number - 1] = true;
        at = end;
    }
    return true;
}

bool IsFolder(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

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

bool TConsoleDialogs::CheckList(const std::string& caption, const std::string& label,
                                const std::vector<std::string>& items, std::vector<bool>& checked, int32_t& index)
{
    TDialogTerminal term(m_InputFd, m_OutputFd);
    if (!term.Usable())
        return false;

    // Items are numbered from 1, each with its box; the selected one is marked with ">".
    std::string shown = ToTerminal(caption) + "\n" + ToTerminal(label) + "\n";
    for (size_t i = 0; i < items.size(); ++i) {
        shown += static_cast<int32_t>(i) == index ? ">" : " ";
        shown += std::to_string(i + 1) + (i < checked.size() && checked[i] ? " [x] " : " [ ] ");
        shown += ToTerminal(items[i]) + "\n";
    }
    if (!term.Show(shown))
        return false;

    for (;;) {
        if (!term.Show(kCheckListHint))
            return false;
        std::string line;
        if (!term.ReadLine(line)) {
            term.Show("\n");
            return false;
        }
        if (line.empty())
            return true;
        std::vector<bool> ticks;
        if (line == "-" || ParseItemNumbers(line, items.size(), ticks)) {
            ticks.resize(items.size(), false);
            checked = std::move(ticks);
            return true;
        }
    }
}

bool TConsoleDialogs::FileDialog(TFileDialogKind kind, const std::string& title, const std::string& file_name,
                                 std::vector<std::string>& paths)
{
    paths.clear();
    TDialogTerminal term(m_InputFd, m_OutputFd);
    if (!term.Usable())
        return false;

    // A path typed is taken as it is; opening wants an existing file, a folder dialog an existing folder. Enter
    // alone takes the preset, or cancels without one.
    const bool want_file = kind == TFileDialogKind::fdOpen || kind == TFileDialogKind::fdOpenMany;
    const bool want_folder = kind == TFileDialogKind::fdFolder;
    std::string question = ToTerminal(title) + "\n";
    if (kind == TFileDialogKind::fdOpenMany)
        question += kOpenManyHint;
    if (!term.Show(question))
        return false;
    std::string preset = ToTerminal(file_name);
    for (;;) {
        std::string ask = preset.empty() || !paths.empty() ? std::string("path: ") : "path [" + preset + "]: ";
        if (!term.Show(ask))
            return false;
        std::string line;
        if (!term.ReadLine(line)) {
            term.Show("\n");
            paths.clear();
            return false;
        }
        if (line.empty()) {
            if (!paths.empty())
                return true;
            if (preset.empty())
                return false;
            line = preset;
        }
        if (want_file && (!PathExists(line) || IsFolder(line))) {
            term.Show(kNoSuchFile);
            continue;
        }
        if (want_folder && !IsFolder(line)) {
            term.Show(kNoSuchFolder);
            continue;
        }
        paths.push_back(FromTerminal(line));
        if (kind != TFileDialogKind::fdOpenMany)
            return true;
    }
}
