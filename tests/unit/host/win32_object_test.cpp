// win32_object_test.cpp - Win32: programs started from a Windows command line without a shell, the shell's
// verbs, the argument errors, sleeping and the tick count.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/errors.h"
#include "fakes/test_engine.h"
#include "host/win32_object.h"

namespace fs = std::filesystem;

namespace {

class Win32ObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's with a unique name and creates the folder, so no two runs share
        // files.
        char name[] = "/tmp/qv_win32_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_Dir = name;
        m_Win32 = engine.Make<TJWin32Object>();
        // The test holds a reference, so passing the object to calls does not end it; TearDown
        // releases it.
        m_Win32->IncRef();
    }
    void TearDown() override
    {
        m_Win32->DecRef();
        fs::remove_all(m_Dir);
    }

    // The error of a call, or "" when it succeeds.
    std::string Error(std::string_view method, std::initializer_list<TJValue> args)
    {
        // Only EJRuntimeError and types derived from it are caught and turned into text.
        try {
            CallMethod(m_Win32, method, args);
            return "";
        } catch (const EJRuntimeError& e) {
            return e.ErrorType + " => " + e.Message;
        }
    }

    // Waits up to 10 seconds for a started program to make the file.
    static bool Appears(const std::string& path)
    {
        // Started programs run on their own, so the file is polled: up to 1000 checks 10 ms apart.
        for (int i = 0; i < 1000 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(path);
    }

    TTestEngine engine{{"Win32", ClassOf<TJWin32Object>()}};
    TJWin32Object* m_Win32 = nullptr;
    std::string m_Dir;
};

TEST_F(Win32ObjectTest, WinExecSplitsLikeWindowsAndUsesNoShell)
{
    std::string spaced = m_Dir + "/a b";
    // The quotes keep "a b" as one argument, and the space before the second path splits it off,
    // so touch gets two file names.
    std::string line = "touch \"" + spaced + "\" " + m_Dir + "/plain";
    EXPECT_TRUE(ValueToBool(CallMethod(m_Win32, "WinExec", {TJValue::String(line)})));
    EXPECT_TRUE(Appears(spaced));
    EXPECT_TRUE(Appears(m_Dir + "/plain"));
    // Shell syntax is only text: ";" and "$(...)" reach touch inside its file names.
    std::string marker = m_Dir + "/never";
    // Split only at spaces, this gives touch the names "x;touch", "$(touch" and the marker path
    // followed by ")", so the marker itself is never made. The lower-case method name is accepted
    // too.
    EXPECT_TRUE(ValueToBool(CallMethod(
        m_Win32, "winExec", {TJValue::String("touch " + m_Dir + "/x;touch " + m_Dir + "/$(touch " + marker + ")")})));
    EXPECT_TRUE(Appears(m_Dir + "/x;touch"));
    EXPECT_TRUE(Appears(marker + ")"));
    EXPECT_FALSE(fs::exists(marker));
    // A program that cannot be started gives false rather than a script error, and so does an
    // empty line.
    EXPECT_FALSE(ValueToBool(CallMethod(m_Win32, "WinExec", {TJValue::String("qv-no-such-program x")})));
    EXPECT_FALSE(ValueToBool(CallMethod(m_Win32, "WinExec", {TJValue::String("")})));
    // A call with no argument at all is a script error.
    EXPECT_EQ(Error("WinExec", {}), "EWin32Error => WinExec error");
}

TEST_F(Win32ObjectTest, ShellExecuteRunsProgramsAndRefusesWhatItCannotDo)
{
    // An executable file with "open" is started with the parameters, in the working folder.
    EXPECT_TRUE(ValueToBool(CallMethod(m_Win32, "shellExecute",
                                       {TJValue::String("open"), TJValue::String("/usr/bin/touch"),
                                        TJValue::String("\"made here\" second"), TJValue::String(m_Dir)})));
    // The parameters are split like a command line, and the relative names resolve in the working
    // folder.
    EXPECT_TRUE(Appears(m_Dir + "/made here"));
    EXPECT_TRUE(Appears(m_Dir + "/second"));
    // Opening a missing file, an unknown verb and a working folder that does not exist each give
    // false.
    EXPECT_FALSE(ValueToBool(CallMethod(m_Win32, "shellExecute",
                                        {TJValue::String("open"), TJValue::String(m_Dir + "/missing.txt")})));
    EXPECT_FALSE(ValueToBool(CallMethod(m_Win32, "shellExecute",
                                        {TJValue::String("frobnicate"), TJValue::String(m_Dir)})));
    EXPECT_FALSE(ValueToBool(CallMethod(m_Win32, "shellExecute",
                                        {TJValue::String("open"), TJValue::String("/usr/bin/touch"),
                                         TJValue::String("x"), TJValue::String(m_Dir + "/no-such-folder")})));
    // Too few arguments are a script error rather than false.
    EXPECT_EQ(Error("shellExecute", {TJValue::String("open")}), "EWin32Error => shellExecute error");
    EXPECT_EQ(Error("shellExecute", {}), "EWin32Error => shellExecute error");
}

TEST_F(Win32ObjectTest, SleepAndTickCount)
{
    auto start = std::chrono::steady_clock::now();
    // sleep returns the object itself and takes at least the asked number of milliseconds.
    TJValue self = CallMethod(m_Win32, "sleep", {TJValue::Integer(30)});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(self.ObjectValue(), m_Win32);
    EXPECT_EQ(CallMethod(m_Win32, "sleep", {}).ObjectValue(), m_Win32);
    // A negative time raises ERangeError.
    EXPECT_THROW(CallMethod(m_Win32, "sleep", {TJValue::Integer(-1)}), ERangeError);
    TJValue ticks = CallMethod(m_Win32, "getTickCount", {});
    EXPECT_TRUE(ticks.IsInteger());
}

} // namespace
