// x11_test.cpp - Clipboard, Keyboard and Mouse through qvs on a private X server, with xclip and xdotool as the
// other side; and the same classes without any display.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "desktop_support.h"

namespace {

// One Xvfb server is shared by every test in the suite. Each test is skipped when the server did
// not start, which an empty Display() signals.
class X11Test : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_Server = std::make_unique<TXvfb>(); }
    static void TearDownTestSuite() { s_Server.reset(); }

    void SetUp() override
    {
        if (s_Server->Display().empty())
            GTEST_SKIP() << "Xvfb could not be started";
    }

    // The environment entry gives qvs the private server as its display.
    TQvsRun Run(const std::string& script) { return RunQvs(script, {s_Server->DisplayEnv()}); }

    // Runs xclip or xdotool on the same display and returns its exit status, where 0 means
    // success. It can also feed text to the tool's stdin and capture its stdout.
    int Tool(const std::vector<std::string>& argv, const std::string& input = "", std::string* out = nullptr)
    {
        return RunProgram(argv, {s_Server->DisplayEnv()}, input, out);
    }

    // Reads the clipboard the way another program sees it, in the given target; UTF8_STRING is
    // used by default.
    std::string XclipOut(const char* target = "UTF8_STRING")
    {
        std::string out;
        EXPECT_EQ(Tool({"xclip", "-selection", "clipboard", "-o", "-t", target}, "", &out), 0);
        return out;
    }

    // The qvs processes (the clipboard's owners among them) that still run on this display.
    int OwnersLeft()
    {
        int count = 0;
        // A process counts when /proc/PID/exe resolves to the canonical qvs binary and its
        // environment holds this display's entry. The appended '\0' keeps DISPLAY=:1 from matching
        // inside DISPLAY=:10.
        std::string wanted = std::filesystem::canonical(QV_QVS_BINARY).string();
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            // Processes can end or be unreadable during the scan, and the error_code overload
            // keeps read_symlink from throwing.
            std::error_code ec;
            auto exe = std::filesystem::read_symlink(entry.path() / "exe", ec);
            if (ec || exe.string() != wanted)
                continue;
            std::string env = ReadFileBytes((entry.path() / "environ").string());
            if (env.find(s_Server->DisplayEnv() + '\0') != std::string::npos)
                ++count;
        }
        return count;
    }

    static std::unique_ptr<TXvfb> s_Server;
};

std::unique_ptr<TXvfb> X11Test::s_Server;

TEST_F(X11Test, TextWrittenByAScriptOutlivesIt)
{
    // The script's CP932 text with CR LF reaches other programs as UTF-8 with LF, after qvs has ended.
    TQvsRun run = Run("Clipboard.asText = 'こんにちは' + unescape('%0d%0a') + 'second line';\nprintln('set');\n");
    // The script has already ended, so whatever serves the clipboard below is a separate process.
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "set\n");
    EXPECT_EQ(XclipOut(), "こんにちは\nsecond line");
    // The STRING target cannot carry these characters, so each of the five becomes '?'.
    EXPECT_EQ(XclipOut("STRING"), "?????\nsecond line");
    // A script reads it back as it was written.
    TQvsRun back = Run("println(Clipboard.hasText()); println(escape(Clipboard.asText)); println(Clipboard);\n");
    // The escape output shows the script gets back CP932 bytes with CR LF restored, while
    // println(Clipboard) prints the text itself.
    EXPECT_EQ(back.Out, "true\n%82%B1%82%F1%82%C9%82%BF%82%CD%0D%0Asecond+line\nこんにちは\nsecond line\n")
        << back.Err;
    // The owner serves until another program takes the clipboard, then ends.
    EXPECT_EQ(OwnersLeft(), 1);
    ASSERT_TRUE(PutOnClipboard(s_Server->DisplayEnv(), "taken over"));
    // Polls for up to 300 × 10 ms = 3 s for the owner to end after xclip takes the clipboard.
    for (int i = 0; i < 300 && OwnersLeft() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(OwnersLeft(), 0);
}

