// aria2_setup_test.cpp - where the download-manager adapter looks for its settings and sends downloads, from the
// environment and the user's folder settings.
#include "automation/servers/aria2_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Sets the variables for the test's length and puts back what was there.
class Aria2SetupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The pid in the folder name keeps test processes that run at the same time from sharing a
        // folder.
        m_Dir = fs::temp_directory_path() / ("aria2_setup_test_" + std::to_string(getpid()));
        fs::create_directories(m_Dir / "config");
        // The old values are saved before overwriting. nullopt records "unset", so TearDown unsets
        // the variable instead of setting it to an empty value.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DOWNLOAD_DIR"}) {
            const char* value = std::getenv(name);
            m_Saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        // The expected default folders, such as /home/someone/Downloads, are built from this
        // value.
        setenv("HOME", "/home/someone", 1);
        setenv("XDG_CONFIG_HOME", (m_Dir / "config").c_str(), 1);
        // With the variable unset, FromEnvironment reads user-dirs.dirs. TheEnvironmentComesFirst
        // shows that the variable wins when it is set.
        unsetenv("XDG_DOWNLOAD_DIR");
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_Saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        fs::remove_all(m_Dir);
    }

    void WriteUserDirs(const std::string& text)
    {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before FromEnvironment reads it.
        std::ofstream(m_Dir / "config" / "user-dirs.dirs", std::ios::binary) << text;
    }

    fs::path m_Dir;
    std::map<std::string, std::optional<std::string>> m_Saved;
};

TEST_F(Aria2SetupTest, DownloadFolderFromTheUserFolderSettings)
{
    struct TCase {
        const char* user_dirs; // nullptr: no file
        const char* folder;
    };
    // An absolute value is taken, with or without a final newline, and a leading $HOME is replaced
    // by HOME. Relative, empty, unterminated, CR-ended and missing values fall back to
    // $HOME/Downloads. A bad line does not stop a later good one: "relative" and then "/second"
    // gives "/second".
    const TCase cases[] = {
        {nullptr, "/home/someone/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", "/home/someone/Fetched"},
        {"# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"/data/in\"\n", "/data/in"},
        {"XDG_DOWNLOAD_DIR=\"/no/line/break\"", "/no/line/break"},
        {"XDG_DOWNLOAD_DIR=\"relative\"\n", "/home/someone/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"\"\n", "/home/someone/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"\n", "/home/someone/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"/unquoted\n", "/home/someone/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"/with/cr\"\r\n", "/home/someone/Downloads"},
        {"\n\nXDG_DOWNLOAD_DIR=\"relative\"\nXDG_DOWNLOAD_DIR=\"/second\"\n", "/second"},
        {"", "/home/someone/Downloads"},
    };
    for (const TCase& c : cases) {
        // The file is removed before every case, so an earlier case's file never reaches the
        // no-file case. Removing a missing file simply returns false.
        fs::remove(m_Dir / "config" / "user-dirs.dirs");
        if (c.user_dirs)
            WriteUserDirs(c.user_dirs);
        TAria2Setup setup = TAria2Setup::FromEnvironment();
        EXPECT_EQ(setup.DownloadFolder, c.folder) << (c.user_dirs ? c.user_dirs : "(no file)");
        // The settings path follows only XDG_CONFIG_HOME, whatever the user-dirs file holds.
        EXPECT_EQ(setup.SettingsPath, (m_Dir / "config" / "quarvel" / "aria2.conf").string());
    }
}

TEST_F(Aria2SetupTest, TheEnvironmentComesFirst)
{
    WriteUserDirs("XDG_DOWNLOAD_DIR=\"/from/file\"\n");
    setenv("XDG_DOWNLOAD_DIR", "/from/env", 1);
    EXPECT_EQ(TAria2Setup::FromEnvironment().DownloadFolder, "/from/env");
    // A folder where the settings file should be is no settings file.
    unsetenv("XDG_DOWNLOAD_DIR");
    fs::remove(m_Dir / "config" / "user-dirs.dirs");
    // A folder now stands where the file is read.
    fs::create_directories(m_Dir / "config" / "user-dirs.dirs");
    EXPECT_EQ(TAria2Setup::FromEnvironment().DownloadFolder, "/home/someone/Downloads");
    // Without XDG_CONFIG_HOME the settings live under the home folder.
    unsetenv("XDG_CONFIG_HOME");
    // The fallback is HOME + "/.config", so the settings go under /home/someone/.config.
    EXPECT_EQ(TAria2Setup::FromEnvironment().SettingsPath, "/home/someone/.config/quarvel/aria2.conf");
}

} // namespace
