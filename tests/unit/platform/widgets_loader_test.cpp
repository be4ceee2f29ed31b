// widgets_loader_test.cpp - when the window library is loaded, and what happens when it cannot be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/widgets.h"

namespace {

// Sets (or with null, unsets) an environment variable for one test and puts the old value back after it.
class TEnvironmentSetting
{
public:
    // The old value is copied into a std::string before setenv or unsetenv runs, so the destructor
    // can restore it afterwards.
    TEnvironmentSetting(const char* name, const char* value) : m_Name(name)
    {
        if (const char* old = std::getenv(name))
            m_Old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // If the variable did not exist before, it is removed again instead of being left empty.
    ~TEnvironmentSetting()
    {
        if (m_Old)
            setenv(m_Name.c_str(), m_Old->c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::optional<std::string> m_Old;
};

TEST(WidgetLoader, WithoutAWindowSystemNothingIsLoadedAndNothingSaid)
{
    // All three variables are cleared. Their destructors run in reverse order at the end of the
    // test and restore the values they saved.
    TEnvironmentSetting display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr),
        platform("QT_QPA_PLATFORM", nullptr);
    EXPECT_FALSE(WindowSystemAvailable());
    TWidgetLoader loader;
    // Capture starts after the loader is constructed, so it covers only the Backend and Loaded
    // calls. The empty capture shows that the absence of a window system is not reported.
    testing::internal::CaptureStderr();
    EXPECT_EQ(loader.Backend(), nullptr);
    EXPECT_EQ(loader.Loaded(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(WidgetLoader, EachWindowSystemVariableCounts)
{
    TEnvironmentSetting display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr),
        platform("QT_QPA_PLATFORM", nullptr);
    // `one` is destroyed at the end of each pass, so only one variable is set at a time.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        TEnvironmentSetting one(name, "x");
        EXPECT_TRUE(WindowSystemAvailable()) << name;
    }
    // A DISPLAY that is set but empty does not count as a window system.
    TEnvironmentSetting empty("DISPLAY", "");
    EXPECT_FALSE(WindowSystemAvailable());
}

TEST(WidgetLoader, AMissingLibraryIsNotedOnceAndLeavesNoBackend)
{
    // Setting the platform variable makes a window system available, so the loader actually tries
    // to open the path.
    TEnvironmentSetting platform("QT_QPA_PLATFORM", "offscreen");
    TWidgetLoader loader("/nonexistent/libqv_qt.so");
    testing::internal::CaptureStderr();
    EXPECT_EQ(loader.Backend(), nullptr);
    // The second Backend call prints nothing new: the note appears exactly once in the captured
    // text.
    EXPECT_EQ(loader.Backend(), nullptr);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "note: no windows (libqv_qt.so: not found); dialogs use the terminal\n");
}

TEST(WidgetLoader, ALibraryWithoutTheFactoryIsRefused)
{
    // Any shared library that is not the backend: the C library.
    TEnvironmentSetting platform("QT_QPA_PLATFORM", "offscreen");
    // libc.so.6 loads but has no backend factory, so the loader refuses it and names the library
    // in its note.
    TWidgetLoader loader("libc.so.6");
    testing::internal::CaptureStderr();
    EXPECT_EQ(loader.Backend(), nullptr);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("libc.so.6 does not fit this program"), std::string::npos) << said;
}

}  // namespace