TEST_F(X11Test, TheOwnerKeepsNoneOfTheScriptsDescriptors)
{
    // A caller reading qvs's output through a pipe (a shell's $(...)) sees its end when qvs ends, although the
    // clipboard's owner lives on.
    TScratchDir dir;
    std::string script = dir / "set.qvs";
    WriteFileBytes(script, "Clipboard.asText = 'piped'; println('done');\n");
    // qvs writes its stdout into this pipe. The parent closes its own write end after spawning, so
    // end of file comes only when no process holds that end, including the owner that lives on.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string display = s_Server->DisplayEnv();
    std::vector<std::string> args = {QV_QVS_BINARY, script};
    std::vector<char*> argv = {args[0].data(), args[1].data(), nullptr};
    // The child's environment holds only the DISPLAY entry.
    std::vector<char*> envp = {display.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    bool ended = false;
    // A 30-second deadline with 100 ms polls makes a leaked descriptor fail the test instead of
    // hanging it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fd{out[0], POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0)
            continue;
        char buffer[256];
        ssize_t got = read(out[0], buffer, sizeof buffer);
        // read returns 0 only at end of file. An error also stops the loop but leaves ended false.
        if (got <= 0) {
            ended = got == 0;
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(ended);
    // qvs ends its output lines with CR LF.
    EXPECT_EQ(text, "done\r\n");
    EXPECT_EQ(XclipOut(), "piped");
}

TEST_F(X11Test, TextOfOtherProgramsIsRead)
{
    ASSERT_TRUE(PutOnClipboard(s_Server->DisplayEnv(), "http://a.example/\nhttp://b.example/ 日本"));
    TQvsRun run = Run("var c = new Clipboard; println(c.hasText()); println(escape(c.asText));\n");
    // Text from another program reaches the script as CP932 with LF turned into CR LF. escape
    // shows ':' and '/' as %3A and %2F and the space as '+'.
    EXPECT_EQ(run.Out, "true\nhttp%3A%2F%2Fa.example%2F%0D%0Ahttp%3A%2F%2Fb.example%2F+%93%FA%96%7B\n") << run.Err;
}

TEST_F(X11Test, LargeTextsTravelBothWays)
{
    // Large enough to travel in pieces (the incremental protocol) both ways.
    std::string big;
    // 3u << 20 is 3,145,728 bytes of numbered lines.
    for (int i = 0; big.size() < 3u << 20; ++i)
        big += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(PutOnClipboard(s_Server->DisplayEnv(), big));
    TQvsRun run = Run("var t = Clipboard.asText; println(t.length);\n"
                      "Clipboard.asText = t + 'end';\n");
    ASSERT_EQ(run.Status, 0) << run.Err;
    size_t lines = static_cast<size_t>(std::count(big.begin(), big.end(), '\n'));
    // The text is all ASCII, so the length the script sees is one per byte plus one per line,
    // because each LF arrives as CR LF.
    EXPECT_EQ(run.Out, std::to_string(big.size() + lines) + "\n");
    std::string out = XclipOut();
    // On the way back CR LF turns into LF again, so only the three bytes of "end" are added.
    EXPECT_EQ(out.size(), big.size() + 3);
    // Comparing inside EXPECT_TRUE keeps gtest from printing megabytes of text if the check fails.
    EXPECT_TRUE(out == big + "end");
}

TEST_F(X11Test, AClipboardWithoutTextReadsEmpty)
{
    // The only target offered is image/png, so hasText is false and asText is empty rather than an
    // error.
    ASSERT_TRUE(PutOnClipboard(s_Server->DisplayEnv(), "\x89PNG\r\n\x1a\n", "image/png"));
    TQvsRun run = Run("println(Clipboard.hasText()); println(Clipboard.asText == '');\n");
    EXPECT_EQ(run.Out, "false\ntrue\n") << run.Err;
}

TEST_F(X11Test, KeysAndButtonsDownAreSeen)
{
    const std::string report = "println([Keyboard.shift, Keyboard.ctrl, Keyboard.alt, Keyboard.isDown('A'),"
                               " Keyboard.isDown(13), Keyboard.isDown('%'), Mouse.lbutton, Mouse.mbutton,"
                               " Mouse.rbutton, Mouse.x, Mouse.y].join(' '));\n";
    ASSERT_EQ(Tool({"xdotool", "mousemove", "123", "45"}), 0);
    // With nothing held, every flag is false and the position is the one xdotool just set.
    EXPECT_EQ(Run(report).Out, "false false false false false false false false false 123 45\n");
    ASSERT_EQ(Tool({"xdotool", "keydown", "shift", "keydown", "a", "keydown", "1", "keydown", "Left",
                    "mousedown", "1", "mousedown", "3"}),
              0);
    // Each report comes from a new qvs run taken while the keys and buttons are still held.
    TQvsRun down = Run(report);
    ASSERT_EQ(Tool({"xdotool", "keyup", "shift", "keyup", "a", "keyup", "1", "keyup", "Left", "mouseup", "1",
                    "mouseup", "3", "keydown", "ctrl", "keydown", "alt", "mousedown", "2"}),
              0);
    TQvsRun other = Run(report);
    ASSERT_EQ(Tool({"xdotool", "keyup", "ctrl", "keyup", "alt", "mouseup", "2"}), 0);
    // "%" is 0x25, the code of the left arrow key.
    EXPECT_EQ(down.Out, "true false false true true true true false true 123 45\n") << down.Err;
    EXPECT_EQ(other.Out, "false true true false false false false true false 123 45\n") << other.Err;
    // isDown with an empty string or no argument gives undefined, not false.
    EXPECT_EQ(Run("println(typeof(Keyboard.isDown('')) + ' ' + typeof(Keyboard.isDown()));\n").Out,
              "undefined undefined\n");
}

TEST(LostDisplayTest, AServerThatGoesAwayDoesNotEndTheScript)
{
    // The test uses its own server, not the suite's, so it can end that server while the script
    // runs.
    auto server = std::make_unique<TXvfb>();
    if (server->Display().empty())
        GTEST_SKIP() << "Xvfb could not be started";
    TScratchDir dir;
    std::string connected = dir / "connected";
    std::string go = dir / "go";
    std::string script = "println(Keyboard.shift);\n"
                         "var f = new File('" + connected + "'); f.open('w'); f.close();\n"
                         "while (!new File('" + go + "').exists()) Win32.sleep(10);\n"
                         "println([Keyboard.shift, Keyboard.isDown('A'), Mouse.lbutton, Mouse.x, Mouse.y,"
                         " Clipboard.asText.length, Clipboard.hasText()].join(' '));\n"
                         "try { Clipboard.asText = 'x'; } catch (e) { println(e); }\n";
    TQvsRun run;
    std::thread qvs([&] { run = RunQvs(script, {server->DisplayEnv()}); });
    // Waits up to 2000 × 10 ms = 20 s for the script to show it has queried the display before the
    // server is taken away.
    for (int i = 0; i < 2000 && !std::filesystem::exists(connected); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server.reset(); // the X server ends while the script still runs
    WriteFileBytes(go, "");
    qvs.join();
    EXPECT_EQ(run.Status, 0) << run.Err;
    // After the display is lost the script still ends with status 0. Every read gives nothing
    // pressed, position 0 and an empty clipboard, and setting text throws EClipboardError, which
    // the script catches.
    EXPECT_EQ(run.Out, "false\nfalse false false 0 0 0 false\nEClipboardError\n") << run.Err;
}

TEST(NoDisplayTest, NothingIsDownAndTheClipboardIsEmpty)
{
    // DISPLAY is given without a value, and the expected "no X display" message shows qvs then has
    // no display to reach.
    TQvsRun run = RunQvs("println([Clipboard.asText == '', Clipboard.hasText(), Keyboard.shift, Keyboard.isDown('A'),"
                         " Mouse.lbutton, Mouse.x, Mouse.y].join(' '));\n"
                         "try { Clipboard.asText = 'x'; } catch (e) { println(e); }\n"
                         "Clipboard.asText = 'x';\n",
                         {"DISPLAY"});
    // The reads answer as they do after a lost server. The caught assignment prints
    // EClipboardError, while the final, uncaught one puts the error and its reason on stderr.
    EXPECT_EQ(run.Out, "true false false false false 0 0\nEClipboardError\n");
    EXPECT_NE(run.Err.find("EClipboardError"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("no X display"), std::string::npos) << run.Err;
}

} // namespace
