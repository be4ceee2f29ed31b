// dialogs_console.cpp - TDialogs on the controlling terminal.
#include "platform/dialogs.h"

#include "platform/codepage.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kTerminalPath[] = "/dev/tty";

// Closes a descriptor this file opened itself; descriptors handed in by the caller are left alone.
class TOwnedFd
{
public:
    explicit TOwnedFd(int fd) : m_Fd(fd) {}
    ~TOwnedFd()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    TOwnedFd(const TOwnedFd&) = delete;
    TOwnedFd& operator=(const TOwnedFd&) = delete;

private:
    int m_Fd;
};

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

}  // namespace

TConsoleDialogs::TConsoleDialogs() = default;

TConsoleDialogs::TConsoleDialogs(int input_fd, int output_fd) : m_InputFd(input_fd), m_OutputFd(output_fd) {}

bool TConsoleDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    int in_fd = m_InputFd;
    int out_fd = m_OutputFd;
    int tty_fd = -1;
    if (in_fd < 0 || out_fd < 0) {
        tty_fd = open(kTerminalPath, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty_fd < 0)
            return false;
        in_fd = tty_fd;
        out_fd = tty_fd;
    }
    TOwnedFd tty_guard(tty_fd);

    // The caption stands on a line of its own; a non-empty initial value is shown in brackets and kept when the
    // user just presses Enter.
    std::string question = ToTerminal(caption) + "\n" + ToTerminal(prompt);
    if (!value.empty())
        question += " [" + ToTerminal(value) + "]";
    question += ": ";
    if (!WriteAll(out_fd, question))
        return false;

    std::string line;
    if (!ReadLine(in_fd, line)) {
        WriteAll(out_fd, "\n");
        return false;
    }
    if (!line.empty() || value.empty())
        value = FromTerminal(line);
    return true;
}
