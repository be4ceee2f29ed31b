// desktop_support.h - what the desktop tests share: running qvs on a script text with extra environment, a scratch
// folder, and a private X server.
#pragma once

#include <string>
#include <vector>

struct TQvsRun {
    int Status = -1;  // exit status, -1 when it did not exit normally
    std::string Out;
    std::string Err;
};

// A folder under /tmp removed with its content when the object goes.
class TScratchDir
{
public:
    TScratchDir();
    ~TScratchDir();
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;
    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Runs qvs on the script (UTF-8 text) with the environment changes ("NAME=value" sets, "NAME" alone removes),
// waiting at most 60 seconds. The output's CR LF line ends are given as LF.
TQvsRun RunQvs(const std::string& script, const std::vector<std::string>& env = {});

// Runs a program (no shell) with the environment changes and input on its standard input; its output in out.
// Returns the exit status, -1 when it did not exit normally or could not be started.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& input,
               std::string* out = nullptr);

// Puts bytes on the CLIPBOARD selection of the display with xclip, in the target's form, and waits until xclip
// itself reads them back: xclip hands the selection to a background process and may return before that process
// owns it. False when that does not happen within ten seconds.
bool PutOnClipboard(const std::string& display_env, const std::string& bytes,
                    const std::string& target = "UTF8_STRING");

// Environment entries ("NAME=value") for a program of this build that loads the window library on an X display,
// under the sanitizers: the system's font and bus libraries keep their caches to the end (leak suppressions,
// written into `folder`), and the keyboard library reads its keymap names with strndup past their terminator, which
// the strict string checks take for an overflow.
std::vector<std::string> WindowProgramSanitizerEnv(const std::string& folder);

// A private Xvfb for the tests of one program: the server picks a free display number itself (-displayfd), so two
// test programs, or two developers, never meet on one display.
class TXvfb
{
public:
    // Starts the server; Display() is empty when it could not be started.
    TXvfb();
    ~TXvfb();
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;
    const std::string& Display() const { return m_Display; }
    // "DISPLAY=:N", for the environment lists above.
    std::string DisplayEnv() const { return "DISPLAY=" + m_Display; }

private:
    int m_Pid = -1;
    std::string m_Display;
};
