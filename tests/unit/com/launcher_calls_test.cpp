// launcher_calls_test.cpp - every launcher mode that reaches a download manager, run through the real engine and
// ActiveXObject against the recording server: the members called, in order, with exactly these arguments.
#include "launcher/command_line.h"
#include "launcher/launcher.h"
#include "unit/com/automation_fixture.h"

#include "fakes/dialogs_scripted.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Log = std::vector<std::string>;

// Hands the script the launcher builds to the fixture's engine, so its ActiveXObject calls reach
// the recording server; the fixture's show helper is not prepended.
class TFixtureEngine : public TLaunchEngine
{
public:
    explicit TFixtureEngine(TAutomationFixture& fixture) : m_Fixture(fixture) {}
    bool Compile(const std::string& source) override { return m_Fixture.qvs.Compile(source); }
    int Run() override { return m_Fixture.qvs.Run(); }

private:
    TAutomationFixture& m_Fixture;
};

constexpr char kPage[] = "http://site.example/dir/page.html";
constexpr char kSavedPage[] = "<a href=\"http://other.example/a.zip\">A</a><img src=\"p.png\"><a href=\"../b.zip\">B</a>";

class LauncherCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's with a unique suffix in place and returns null on failure.
        std::string pattern = (fs::temp_directory_path() / "lofter-calls-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        std::ofstream(folder / "saved.html", std::ios::binary) << kSavedPage;
        TRecordingServer& s = *fixture.server;
        for (const char* name :
             {"download", "Download", "AddUrl", "AddUrlAndReferer", "ImportLinks", "AddIRI", "CreateQueueItem"})
            s.AddMethod(name);
        s.AddMethod("ExpandUrls", TVariant::String("expanded"));
    }
    void TearDown() override { fs::remove_all(folder); }

    // The program path placed first lies in the temporary folder, which also serves as the
    // executable folder. After the insert, args[1] is the mode used to label failures.
    Log Launch(std::vector<std::string> args)
    {
        const std::string exe_folder = folder.string() + "/";
        args.insert(args.begin(), exe_folder + "lofter");
        ::Launch(ReadCommandLine(args, exe_folder), services);
        EXPECT_EQ(fixture.Error(), "") << args[1];
        return fixture.server->Log();
    }

    // Both ProgIDs resolve to one shared server, so either one logs into the same place.
    TAutomationFixture fixture{{"Irvine.Api", "Iria.IriaApi"}};
    TFixtureEngine engine{fixture};
    TScriptedDialogs dialogs;
    TLaunchServices services{engine, dialogs, [](const std::string&) {}};
    fs::path folder;
};

// Address modes differ only in the flag: 1 gives 0, 4 gives 1, 9 gives 2, 10 gives 3. The address,
// with its apostrophe, double quotes and trailing backslash, must arrive byte for byte.
TEST_F(LauncherCallsTest, AddressModesCallDownload)
{
    struct Case {
        const char* mode;
        const char* flag;
    };
    for (const Case& c : {Case{"1", "0"}, Case{"4", "1"}, Case{"9", "2"}, Case{"10", "3"}}) {
        fixture.NewServer();
        SetUp();
        EXPECT_EQ(Launch({c.mode, kPage, "http://x.example/it's \"q\"\\"}),
                  (Log{"download PROPERTYGET()",
                       std::string("download METHOD|PROPERTYGET(I4 ") + c.flag + ", BSTR \"http://x.example/it's \"q\"\\\")"}))
            << c.mode;
    }
}

// Mode 2 sends only anchor targets, resolved and CRLF-terminated, with the page as referer and a
// leading 1 (shown last).
TEST_F(LauncherCallsTest, PageModesHandTheLinkListOver)
{
    std::string saved = (folder / "saved.html").string();
    std::string hrefs = "http://other.example/a.zip\r\nhttp://site.example/b.zip\r\n";
    EXPECT_EQ(Launch({"2", kPage, saved}),
              (Log{"AddUrlAndReferer PROPERTYGET()",
                   "AddUrlAndReferer METHOD|PROPERTYGET(I4 1, BSTR \"" + std::string(kPage) + "\", BSTR \"" + hrefs +
                       "\")"}));
}

// Mode 5 also includes the image, in document order. Mode 6 imports the anchors with 0. Mode 1002
// puts the page address before the anchors.
TEST_F(LauncherCallsTest, EveryPageMode)
{
    std::string saved = (folder / "saved.html").string();
    std::string hrefs = "http://other.example/a.zip\r\nhttp://site.example/b.zip\r\n";
    std::string all = "http://other.example/a.zip\r\nhttp://site.example/dir/p.png\r\nhttp://site.example/b.zip\r\n";
    struct Case {
        const char* mode;
        Log log;
    };
    const Case cases[] = {
        {"5", {"AddUrlAndReferer PROPERTYGET()",
               "AddUrlAndReferer METHOD|PROPERTYGET(I4 1, BSTR \"" + std::string(kPage) + "\", BSTR \"" + all + "\")"}},
        {"6", {"ImportLinks PROPERTYGET()", "ImportLinks METHOD|PROPERTYGET(I4 0, BSTR \"" + hrefs + "\")"}},
        {"1002", {"AddUrl PROPERTYGET()",
                  "AddUrl METHOD|PROPERTYGET(I4 1, BSTR \"" + std::string(kPage) + "\r\n" + hrefs + "\")"}},
    };
    for (const Case& c : cases) {
        fixture.NewServer();
        SetUp();
        EXPECT_EQ(Launch({c.mode, kPage, saved}), c.log) << c.mode;
    }
}

// Modes 7 and 8 prompt for a comment and send one item text per line. Mode 8 adds the referer and
// a False flag (shown first because the arguments are reversed).
TEST_F(LauncherCallsTest, CommentModesSendItemTexts)
{
    dialogs.PushAnswer(std::string("my note"));
    EXPECT_EQ(Launch({"7", kPage, "http://x.example/f.zip"}),
              (Log{"AddIRI PROPERTYGET()",
                   "AddIRI METHOD|PROPERTYGET(BSTR \"Url=http://x.example/f.zip\r\nComment=my note\r\n\")"}));
    fixture.NewServer();
    SetUp();
    dialogs.PushAnswer(std::string("other"));
    EXPECT_EQ(Launch({"8", kPage, "http://x.example/f.zip"}),
              (Log{"CreateQueueItem PROPERTYGET()",
                   "CreateQueueItem METHOD|PROPERTYGET(BOOL False, BSTR \"Url=http://x.example/f.zip\r\nReferer=" +
                       std::string(kPage) + "\r\nComment=other\r\n\")"}));
    // A cancelled prompt sends nothing.
    fixture.NewServer();
    SetUp();
    // A null answer is a cancelled prompt: no call is made, not even the probe.
    dialogs.PushAnswer(std::nullopt);
    EXPECT_EQ(Launch({"7", kPage, "http://x.example/f.zip"}), Log{});
}

} // namespace
