// qvs_windows_test.cpp - qvs on a real X server: its dialogs are windows that a user (xdotool) answers.
//
// Xvfb runs on a display number it picks itself (-displayfd, the desktop tests' helper) with no TCP listener; the
// test waits for each dialog to be mapped, then types into it. Skipped where Xvfb or xdotool is not installed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <cstdio>
#include <string>
#include <thread>

#include "../desktop/desktop_support.h"
#include "support/server_process.h"

namespace {

using namespace std::chrono_literals;

// Runs a command line through the shell and gives its standard output.
std::string Capture(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

class QvsWindowsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Xdotool = qvtest::FindProgram("xdotool");
        if (qvtest::FindProgram("Xvfb").empty() || m_Xdotool.empty())
            GTEST_SKIP() << "needs Xvfb and xdotool";
        m_Xvfb.emplace();
        m_Display = m_Xvfb->Display();
        ASSERT_FALSE(m_Display.empty()) << "Xvfb did not start";
    }

    // The id of the visible window named `name`, waiting for it up to 60 s (a sanitized Qt starting on a loaded
    // machine can take tens of seconds); "" when none appeared, or at once when the qvs log given says that it has
    // no windows.
    std::string AwaitWindow(const std::string& name, const std::string& qvs_log = "")
    {
        for (int i = 0; i < 1200; ++i) {
            if (!qvs_log.empty() && qvtest::ReadFile(qvs_log).find("no windows") != std::string::npos)
                return "";
            std::string found = Capture("DISPLAY=" + m_Display + " '" + m_Xdotool + "' search --onlyvisible --name '^" +
                                        name + "$' 2>/dev/null");
            if (!found.empty())
                return found.substr(0, found.find('\n'));
            std::this_thread::sleep_for(50ms);
        }
        return "";
    }

    // Focuses the window and sends it one xdotool command ("type abc", "key Return": each takes the rest of its
    // command line).
    void Send(const std::string& window, const std::string& commands)
    {
        std::string cmd = "DISPLAY=" + m_Display + " '" + m_Xdotool + "' windowfocus --sync " + window + " " + commands;
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    // Waits until the window is gone (unmapped or destroyed).
    void AwaitGone(const std::string& window)
    {
        for (int i = 0; i < 400; ++i) {
            std::string visible = Capture("DISPLAY=" + m_Display + " '" + m_Xdotool + "' search --onlyvisible --name '.*' 2>/dev/null");
            if (visible.find(window + "\n") == std::string::npos)
                return;
            std::this_thread::sleep_for(25ms);
        }
        ADD_FAILURE() << "window " << window << " stayed";
    }

    std::string m_Xdotool;
    std::string m_Display;
    std::optional<TXvfb> m_Xvfb;
    qvtest::TTempFolder m_Folder;
};

TEST_F(QvsWindowsTest, PromptAndMessageBoxAreAnsweredInWindows)
{
    chmod(m_Folder.Path().c_str(), 0700);
    std::string log = m_Folder / "qvs.log";
    qvtest::TServerProcess qvs;
    std::string prompt;
    // In the first full run of a freshly built tree, qvs twice found the X server unreachable ("no windows")
    // moments after xdotool had talked to it, and never in a later run: a start that ends that way is made again
    // (twice at most). A qvs that never shows its window still fails the test.
    for (int attempt = 0; attempt < 3 && prompt.empty(); ++attempt) {
        if (attempt > 0) {
            qvs.Stop();
            std::remove(log.c_str()); // the log is appended to: the next start's own lines only
            std::this_thread::sleep_for(500ms);
        }
        // Fontconfig's caches live until the process ends; the sanitizer would call them leaks.
        ASSERT_TRUE(qvs.Start({QV_QVS_BINARY, "-e", "println(prompt('Name?', 'abc')); println(confirm('Go?'));"},
                              {{"DISPLAY", m_Display}, {"QT_QPA_PLATFORM", "xcb"},
                               {"XDG_RUNTIME_DIR", m_Folder.Path()}, {"ASAN_OPTIONS", "detect_leaks=0"}},
                              log));
        prompt = AwaitWindow("qvs", log);
    }
    // The prompt: typing replaces the preset, Enter is OK.
    ASSERT_FALSE(prompt.empty()) << qvtest::ReadFile(log);
    Send(prompt, "type --delay 20 xyz");
    Send(prompt, "key Return");
    AwaitGone(prompt);
    // The message box: Esc is Cancel.
    std::string box = AwaitWindow("qvs");
    ASSERT_FALSE(box.empty()) << qvtest::ReadFile(log);
    Send(box, "key Escape");
    for (int i = 0; i < 1200 && qvs.Running(); ++i)
        std::this_thread::sleep_for(25ms);
    EXPECT_FALSE(qvs.Running());
    std::string out = qvtest::ReadFile(log);
    EXPECT_NE(out.find("xyz\r\nfalse\r\n"), std::string::npos) << out;
}

}  // namespace
